/*
 * Plays the provider's side of an OAuth authorization-code sign-in with PKCE, entirely in memory.
 * A checked authorize request becomes a Flow, the choice on the consent page turns the Flow into a
 * one-time code, and the token endpoint trades the code for an ID token that identityOf later
 * finds by its text. Each step carries the data of the one before, so the token endpoint can
 * compare the redirect address and verifier with what authorize received. Flows, codes and ID
 * tokens each expire by the shared clock. The control routes store one-shot scripts that replace
 * the next authorize or token answer.
 */
#include "google_oauth.h"

#include "accounts.h"
#include "random_text.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// The desktop client registered with this Google: the values the client's build uses.
const QString clientId = QStringLiteral(ORVANE_GOOGLE_CLIENT_ID);
// Checked only by the token endpoint; authorize compares just the client id.
const QString clientSecret = QStringLiteral(ORVANE_GOOGLE_CLIENT_SECRET);

// A code starts its own ten minutes when the choice is made, so a sign-in can take almost twenty
// minutes from authorize to token.
constexpr qint64 flowLifetimeMs = 10 * 60 * 1000;
constexpr qint64 codeLifetimeMs = 10 * 60 * 1000;
constexpr qint64 idTokenLifetimeMs = 60 * 60 * 1000;
// Used for the route, the links and the form action alike, so the page cannot point at a path that
// is not served.
const QString consentPath = QStringLiteral("/google/o/oauth2/v2/consent");

// Escapes everything except letters, digits and "-._~", so "/" becomes "%2F" and "@" becomes
// "%40".
QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// Without padding, 32 bytes give 43 characters, the length authorize demands of a code_challenge.
QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A page of the consent screen: a heading, a line and whatever body is given, escaped by the caller.
Reply googlePage(int status, const QString& heading, const QString& line, const QString& body = {}) {
    Reply reply;
    reply.status = status;
    reply.contentType = "text/html; charset=utf-8";
    // The three values go in through one arg() call, which does not scan inserted text again. The
    // body holds sequences such as "%40" from encoded addresses, and chained calls would take
    // those for place markers.
    reply.body = QStringLiteral(
                     "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>%1</title>"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><style>"
                     "body{font-family:sans-serif;max-width:420px;margin:48px auto;padding:0 16px}"
                     "a.choice,button{display:block;margin:8px 0;padding:12px;border:1px solid #999;border-radius:8px;"
                     "text-decoration:none;color:inherit;background:none;font:inherit;width:100%;text-align:left}"
                     "input{padding:10px;width:100%;box-sizing:border-box}"
                     "</style></head><body><h1>%1</h1><p>%2</p>%3</body></html>\n")
                     .arg(heading.toHtmlEscaped(), line.toHtmlEscaped(), body)
                     .toUtf8();
    return reply;
}

// The JSON error shape of OAuth token endpoints; the browser-facing steps answer with googlePage
// instead.
Reply oauthError(int status, const QString& error, const QString& description) {
    return Reply::json({{"error", error}, {"error_description", description}}, status);
}

// Where Google may send a desktop client back: http on a loopback address with a port.
bool loopbackRedirect(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString host = url.host();
    return url.isValid() && url.scheme() == u"http" && url.port() > 0 &&
           (host == u"127.0.0.1" || host == u"localhost" || host == u"::1") &&
           (url.path().isEmpty() || url.path() == u"/") && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
}

// The S256 rule of PKCE: the challenge is the unpadded base64url form of the verifier's SHA-256
// hash.
QString challengeOf(const QString& verifier) {
    return QString::fromLatin1(base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

}  // namespace

GoogleOAuth::GoogleOAuth(StandinClock& clock, const Accounts& accounts) : clock_(clock), accounts_(accounts) {}

void GoogleOAuth::addRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/google/o/oauth2/v2/auth", Access::open, [this](Request& r) { return authorize(r); });
    router.add("GET", consentPath, Access::open, [this](Request& r) { return consent(r); });
    router.add("POST", "/google/token", Access::open, [this](Request& r) { return token(r); });
}

// These handlers only store a script; authorize and token pick it up on a later request.
void GoogleOAuth::addControlRoutes(Router& router) {
    using Access = Router::Access;
    router.add("POST", "/__standin/google/authorize", Access::open, [this](Request& r) { return scriptAuthorize(r); });
    router.add("POST", "/__standin/google/token", Access::open, [this](Request& r) { return scriptToken(r); });
}

// The scripts go too, so an answer scripted before a reset cannot show up after it. ID tokens
// issued earlier stop resolving.
void GoogleOAuth::clear() {
    flows_.clear();
    codes_.clear();
    idTokens_.clear();
    nextAuthorize_.reset();
    nextToken_.reset();
}

