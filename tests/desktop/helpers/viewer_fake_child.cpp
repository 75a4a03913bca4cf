// Plays a phone window on the link by a script named in its first argument, and appends every
// line it reads from its standard input to the file named in its second, so a test sees what
// the main window sent. It ends at the end of its input (or where its script says) with 0.
//
//   garbage      one line that is not JSON, then silence
//   log          one "log" line, then silence
//   ready        "ready", then silence
//   token        "ready"; "need_token" for every "theme" it receives
//   exit-on-focus  "ready"; exits when it receives "focus"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

void say(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string script = argv[1];
    std::ofstream record(argv[2], std::ios::app);
    if (script == "garbage") say("this is not json");
    if (script == "log") say(R"({"type":"log","line":"hello from the child"})");
    if (script == "ready" || script == "token" || script == "exit-on-focus") say(R"({"type":"ready"})");
    std::string line;
    while (std::getline(std::cin, line)) {
        record << line << '\n' << std::flush;
        if (script == "token" && line.find(R"("type":"theme")") != std::string::npos) say(R"({"type":"need_token"})");
        if (script == "exit-on-focus" && line.find(R"("type":"focus")") != std::string::npos) return 0;
    }
    return 0;
}
