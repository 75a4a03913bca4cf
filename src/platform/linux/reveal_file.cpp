#include "platform/reveal_file.h"

namespace platform {

// Desktop file managers open a folder, not a selection: show the folder that holds the file.
Command revealFileCommand(const std::string& absolutePath) {
    const auto slash = absolutePath.find_last_of('/');
    return {"xdg-open", {slash == std::string::npos ? absolutePath : absolutePath.substr(0, slash)}};
}

}  // namespace platform