std::optional<GoogleOAuth::Identity> GoogleOAuth::identityOf(const QString& idToken) const {
    // The token is matched by its whole text and its claims are not parsed. Expired entries stay
    // in the map until the next token is issued, hence the expiry check. The lookup does not
    // consume the token.
    const auto it = idTokens_.constFind(idToken);
    if (it == idTokens_.constEnd() || it->expiresMs <= clock_.nowMs()) return std::nullopt;
    return it->identity;
}

Reply GoogleOAuth::authorize(const Request& request) {
    // A malformed request ends on a page in the browser, with no redirect, so the app itself
    // receives nothing.
    const auto refuse = [](const QString& what) {
        return googlePage(400, QStringLiteral("Error 400: invalid_request"), what);
    };
    if (request.queryValue("client_id") != clientId) {
        return googlePage(401, QStringLiteral("Error 401: invalid_client"), QStringLiteral("The OAuth client was not found."));
    }
    const QString redirectUri = request.queryValue("redirect_uri");
    if (!loopbackRedirect(redirectUri)) {
        return googlePage(400, QStringLiteral("Error 400: redirect_uri_mismatch"),
                          QStringLiteral("A desktop client must come back to http://127.0.0.1 with a port."));
    }
    if (request.queryValue("response_type") != u"code") return refuse(QStringLiteral("Only response_type=code is offered."));
    // Split into words so that "openid" must stand as a scope of its own; "openidx" does not
    // count.
    if (!request.queryValue("scope").split(u' ').contains(QStringLiteral("openid"))) {
        return refuse(QStringLiteral("The scope must hold openid."));
    }
    static const QRegularExpression challengeShape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const QString challenge = request.queryValue("code_challenge");
    if (!challengeShape.match(challenge).hasMatch() || request.queryValue("code_challenge_method") != u"S256") {
        return refuse(QStringLiteral("A desktop client must send an S256 code_challenge."));
    }
    const QString state = request.queryValue("state");
    if (state.isEmpty()) return refuse(QStringLiteral("The state is missing."));

    // Built before the script is looked at, because the scripted redirects need the address and
    // state as well.
    const Flow flow{redirectUri, state, challenge, request.queryValue("nonce"), clock_.nowMs() + flowLifetimeMs};
    // Reached only by a request that passed the checks above, so a refused one leaves the script
    // waiting.
    if (nextAuthorize_) {
        // Taking the script out of the member makes it apply once. An error in it wins over an
        // e-mail.
        const AuthorizeScript script = *std::exchange(nextAuthorize_, std::nullopt);
        if (!script.error.isEmpty()) return redirectWithError(flow, script.error);
        return redirectWithCode(flow, identityFor(script.email));
    }

    const qint64 now = clock_.nowMs();
    // Pages that nobody answered are removed here; consent removes only the flow it is asked
    // about.
    erase_if(flows_, [now](const auto& entry) { return entry.value().expiresMs <= now; });
    const QString id = randomText(16);
    flows_.insert(id, flow);
    const QString base = consentPath + QStringLiteral("?flow=") + encoded(id);
    QString body;
    for (const Account& account : accounts_.all()) {
        // The address is percent-encoded inside the link and HTML-escaped in the label, as each
        // place has its own special characters.
        body += QStringLiteral("<a class=\"choice\" href=\"%1&amp;email=%2\">Continue as %3</a>")
                    .arg(base, encoded(account.email), account.email.toHtmlEscaped());
    }
    // A browser replaces the action's query when it submits a GET form, so the flow id travels as
    // a hidden field, not in the address as in the links.
    body += QStringLiteral("<form action=\"%1\" method=\"get\"><input type=\"hidden\" name=\"flow\" value=\"%2\">"
                           "<input type=\"email\" name=\"email\" placeholder=\"Another e-mail address\" required>"
                           "<button type=\"submit\">Continue with another account</button></form>"
                           "<a class=\"choice\" href=\"%3&amp;deny=1\">Cancel</a>")
                .arg(consentPath, id.toHtmlEscaped(), base);
    return googlePage(200, QStringLiteral("Choose an account"), QStringLiteral("to continue to Orvane Cloud"), body);
}

Reply GoogleOAuth::consent(const Request& request) {
    const auto it = flows_.find(request.queryValue("flow"));
    if (it == flows_.end() || it->expiresMs <= clock_.nowMs()) {
        if (it != flows_.end()) flows_.erase(it);
        return googlePage(400, QStringLiteral("This page has expired"), QStringLiteral("Start the sign-in again from the app."));
    }
    // Copied first, because erasing invalidates the iterator. The flow is spent whatever the
    // answer is: after a cancel or an unusable address the app has to start again.
    const Flow flow = *it;
    flows_.erase(it);
    if (!request.queryValue("deny").isEmpty()) return redirectWithError(flow, QStringLiteral("access_denied"));
    const QString email = request.queryValue("email").trimmed();
    // Any text with "@" will do; the address need not belong to an account.
    if (!email.contains(u'@')) {
        return googlePage(400, QStringLiteral("Couldn't find your account"), QStringLiteral("Start the sign-in again from the app."));
    }
    return redirectWithCode(flow, identityFor(email));
}

