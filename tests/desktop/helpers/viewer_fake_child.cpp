// Plays a phone window on the link by a script named in its first argument, and appends every
// line it reads from its standard input to the file named in its second, so a test sees what
// the main window sent; "{pid}" in that name becomes the child's process id, a file of its own
// for each window. It ends at the end of its input (or where its script says) with 0.
//
//   garbage      one line that is not JSON, then silence
//   log          one "log" line, then silence
//   ready        "ready", then silence
//   token        "ready"; "need_token" for every "theme" it receives
//   exit-on-focus  "ready"; exits when it receives "focus"
//   failed       "failed" with the reason "the phone fell over", then silence
//   failed-bare  "failed" without a reason, then silence
//   blank        one empty line, then silence
//   stderr       one line on its standard error, then silence
//   crash        one "log" line, then unended last words on both outputs, and exit 3 at once
//   exit-on-usr1  "ready"; exits with 0 when it receives SIGUSR1
//   stubborn     as "token", but survives SIGTERM (its host's end kills it)
//   token-twice  "ready"; two "need_token" at once for every "theme" it receives
//   ready-on-open  writes "args:" and its further arguments as its record's first line (a spare
//                  and a window started for its phone tell apart so); "ready" once it receives
//                  "open", but "failed" for the phone "ph-fails" and nothing for "ph-silent"; a
//                  spare first says "taken" (for "ph-silent" after a "log" line, as if written
//                  while it waited)

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

void say(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string script = argv[1];
    std::string recordPath = argv[2];
    const std::string pidMark = "{pid}";
    if (const auto at = recordPath.find(pidMark); at != std::string::npos)
        recordPath.replace(at, pidMark.size(), std::to_string(getpid()));
    std::ofstream record(recordPath, std::ios::app);
    if (script == "exit-on-usr1") std::signal(SIGUSR1, [](int) { std::_Exit(0); });
    if (script == "stubborn") std::signal(SIGTERM, SIG_IGN);
    bool spare = false;
    if (script == "ready-on-open") {
        std::string args = "args:";
        for (int i = 3; i < argc; ++i) {
            args += std::string(" ") + argv[i];
            spare = spare || std::string(argv[i]) == "--spare";
        }
        record << args << '\n' << std::flush;
    }
    if (script == "crash") {
        say(R"({"type":"log","line":"about to fall"})");
        std::cout << "last words" << std::flush;
        std::cerr << "dying breath" << std::flush;
        return 3;
    }
    if (script == "garbage") say("this is not json");
    if (script == "failed") say(R"({"type":"failed","reason":"the phone fell over"})");
    if (script == "failed-bare") say(R"({"type":"failed"})");
    if (script == "blank") say("");
    if (script == "stderr") std::cerr << "a complaint\n" << std::flush;
    if (script == "log") say(R"({"type":"log","line":"hello from the child"})");
    const bool asks = script == "token" || script == "stubborn" || script == "token-twice";
    if (script == "ready" || asks || script == "exit-on-focus" || script == "exit-on-usr1") say(R"({"type":"ready"})");
    std::string line;
    while (std::getline(std::cin, line)) {
        record << line << '\n' << std::flush;
        if (asks && line.find(R"("type":"theme")") != std::string::npos) {
            // Both in one write: the second arrives while the first is still being answered.
            const std::string ask = R"({"type":"need_token"})" "\n";
            std::cout << (script == "token-twice" ? ask + ask : ask) << std::flush;
        }
        if (script == "exit-on-focus" && line.find(R"("type":"focus")") != std::string::npos) return 0;
        if (script == "ready-on-open" && line.find(R"("type":"open")") != std::string::npos) {
            const bool silent = line.find(R"("deviceId":"ph-silent")") != std::string::npos;
            if (spare && silent) say(R"({"type":"log","line":"still waiting"})");
            if (spare) say(R"({"type":"taken"})");
            if (line.find(R"("deviceId":"ph-fails")") != std::string::npos) {
                say(R"({"type":"failed","reason":"the phone fell over"})");
            } else if (!silent) {
                say(R"({"type":"ready"})");
            }
        }
    }
    return 0;
}
