#pragma once

// Qt-free: puts a finished file at a new name without ever replacing what is there, and gives
// it the mode a file the user made would have. Paths are UTF-8 on every system.

#include <string>

namespace platform {

struct Placing {
    bool placed = false;
    bool taken = false;   // something (a link too, even a dangling one) is at the target
    std::string error;    // the system's text when it failed otherwise
};

// Moves `utf8From` to `utf8To` in one step, only when nothing is at `utf8To`. Never copies and
// never follows a link at the target; on failure the source is left in place.
Placing placeNew(const std::string& utf8From, const std::string& utf8To);

// A temporary file is made readable by its owner only; a kept download gets the mode new files
// get (0666 less the umask). Nothing to do where files carry no such mode.
void giveUsualMode(const std::string& utf8Path);

}  // namespace platform