Reply GoogleOAuth::redirectWithCode(const Flow& flow, const Identity& identity) {
    // Real codes hold "/", which the app must decode from the redirect.
    const QString code = QStringLiteral("4/") + randomText(24);
    const qint64 now = clock_.nowMs();
    erase_if(codes_, [now](const auto& entry) { return entry.value().expiresMs <= now; });
    // The grant keeps the whole flow, since token later needs its redirect address, challenge and
    // nonce.
    codes_.insert(code, Grant{flow, identity, now + codeLifetimeMs});
    Reply reply;
    reply.status = 302;
    reply.contentType = "text/html; charset=utf-8";
    const QString base = flow.redirectUri + (QUrl(flow.redirectUri).path().isEmpty() ? QStringLiteral("/") : QString());
    // All values go into a single arg() call: the code "4/ab" is encoded as "4%2Fab", and a
    // chained call would read that "%2" as a place marker.
    reply.headers.append({"location", (base + QStringLiteral("?state=%1&code=%2&scope=%3")
                                                  .arg(encoded(flow.state), encoded(code), encoded(QStringLiteral("email profile openid"))))
                                          .toUtf8()});
    return reply;
}

Reply GoogleOAuth::redirectWithError(const Flow& flow, const QString& error) {
    Reply reply;
    reply.status = 302;
    reply.contentType = "text/html; charset=utf-8";
    const QString base = flow.redirectUri + (QUrl(flow.redirectUri).path().isEmpty() ? QStringLiteral("/") : QString());
    // The state goes back with an error too, so the app can match the refusal to the sign-in it
    // started.
    reply.headers.append({"location", (base + QStringLiteral("?error=%1&state=%2").arg(encoded(error), encoded(flow.state))).toUtf8()});
    return reply;
}

