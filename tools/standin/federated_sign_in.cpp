/*
 * Signs a caller in without a password and leaves the session reply to Accounts. The Google route
 * asks GoogleOAuth whom an ID token names, then enters the matching account or creates one. The
 * passkey route takes two calls: the first stores an expiring entry in passkeyChallenges_ and
 * returns its id, the second consumes that entry before it looks at the credential. Expiry is
 * measured on the StandinClock, and failures leave as thrown Refusal values.
 */
#include "federated_sign_in.h"

#include "accounts.h"
#include "google_oauth.h"
#include "random_text.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"

#include <QJsonArray>

namespace {

constexpr qint64 passkeyChallengeLifetimeMs = 5 * 60 * 1000;
constexpr int passkeyTimeoutMs = 60000;
// The relying party of the client's default web site.
const QString passkeyRelyingParty = QStringLiteral("orvane.example");
// The documents a new account accepts, in the order the registration form lists them.
const QStringList requiredAgreements{QStringLiteral("terms"), QStringLiteral("refunds"), QStringLiteral("privacy")};

// The challenge sends this id base64url-encoded, while passkeyVerify compares the plain text.
QString developmentCredentialId(const QString& email) { return QStringLiteral("mock:") + email; }

// One refusal for every failed credential check, so the reply does not tell which check failed.
Refusal noPasskey() {
    return Refusal{401, QStringLiteral("invalid_credentials"), QStringLiteral("That passkey is not registered.")};
}

}  // namespace

FederatedSignIn::FederatedSignIn(Accounts& accounts, const GoogleOAuth& google, StandinClock& clock)
    : accounts_(accounts), google_(google), clock_(clock) {}

void FederatedSignIn::addRoutes(Router& router) {
    using Access = Router::Access;
    router.add("POST", "/v1/auth/google", Access::open, [this](Request& r) { return google(r); });
    router.add("POST", "/v1/auth/passkeys/challenge", Access::open, [this](Request& r) { return passkeyChallenge(r); });
    router.add("POST", "/v1/auth/passkeys/verify", Access::open, [this](Request& r) { return passkeyVerify(r); });
}

void FederatedSignIn::clear() { passkeyChallenges_.clear(); }

Reply FederatedSignIn::google(const Request& request) {
    const auto identity = google_.identityOf(request.text("id_token"));
    if (!identity) {
        throw Refusal{401, QStringLiteral("invalid_token"), QStringLiteral("That Google sign-in could not be checked. Try again.")};
    }
    // A known address goes straight in; the agreements are read only for an address without an
    // account.
    if (const Account* account = accounts_.find(identity->email)) return accounts_.enter(*account, request);

    QStringList given;
    // A missing or non-array "agreements" reads as an empty array, so all three keys are then
    // reported missing.
    for (const QJsonValue& value : request.json.value("agreements").toArray()) given.append(value.toString());
    QJsonArray missing;
    for (const QString& key : requiredAgreements) {
        if (!given.contains(key)) missing.append(key);
    }
    // Nothing has been created yet, and identityOf does not use the token up, so the client can
    // repeat the request with the agreements until the token expires.
    if (!missing.isEmpty()) {
        throw Refusal{403, QStringLiteral("agreement_required"), QStringLiteral("Accept the agreements to create your account."),
                      false, {{"missing", missing}}};
    }
    return accounts_.signedIn(accounts_.create(identity->email, identity->name), request);
}

Reply FederatedSignIn::passkeyChallenge(const Request& request) {
    const QString email = request.optionalText("email").value_or(QString()).trimmed().toLower();
    const qint64 now = clock_.nowMs();
    // Challenges that were never answered are dropped here, which keeps the map from growing with
    // abandoned sign-ins.
    erase_if(passkeyChallenges_, [now](const auto& entry) { return entry.value().expiresMs <= now; });
    const QString id = QStringLiteral("pk_") + randomText(12);
    passkeyChallenges_.insert(id, PasskeyChallenge{email, now + passkeyChallengeLifetimeMs});

    // Only an address that holds a passkey names it; any other gets the same empty list as a
    // request without an address, so the answer tells nobody which addresses exist.
    QJsonArray allowed;
    const Account* account = email.isEmpty() ? nullptr : accounts_.find(email);
    if (account && account->passkey) {
        allowed.append(QJsonObject{
            {"type", "public-key"},
            {"id", QString::fromLatin1(developmentCredentialId(account->email).toUtf8().toBase64(
                       QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))}});
    }
    const QJsonObject options{{"challenge", randomText(32)},
                              {"rpId", passkeyRelyingParty},
                              {"timeout", passkeyTimeoutMs},
                              {"userVerification", "preferred"},
                              {"allowCredentials", allowed}};
    return Reply::json({{"challenge_id", id}, {"options", options}});
}

Reply FederatedSignIn::passkeyVerify(const Request& request) {
    const auto it = passkeyChallenges_.find(request.text("challenge_id"));
    // The sweep runs only when a new challenge is made, so an expired entry can still be found
    // here and needs its own check.
    if (it == passkeyChallenges_.end() || it->expiresMs <= clock_.nowMs()) {
        if (it != passkeyChallenges_.end()) passkeyChallenges_.erase(it);
        throw Refusal{400, QStringLiteral("invalid_challenge"), QStringLiteral("Start the passkey sign-in again.")};
    }
    const PasskeyChallenge challenge = *it;
    passkeyChallenges_.erase(it);   // one answer per challenge, right or wrong

    const QJsonObject credential = request.json.value("credential").toObject();
    const QString owner = credential.value("mock").toString();
    // The lookup takes account ids as well as addresses, so the comparison of the e-mail below
    // makes sure the owner was named by address.
    const Account* account = owner.isEmpty() ? nullptr : accounts_.find(owner);
    const bool ownersPasskey = account && account->passkey && account->email.compare(owner, Qt::CaseInsensitive) == 0 &&
                               credential.value("type").toString() == u"public-key" &&
                               credential.value("id").toString() == developmentCredentialId(owner);
    // The order matters: account may be null unless ownersPasskey is true. A challenge asked for
    // one address accepts only that account, and one with an empty address accepts any passkey
    // owner.
    if (!ownersPasskey || (!challenge.email.isEmpty() && challenge.email != account->email.toLower())) {
        throw noPasskey();
    }
    return accounts_.signedIn(*account, request);
}
