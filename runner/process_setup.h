#pragma once

// Qt-free: what the runner prepares before anything else runs on the main thread.

#include <string>
#include <vector>

namespace native {

// Windows: attach to the parent's console (or open one under a debugger) and initialise COM
// for the thread. Elsewhere nothing.
void prepareProcess();
void releaseProcess();

// Every command-line argument after the program name, in order, as UTF-8; one that cannot be
// converted stays in its place as "". Windows reads the wide command line and ignores argv.
// Called before QApplication, which takes its own options out of argv.
std::vector<std::string> entryArguments(int argc, char** argv);

}  // namespace native
