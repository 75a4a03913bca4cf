#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

class GoogleBrowserSignIn;

// What one request to the loopback server of a Google sign-in means.
struct LoopbackIgnored {
    bool stale = false;   // it carries the state of another sign-in
};
struct LoopbackError {
    QString error;
    bool cancelled() const { return error == QLatin1String("access_denied"); }
};
struct LoopbackCode {
    QString code;
};
using LoopbackAnswer = std::variant<LoopbackIgnored, LoopbackError, LoopbackCode>;

// The stateless steps of Google's authorization-code flow for installed applications, with
// PKCE (S256), a loopback redirect and a nonce. Nothing here logs a code, verifier, token or
// authorization URL.
namespace GoogleDesktopAuth {

inline constexpr int verifierBytes = 48;   // 64 characters
inline constexpr int stateBytes = 24;      // 32 characters, also the nonce

// Bounds of the token exchange: connecting, then sending and receiving the answer's head,
// then reading its body.
inline constexpr std::chrono::seconds connectLimit{15};
inline constexpr std::chrono::seconds headLimit{30};
inline constexpr std::chrono::seconds bodyLimit{30};

// Ends the sign-in under way, if any, and starts a new one; the caller awaits its result.
std::shared_ptr<GoogleBrowserSignIn> start();

// `bytes` from the secure random source in base64url without "=".
QString randomToken(int bytes);
// Base64url of the SHA-256 of the verifier, without "=" (43 characters).
QString challengeFor(const QString& verifier);
// The consent page at Google's authorization endpoint, its parameters form-encoded in order.
QUrl authorizationUrl(const QString& challenge, const QString& nonce, const QString& redirectUri, const QString& state);
// The meaning of a request for `uri` (path and query) to the loopback server.
LoopbackAnswer readRedirect(const QUrl& uri, const QString& expectedState);
// What the user is told when Google answers `error` (at the redirect or the token endpoint).
QString refusalMessage(const QString& error);
// `error` as it may go into a log or a report: at most `errorTextLimit` characters, control
// and format characters replaced. Whoever reaches the loopback port chooses it.
inline constexpr int errorTextLimit = 200;
QString loggableError(const QString& error);
// Google's token endpoint.
QUrl tokenEndpoint();
// Trades the authorization code for the ID token at the token endpoint, on a network client of
// its own (the service's bearer never goes along). Fails with GoogleAuthFailure.
QCoro::Task<QString> exchangeCode(QString code, QString redirectUri, QString verifier);
// The claims of an ID token (its middle part), unverified; none when it cannot be read.
std::optional<QJsonObject> claimsOf(const QString& idToken);
bool nonceMatches(const QString& idToken, const QString& nonce);
// The small result page shown in the browser tab.
QString page(const QString& message, const QString& heading, bool ok = true);

}  // namespace GoogleDesktopAuth
