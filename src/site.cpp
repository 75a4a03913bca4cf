#include "site.h"

namespace {

Site::Overrides& overrides() {
    static Site::Overrides value;
    return value;
}

QString pick(const QString& overridden, const char* builtIn) {
    return overridden.isEmpty() ? QString::fromUtf8(builtIn) : overridden;
}

}  // namespace

namespace Site {

QString serviceBaseUrl() { return pick(overrides().serviceBaseUrl, ORVANE_SERVICE_BASE_URL); }
QString realtimeUrl() { return pick(overrides().realtimeUrl, ORVANE_REALTIME_URL); }
QString webBase() {
    QString base = pick(overrides().webBase, ORVANE_SITE_BASE_URL);
    while (base.endsWith(u'/')) base.chop(1);
    return base;
}
QString appVersion() { return QStringLiteral(ORVANE_APP_VERSION); }

void overrideForTests(const Overrides& value) { overrides() = value; }

}  // namespace Site
