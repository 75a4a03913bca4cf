#include "platform/replace_file.h"

#include <cstdio>

namespace platform {

bool replaceFile(const std::string& utf8From, const std::string& utf8To) {
    return std::rename(utf8From.c_str(), utf8To.c_str()) == 0;
}

}  // namespace platform
