#include "site.h"

#include <QUrl>

namespace {

Site::Overrides& overrides() {
    static Site::Overrides value;
    return value;
}

struct GoogleOverrides {
    QString authorizationUrl;
    QString tokenUrl;
};
GoogleOverrides& googleOverrides() {
    static GoogleOverrides value;
    return value;
}

QString pick(const QString& overridden, const char* builtIn) {
    return overridden.isEmpty() ? QString::fromUtf8(builtIn) : overridden;
}

// The studio's own site: a plain constant, with no build definition or override behind it.
constexpr const char* studioSiteUrl = "https://tarvell.example";

QString segment(const QString& slug) { return QString::fromLatin1(QUrl::toPercentEncoding(slug)); }

}  // namespace

namespace Site {

QString serviceBaseUrl() { return pick(overrides().serviceBaseUrl, ORVANE_SERVICE_BASE_URL); }
QString realtimeUrl() { return pick(overrides().realtimeUrl, ORVANE_REALTIME_URL); }
QString webBase() {
    QString base = pick(overrides().webBase, ORVANE_SITE_BASE_URL);
    while (base.endsWith(u'/')) base.chop(1);
    return base;
}
QString downloadDomain() { return pick(overrides().downloadDomain, ORVANE_DOWNLOAD_DOMAIN).toLower(); }
QString downloadPage() { return webBase() + QStringLiteral("/download"); }
QString webDomain() {
    QString host = QUrl(webBase()).host();
    if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
    return host;
}
QString appVersion() { return QStringLiteral(ORVANE_APP_VERSION); }

QString googleClientId() { return QStringLiteral(ORVANE_GOOGLE_CLIENT_ID); }
QString googleClientSecret() { return QStringLiteral(ORVANE_GOOGLE_CLIENT_SECRET); }
QString googleAuthorizationUrl() { return pick(googleOverrides().authorizationUrl, ORVANE_GOOGLE_AUTH_URL); }
QString googleTokenUrl() { return pick(googleOverrides().tokenUrl, ORVANE_GOOGLE_TOKEN_URL); }

QString paymentProviderBase() {
    QString base = pick(overrides().paymentProviderBase, ORVANE_PAYMENT_PROVIDER_BASE);
    while (base.endsWith(u'/')) base.chop(1);
    return base;
}

QString newsPost(const QString& slug) { return webBase() + QStringLiteral("/news/") + segment(slug); }
QString kbArticle(const QString& slug) { return webBase() + QStringLiteral("/kb/") + segment(slug); }

QString webPage(const QString& path) { return webBase() + path; }
QString studioSite() { return QString::fromUtf8(studioSiteUrl); }

void overrideForTests(const Overrides& value) { overrides() = value; }
void overrideGoogleForTests(const QString& authorizationUrl, const QString& tokenUrl) {
    googleOverrides() = {authorizationUrl, tokenUrl};
}

}  // namespace Site
