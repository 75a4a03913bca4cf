#include "platform/reveal_file.h"

#include <algorithm>

namespace platform {

Command revealFileCommand(const std::string& absolutePath) {
    std::string path = absolutePath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return {"explorer.exe", {path}};
}

}  // namespace platform
