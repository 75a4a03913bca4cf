#pragma once

// Qt-free: the runner's boot log, "rozorodive-boot.log" in the application's data folder.
// One line per event so that a start that never shows a window can be traced afterwards;
// the runner only appends (the application empties the file when it grows too long).

#include <string>
#include <string_view>
#include <vector>

namespace native {
struct LocalTime;
}

class BootLog {
public:
    static constexpr std::string_view fileName = "rozorodive-boot.log";

    // Appends one line with the given text; never fails visibly.
    static void write(std::string_view text);

    // "09:41:07.052 [native/12345] plugins registered\n"
    static std::string line(const native::LocalTime& time, unsigned long processId, std::string_view text);

    // The first line of a start: "wWinMain entered: " and each argument followed by a blank.
    static std::string entryText(const std::vector<std::string>& arguments);

    // The folder written to, "" when there is none.
    static std::string folder();

    // Tests keep the log in a folder of their own; "" returns to the real one.
    static void setFolderForTests(const std::string& folder);
};
