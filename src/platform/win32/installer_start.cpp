#include "platform/installer_start.h"

#include "platform/win32/detached_process.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <string>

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
    return win32::startDetached(program, line, error);
}

}  // namespace platform
