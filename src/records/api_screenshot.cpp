#include "records/api_screenshot.h"

#include <QUrl>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

QString ApiScreenshot::url() const { return text("url"_L1); }

QString ApiScreenshot::path() const {
    const QString raw = url();
    // Tolerant: the service may leave a blank in the path unescaped, and the parameter must
    // still be read whole ("path=/a/b c.png&k=1" names "/a/b c.png").
    const QUrl parsed(raw, QUrl::TolerantMode);
    if (parsed.isValid()) {
        const QString value = QUrlQuery(parsed).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
        if (!value.isEmpty()) return value;
    }
    const qsizetype at = raw.indexOf("path="_L1);
    return at < 0 ? QString() : raw.mid(at + 5);
}

QString ApiScreenshot::filename() const {
    const QString full = path();
    return full.mid(full.lastIndexOf(QLatin1Char('/')) + 1);
}
