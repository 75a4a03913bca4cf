#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace platform {

bool openWithShell(const std::string& encodedUrl, std::string& error) {
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(encodedUrl), QUrl::StrictMode);
    if (!url.isValid()) {
        error = "the address is not valid";
        return false;
    }
    if (QDesktopServices::openUrl(url)) return true;
    error = "no handler accepted it";
    return false;
}

}  // namespace platform
