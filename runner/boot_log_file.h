#pragma once

// Qt-free: the operating system's side of the runner's boot log.

#include <string>

namespace native {

struct LocalTime {
    int hour = 0;         // 0-23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

LocalTime localTime();
unsigned long processId();

// The application's data folder "RozorOdive" in UTF-8, or "" when there is none
// (Windows: under %LOCALAPPDATA% only; Linux: the folder the application itself uses).
std::string bootLogFolder();

// Creates `folder` when missing, then appends `line` to the file `name` in it with one
// open, one write and one close, shared with other writers. False on any failure.
bool appendLine(const std::string& folder, const std::string& name, const std::string& line);

}  // namespace native
