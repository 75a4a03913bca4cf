#pragma once

// Qt-free: the command that shows a file in the platform's file manager.

#include <string>
#include <vector>

namespace platform {

struct Command {
    std::string program;
    std::vector<std::string> arguments;
};

Command revealFileCommand(const std::string& absolutePath);

}  // namespace platform