Reply GoogleOAuth::token(const Request& request) {
    // The script is used up by the next request, even a malformed one. Without a script the
    // defaults apply: status 0, no delay and a token in the answer.
    const TokenScript script = std::exchange(nextToken_, std::nullopt).value_or(TokenScript{});
    // Every reply leaves through this wrapper, so a scripted delay holds errors as well as
    // successes.
    const auto held = [&script](Reply reply) {
        reply.holdMs = script.delayMs;
        return reply;
    };
    // Answered before the form is read, so the code is not consumed and a retry can still trade
    // it.
    if (script.status != 0) return held(oauthError(script.status, script.error, QStringLiteral("Scripted.")));

    // A form body; "+" is a blank there, which QUrlQuery does not know.
    const QUrlQuery form(QString::fromUtf8(request.body).replace(u'+', QStringLiteral("%20")));
    // A field that is absent reads as an empty string and fails the comparisons below. A real plus
    // sign arrives as "%2B" and survives: "a%2Bb+c" is read as "a+b c".
    const auto field = [&form](const char* key) { return form.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    if (field("client_id") != clientId) {
        return held(oauthError(401, QStringLiteral("invalid_client"), QStringLiteral("The OAuth client was not found.")));
    }
    if (field("client_secret") != clientSecret) {
        return held(oauthError(401, QStringLiteral("invalid_client"), QStringLiteral("Unauthorized")));
    }
    if (field("grant_type") != u"authorization_code") {
        return held(oauthError(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("Invalid grant_type.")));
    }
    // A code is good for one try, right or wrong.
    const std::optional<Grant> grant = codes_.contains(field("code")) ? std::optional(codes_.take(field("code"))) : std::nullopt;
    // The client and grant type checks come before the code is taken, so failing those leaves it
    // usable. From here on the code is gone, whatever the outcome.
    if (!grant || grant->expiresMs <= clock_.nowMs()) {
        return held(oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Malformed auth code.")));
    }
    // An exact text comparison: the same address with and without a final "/" does not match.
    if (field("redirect_uri") != grant->flow.redirectUri) {
        return held(oauthError(400, QStringLiteral("redirect_uri_mismatch"), QStringLiteral("Bad Request")));
    }
    const QString verifier = field("code_verifier");
    if (verifier.isEmpty()) return held(oauthError(400, QStringLiteral("invalid_request"), QStringLiteral("Missing code verifier.")));
    if (challengeOf(verifier) != grant->flow.challenge) {
        return held(oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Invalid code verifier.")));
    }

    // The access token is random text that is not recorded, unlike the ID token below.
    QJsonObject answer{{"access_token", QStringLiteral("ya29.") + randomText(24)},
                       {"expires_in", 3599},
                       {"scope", QStringLiteral("openid email profile")},
                       {"token_type", QStringLiteral("Bearer")}};
    if (!script.noToken) {
        // A scripted nonce replaces the one from authorize. If the resulting text is empty, the
        // claim is left out altogether.
        const QString nonce = script.nonce.value_or(grant->flow.nonce);
        answer.insert("id_token", issueIdToken(grant->identity, nonce.isEmpty() ? std::nullopt : std::optional(nonce)));
    }
    return held(Reply::json(answer));
}

QString GoogleOAuth::issueIdToken(const Identity& identity, const std::optional<QString>& nonce) {
    const qint64 now = clock_.nowMs();
    // The subject is cut from a hash of the lower-cased address, so one address in different
    // spellings keeps the same subject. Times are whole seconds here, and "exp" is "iat" plus
    // 3600.
    QJsonObject claims{{"iss", QStringLiteral("standin-google")},
                       {"aud", clientId},
                       {"azp", clientId},
                       {"sub", QString::fromLatin1(QCryptographicHash::hash(identity.email.toLower().toUtf8(),
                                                                            QCryptographicHash::Sha256).toHex().left(21))},
                       {"email", identity.email},
                       {"email_verified", true},
                       {"name", identity.name},
                       {"iat", now / 1000},
                       {"exp", (now + idTokenLifetimeMs) / 1000}};
    if (nonce) claims.insert("nonce", *nonce);
    const QJsonObject head{{"alg", "RS256"}, {"kid", "standin"}, {"typ", "JWT"}};
    const QByteArray header = QJsonDocument(head).toJson(QJsonDocument::Compact);
    // The third part is 32 random bytes, not an RSA signature, so the token can be confirmed only
    // through identityOf. It also keeps two tokens for the same identity in the same second apart.
    const QString token = QString::fromLatin1(base64Url(header) + '.' +
                                              base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.' +
                                              base64Url(randomBytes(32)));
    erase_if(idTokens_, [now](const auto& entry) { return entry.value().expiresMs <= now; });
    // The map works in milliseconds, so its expiry can fall up to 999 ms after the rounded "exp"
    // claim.
    idTokens_.insert(token, IssuedToken{identity, now + idTokenLifetimeMs});
    return token;
}

GoogleOAuth::Identity GoogleOAuth::identityFor(const QString& email) const {
    // Only a script without an e-mail comes here empty, as consent insists on an "@".
    if (email.isEmpty()) {
        if (accounts_.all().isEmpty()) {
            throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("There is no account to continue as; name an \"email\".")};
        }
        const Account& first = accounts_.all().first();
        return {first.email, first.name};
    }
    if (const Account* account = accounts_.find(email)) return {account->email, account->name};
    return {email, email.section(u'@', 0, 0)};
}

Reply GoogleOAuth::scriptAuthorize(const Request& request) {
    AuthorizeScript script;
    script.email = request.optionalText("email").value_or(QString()).trimmed();
    script.error = request.optionalText("error").value_or(QString());
    // A true "deny" overrides whatever error text was given.
    if (request.json.value("deny").toBool()) script.error = QStringLiteral("access_denied");
    if (!script.email.isEmpty() && !script.email.contains(u'@')) {
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"email\" must be an e-mail address.")};
    }
    // Stored only after the check, so a refused script leaves an earlier one in place; an accepted
    // one replaces it.
    nextAuthorize_ = script;
    return Reply::json({{"scripted", true}});
}

Reply GoogleOAuth::scriptToken(const Request& request) {
    TokenScript script;
    const auto whole = [&request](const char* key, int minimum, int maximum) {
        const QJsonValue value = request.json.value(QLatin1String(key));
        const double number = value.toDouble(-1);
        // The range is tested before the cast, so a huge number never reaches the conversion to
        // qint64. A fraction such as 200.5 fails the last comparison.
        if (!value.isDouble() || number < minimum || number > maximum || number != qint64(number)) {
            throw Refusal{400, QStringLiteral("invalid_request"),
                          QStringLiteral("\"%1\" must be a whole number from %2 to %3.").arg(QLatin1String(key)).arg(minimum).arg(maximum)};
        }
        return qint64(number);
    };
    // Without "status" the value stays 0, which token takes as no scripted refusal, and "error" is
    // not read.
    if (request.json.contains("status")) {
        script.status = int(whole("status", 200, 599));
        script.error = request.optionalText("error").value_or(QString());
    }
    script.noToken = request.json.value("no_token").toBool();
    script.nonce = request.optionalText("nonce");
    if (request.json.contains("delay_ms")) script.delayMs = whole("delay_ms", 0, 600'000);
    // Set last, so a bad "status" or "delay_ms" leaves the previous script untouched.
    nextToken_ = script;
    return Reply::json({{"scripted", true}});
}
