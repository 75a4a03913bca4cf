#include "platform/launcher.h"

#include "platform/shell_open.h"

#include <QDebug>
#include <QUrl>

namespace {

Launcher::Opener& installedOpener() {
    static Launcher::Opener opener;
    return opener;
}

// What a log line may say of an address: its scheme and host, never its path or query.
QString described(const QUrl& url) {
    return url.host().isEmpty() ? url.scheme() : url.scheme() + QStringLiteral("://") + url.host();
}

bool accepted(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme == u"mailto") return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

}  // namespace

namespace Launcher {

QCoro::Task<bool> open(QString address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) co_return false;
    const QUrl url(trimmed);
    if (!url.isValid() || !accepted(url)) {
        qWarning().noquote() << QStringLiteral("launcher: refused an address of scheme \"%1\"").arg(url.scheme().left(32));
        co_return false;
    }
    // The handler is given the address as parsed and encoded again, never the text as it came.
    const std::string encoded = url.toEncoded(QUrl::FullyEncoded).toStdString();
    std::string error;
    const Opener& opener = installedOpener();
    const bool started = opener ? opener(encoded, error) : platform::openWithShell(encoded, error);
    if (!started) {
        qWarning().noquote() << QStringLiteral("launcher: could not open %1 (%2)")
                                    .arg(described(url), QString::fromStdString(error));
    }
    co_return started;
}

QCoro::Task<bool> openInApp(QString address) {
    if (address.trimmed().isEmpty()) co_return false;
    co_return co_await open(std::move(address));
}

void setOpener(Opener opener) { installedOpener() = std::move(opener); }

}  // namespace Launcher
