#include "process_setup.h"

#include "text_conversion.h"

namespace native {

void prepareProcess() {}
void releaseProcess() {}

std::vector<std::string> entryArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i] ? text::utf8OrEmpty(argv[i]) : std::string());
    return arguments;
}

}  // namespace native
