/*
 * Composes each log line in memory and hands it over whole, so that it can go out in one write;
 * the folder is looked up anew each time, the test override first.
 */
#include "boot_log.h"

#include "boot_log_file.h"

#include <cstdio>

namespace {

std::string& testFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string BootLog::folder() { return testFolder().empty() ? native::bootLogFolder() : testFolder(); }

void BootLog::write(std::string_view text) {
    const std::string into = folder();
    if (into.empty()) return;
    native::appendLine(into, std::string(fileName), line(native::localTime(), native::processId(), text));
}

std::string BootLog::line(const native::LocalTime& time, unsigned long processId, std::string_view text) {
    // Fits even out-of-range values: four 32-bit ints of up to 11 characters, three separators and
    // the terminator take 48.
    char clock[64];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%03d", time.hour, time.minute, time.second, time.millisecond);
    std::string out = clock;
    out += " [native/";
    out += std::to_string(processId);
    out += "] ";
    out += text;
    out += '\n';
    return out;
}

std::string BootLog::entryText(const std::vector<std::string>& arguments) {
    std::string out = "wWinMain entered: ";
    for (const auto& argument : arguments) {
        out += argument;
        out += ' ';
    }
    // Ends in a blank and without a newline, which line() adds.
    return out;
}

void BootLog::setFolderForTests(const std::string& folder) { testFolder() = folder; }
