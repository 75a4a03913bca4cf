#pragma once

#include "reply.h"

#include <QHash>
#include <QString>

#include <optional>

class Accounts;
class Router;
class StandinClock;
struct Request;

// Google's side of a desktop sign-in, always served: the consent page at
// "/google/o/oauth2/v2/auth", the choice made on it ("/google/o/oauth2/v2/consent", a 302 back
// to the app's loopback address with a one-time code or "error=access_denied"), and the token
// endpoint "/google/token", which trades the code (once, with the PKCE verifier) for a
// JWT-shaped ID token carrying the nonce and the e-mail. Like the service's own tokens, the ID
// tokens are checked by lookup. Test control scripts the next answer of the consent page and of
// the token endpoint.
class GoogleOAuth {
public:
    // Who an ID token names.
    struct Identity {
        QString email;
        QString name;
    };

    GoogleOAuth(StandinClock& clock, const Accounts& accounts);

    void addRoutes(Router& router);
    void addControlRoutes(Router& router);
    void clear();

    // The identity of an ID token this Google issued and that has not expired.
    std::optional<Identity> identityOf(const QString& idToken) const;

private:
    // A consent page shown and not yet answered.
    struct Flow {
        QString redirectUri;
        QString state;
        QString challenge;
        QString nonce;   // "" when the app sent none
        qint64 expiresMs = 0;
    };
    // An authorization code not yet traded.
    struct Grant {
        Flow flow;
        Identity identity;
        qint64 expiresMs = 0;
    };
    struct IssuedToken {
        Identity identity;
        qint64 expiresMs = 0;
    };
    // What the next consent request does instead of showing the page.
    struct AuthorizeScript {
        QString email;   // "" for the first seed account
        QString error;   // redirected with this error instead of a code when set
    };
    // What the next token request answers.
    struct TokenScript {
        int status = 0;   // with `error`: refused so, whatever was sent
        QString error;
        bool noToken = false;
        std::optional<QString> nonce;   // the ID token carries this nonce instead
        qint64 delayMs = 0;             // by the stand-in's clock
    };

    Reply authorize(const Request& request);
    Reply consent(const Request& request);
    Reply token(const Request& request);
    Reply scriptAuthorize(const Request& request);
    Reply scriptToken(const Request& request);

    Reply redirectWithCode(const Flow& flow, const Identity& identity);
    static Reply redirectWithError(const Flow& flow, const QString& error);
    QString issueIdToken(const Identity& identity, const std::optional<QString>& nonce);
    Identity identityFor(const QString& email) const;

    StandinClock& clock_;
    const Accounts& accounts_;
    QHash<QString, Flow> flows_;
    QHash<QString, Grant> codes_;
    QHash<QString, IssuedToken> idTokens_;
    std::optional<AuthorizeScript> nextAuthorize_;
    std::optional<TokenScript> nextToken_;
};
