#include "platform/shell_open.h"

#include "platform/win32/detached_process.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <string>

namespace platform {

// "rundll32 url.dll,FileProtocolHandler" takes the rest of the command line as the address, so
// the address must carry no spaces or quotes: callers pass it fully percent-encoded.
bool openWithShell(const std::string& encodedUrl, std::string& error) {
    if (encodedUrl.empty() || encodedUrl.find_first_of(" \t\r\n\"") != std::string::npos) {
        error = "the address is not encoded";
        return false;
    }
    // The system folder's rundll32, never one found on the search path.
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        error = "no system folder";
        return false;
    }
    const std::wstring program = std::wstring(system, length) + L"\\rundll32.exe";
    std::wstring line = L"\"" + program + L"\" url.dll,FileProtocolHandler " + win32::widen(encodedUrl);
    return win32::startDetached(program, line, error);
}

}  // namespace platform
