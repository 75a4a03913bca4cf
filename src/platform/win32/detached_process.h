#pragma once

// Starts `program` with `commandLine` (its first token the quoted program), detached, in a
// process group of its own and inheriting no handles. False, with `error`, when Windows refuses.

#include <windows.h>

#include <string>
#include <vector>

namespace platform::win32 {

inline bool startDetached(const std::wstring& program, const std::wstring& commandLine, std::string& error) {
    std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), mutableLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process)) {
        error = "CreateProcess failed with error " + std::to_string(GetLastError());
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace platform::win32
