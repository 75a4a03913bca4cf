#include "process_setup.h"

#include "text_conversion.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 command line");

namespace {

// A console of our own, only when a debugger watches a process that has none.
void openDebugConsole() {
    if (!AllocConsole()) return;
    FILE* stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

}  // namespace

namespace native {

void prepareProcess() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) openDebugConsole();
    // Its result does not matter: a failure leaves the thread as it was.
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void releaseProcess() { CoUninitialize(); }

std::vector<std::string> entryArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(text::utf8FromWide(reinterpret_cast<const char16_t*>(argv[i])));
    LocalFree(argv);
    return arguments;
}

}  // namespace native
