#include "platform/installer_start.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

#include <string>
#include <vector>

namespace platform {

bool startInstaller(const std::string& installerPath, std::string& error) {
    // The path is ours (the app-data folder and a checked version), but it is quoted anyway:
    // the user's folder may hold spaces.
    if (installerPath.empty() || installerPath.find('"') != std::string::npos) {
        error = "the installer path is not usable";
        return false;
    }
    const std::wstring program = win32::widen(installerPath);
    std::wstring line = L"\"" + program + L"\" /SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS";
    std::vector<wchar_t> mutableLine(line.begin(), line.end());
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

}  // namespace platform
