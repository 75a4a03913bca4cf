#pragma once

#include "reply.h"

#include <QHash>
#include <QString>

class Accounts;
class GoogleOAuth;
class Router;
class StandinClock;
struct Request;

// Signing in without a password: with an ID token of the stand-in's Google ("/v1/auth/google",
// which makes the account of an unknown e-mail once the agreements are accepted) and with the
// development passkey of a seed account that holds one ("/v1/auth/passkeys/challenge" and
// "/verify"). Real WebAuthn assertions cannot be checked here and are refused.
class FederatedSignIn {
public:
    FederatedSignIn(Accounts& accounts, const GoogleOAuth& google, StandinClock& clock);

    void addRoutes(Router& router);
    void clear();

private:
    struct PasskeyChallenge {
        QString email;   // the address it was asked for, lower-case; "" for any passkey
        qint64 expiresMs = 0;
    };

    Reply google(const Request& request);
    Reply passkeyChallenge(const Request& request);
    Reply passkeyVerify(const Request& request);

    Accounts& accounts_;
    const GoogleOAuth& google_;
    StandinClock& clock_;
    QHash<QString, PasskeyChallenge> passkeyChallenges_;
};
