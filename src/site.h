#pragma once

#include <QString>

// Addresses fixed at build time. Tests point them at a stand-in on another port.
namespace Site {

QString serviceBaseUrl();   // the REST interface's base, without "/v1"
QString realtimeUrl();      // the account's realtime websocket
QString webBase();          // the product web site, without a trailing "/"
// The web site's host without a leading "www.": the passkeys' relying party and origin.
QString webDomain();
QString appVersion();       // the running client's version, "1.2.3"
// The domain installers may come from: itself or any sub-domain of it, lower-case.
QString downloadDomain();
QString downloadPage();     // the web site's download page

// Google sign-in of the desktop client: its registered client id and secret (sent to Google
// only) and Google's authorization and token endpoints.
QString googleClientId();
QString googleClientSecret();
QString googleAuthorizationUrl();
QString googleTokenUrl();

// The card payment provider's API base, without a trailing "/": card details go there only.
QString paymentProviderBase();

// Pages of the web site: base + "/news/" or "/kb/" + the slug as one path segment (a slug
// from the service cannot reach another path or add a query).
QString newsPost(const QString& slug);
// A page of the web site at `path` ("/terms").
QString webPage(const QString& path);
// The web site of the studio that designed the client (the settings' "Created by").
QString studioSite();
QString kbArticle(const QString& slug);

struct Overrides {
    QString serviceBaseUrl;
    QString realtimeUrl;
    QString webBase;
    QString downloadDomain{};
    QString paymentProviderBase{};
};
// Empty members keep the built-in value; pass {} to restore all.
void overrideForTests(const Overrides& overrides);
// Google's two endpoints; empty ones keep the built-in values.
void overrideGoogleForTests(const QString& authorizationUrl, const QString& tokenUrl);

}  // namespace Site
