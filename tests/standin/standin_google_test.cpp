#include "service_test.h"

#include "site.h"
#include "support/run_task.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

#include <memory>

using namespace standin_test;

namespace {

const QString passkeyEmail = QStringLiteral("passkey@orvane.example");
// The stand-in's Google knows the client that this build registers.
const QString clientId = Site::googleClientId();
const QString clientSecret = Site::googleClientSecret();
// PKCE asks for 43 to 128 unreserved characters; this has 64. The authorization request carries
// its hash and the token exchange carries the verifier itself, so both legs must use this one
// constant.
const QString verifier = QStringLiteral("a-verifier-of-the-test-that-is-long-enough-for-pkce-0123456789ab");
// Nothing has to listen on this port, because fetch() reads the redirect without following it. The
// port is part of what must match: the token test sends 5124 in its place and expects a mismatch.
const QString loopback = QStringLiteral("http://127.0.0.1:5123");

// The URL-safe alphabet without padding is what an S256 challenge requires. A SHA-256 digest of 32
// bytes comes out as 43 characters, where ordinary Base64 would add a closing "=".
QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Keys and values are encoded before they are joined, so an "&" or "=" inside a value cannot split
// a field. The scope "openid email profile", for example, becomes openid%20email%20profile. The
// result is plain ASCII, which is why callers may turn it into Latin-1 bytes without loss. It
// serves both as a URL query and as a POST body.
QString form(const QList<std::pair<QString, QString>>& fields) {
    QStringList pairs;
    for (const auto& [key, value] : fields)
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
    return pairs.join(u'&');
}

class StandinGoogle : public ServiceTest {
protected:
    // The query of a sound authorization request, with `changes` applied (an empty value drops
    // the parameter).
    QString authorization(const QList<std::pair<QString, QString>>& changes = {}) {
        // The challenge is the hash of the verifier's ASCII bytes, not of their Base64 form.
        // exchangeOf() later sends the verifier, from which the same hash can be computed.
        const QString challenge = base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
        QList<std::pair<QString, QString>> fields{{"client_id", clientId},
                                                  {"redirect_uri", loopback},
                                                  {"response_type", "code"},
                                                  {"scope", "openid email profile"},
                                                  {"code_challenge", challenge},
                                                  {"code_challenge_method", "S256"},
                                                  {"state", "the-state"},
                                                  {"nonce", "the-nonce"}};
        // A change first removes the field of that name and then appends the new value, so no
        // parameter is sent twice, though a changed one moves to the end. {"state", ""} stops
        // after the removal, which leaves the request without a state at all rather than with an
        // empty one.
        for (const auto& [key, value] : changes) {
            erase_if(fields, [&key](const auto& field) { return field.first == key; });
            if (!value.isEmpty()) fields.append({key, value});
        }
        return QStringLiteral("/google/o/oauth2/v2/auth?") + form(fields);
    }
    // A request whose redirect is not followed.
    Answer fetch(const QByteArray& method, const QString& target, const QByteArray& body = {}, QByteArray* location = nullptr) {
        // Resolving against the server's address lets callers pass a bare path as well as an href
        // copied from the consent page.
        QNetworkRequest request(standin().url().resolved(QUrl(target)));
        // Qt 6 follows redirects by default. Here that would lead to the loopback address, and the
        // 302 and its location header, which the tests read, would be lost.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, body));
        // A helper that returns a value cannot use ASSERT, so a timeout is recorded as a failure
        // and the code runs on. The status attribute is then unset and reads as 0, which matches
        // no status the tests expect.
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        // A body that is not a JSON object, such as the HTML consent page, leaves this an empty
        // object; tests of such answers read the body instead.
        answer.json = QJsonDocument::fromJson(answer.body).object();
        answer.contentType = reply->rawHeader("content-type");
        if (location) *location = reply->rawHeader("location");
        return answer;
    }
    // The code of a consent given at once (scripted), for `email`.
    QString codeFor(const QString& email) {
        // The address has to be scripted before the authorization request goes out: the request is
        // then answered with a 302 at once, where an unscripted one gets the page with status 200.
        standin().control(QStringLiteral("google/authorize"), QJsonObject{{"email", email}});
        QByteArray location;
        EXPECT_EQ(fetch("GET", authorization(), {}, &location).status, 302);
        // The code arrives percent-encoded, as 4%2F and so on. It is decoded fully here because
        // form() encodes it again; otherwise the "%" itself would be escaped and the server would
        // see 4%2F in place of 4/.
        return QUrlQuery(QUrl::fromEncoded(location)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    }
    Answer exchange(const QList<std::pair<QString, QString>>& fields) {
        return fetch("POST", QStringLiteral("/google/token"), form(fields).toLatin1());
    }
    // These are the fields of an exchange that succeeds, provided the code came from
    // authorization() without changes to the redirect or the challenge. Failure cases start from
    // this list and spoil one field.
    QList<std::pair<QString, QString>> exchangeOf(const QString& code) {
        return {{"code", code}, {"client_id", clientId}, {"client_secret", clientSecret}, {"redirect_uri", loopback},
                {"grant_type", "authorization_code"}, {"code_verifier", verifier}};
    }
    // Each call goes through consent and exchange again with a new code. If the exchange fails,
    // the failure is recorded and the caller gets an empty string.
    QString idTokenFor(const QString& email) {
        const Answer answer = exchange(exchangeOf(codeFor(email)));
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return answer.json.value("id_token").toString();
    }
};

TEST_F(StandinGoogle, TheConsentPageChecksWhatTheAppSends) {
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> changes;
        int status;
    };
    // Each case after the first spoils one parameter of a sound request, so a refusal can be put
    // down to that parameter. An unknown client gets 401, the other faults 400.
    const Case cases[] = {
        {"sound", {}, 200},
        {"unknown client", {{"client_id", "someone-else"}}, 401},
        {"https redirect", {{"redirect_uri", "https://127.0.0.1:5123"}}, 400},
        {"remote redirect", {{"redirect_uri", "http://example.com:5123"}}, 400},
        {"redirect without port", {{"redirect_uri", "http://127.0.0.1"}}, 400},
        {"implicit flow", {{"response_type", "token"}}, 400},
        {"no openid", {{"scope", "email"}}, 400},
        {"plain challenge", {{"code_challenge_method", "plain"}}, 400},
        {"short challenge", {{"code_challenge", "abc"}}, 400},
        {"no state", {{"state", ""}}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = fetch("GET", authorization(c.changes));
        EXPECT_EQ(answer.status, c.status);
        // Refusals are also HTML, since a browser and not the app would be showing them.
        EXPECT_TRUE(answer.contentType.startsWith("text/html"));
    }
    const QString page = QString::fromUtf8(fetch("GET", authorization()).body);
    EXPECT_TRUE(page.contains(QStringLiteral("Continue as ") + demoEmail));
    EXPECT_TRUE(page.contains(QStringLiteral(">Cancel</a>")));
}

TEST_F(StandinGoogle, TheChoiceGoesBackToTheLoopbackOnce) {
    const QString page = QString::fromUtf8(fetch("GET", authorization()).body);
    // The first group takes the link's target and the second its label, which becomes the key of
    // the hash. Other accounts offered on the page do not match, so the expected size is exactly
    // two.
    const QRegularExpression links(QStringLiteral("href=\"([^\"]+)\"[^>]*>(Continue as other@orvane.example|Cancel)<"));
    QHash<QString, QString> href;
    for (auto it = links.globalMatch(page); it.hasNext();) {
        const auto match = it.next();
        // In the page's HTML the "&" between query parameters is written as "&amp;". Requested as
        // it stands, the link would carry parameters with wrong names.
        href.insert(match.captured(2), match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
    }
    ASSERT_EQ(href.size(), 2);

    QByteArray location;
    EXPECT_EQ(fetch("GET", href.value("Continue as other@orvane.example"), {}, &location).status, 302);
    // The state comes back unchanged beside the code, whose "/" is escaped: 4%2F stands for 4/.
    EXPECT_TRUE(location.startsWith(loopback.toLatin1() + "/?state=the-state&code=4%2F")) << location.toStdString();
    // The page's choices answer once.
    EXPECT_EQ(fetch("GET", href.value("Cancel")).status, 400);

    // The first page has been used up by the choice above, so cancelling needs a page of its own.
    const QString again = QString::fromUtf8(fetch("GET", authorization()).body);
    const auto cancel = QRegularExpression(QStringLiteral("href=\"([^\"]+)\"[^>]*>Cancel<")).match(again);
    ASSERT_TRUE(cancel.hasMatch());
    EXPECT_EQ(fetch("GET", cancel.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")), {}, &location).status, 302);
    // A cancelled consent still redirects to the app, with an error where the code would be, and
    // returns the state so that the app can match the answer to its request.
    EXPECT_EQ(location, loopback.toLatin1() + "/?error=access_denied&state=the-state");
}

TEST_F(StandinGoogle, TheTokenEndpointTradesACodeOnceForAnIdToken) {
    // This code is issued before the failing cases and redeemed after them. Its success shows that
    // neither newer codes nor failed exchanges of them make an older code invalid.
    const QString code = codeFor(otherEmail);
    struct Case {
        const char* name;
        QString key;
        QString value;
        int status;
        const char* error;
    };
    // Each of these spends nothing (client checks) or the one code (the rest), so the code is made anew.
    const Case cases[] = {
        {"unknown client", "client_id", "someone-else", 401, "invalid_client"},
        {"wrong secret", "client_secret", "guessed", 401, "invalid_client"},
        {"other grant", "grant_type", "refresh_token", 400, "unsupported_grant_type"},
        {"unknown code", "code", "4/never-issued", 400, "invalid_grant"},
        {"other redirect", "redirect_uri", "http://127.0.0.1:5124", 400, "redirect_uri_mismatch"},
        {"wrong verifier", "code_verifier", "not-the-verifier", 400, "invalid_grant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fields = exchangeOf(codeFor(otherEmail));
        // Only the field named by the case is overwritten, so the other five stay valid.
        for (auto& field : fields)
            if (field.first == c.key) field.second = c.value;
        const Answer answer = exchange(fields);
        EXPECT_EQ(answer.status, c.status);
        // The token endpoint reports its error as a plain string at the top level, as OAuth does,
        // not in the envelope object that errorCode() reads from the app's own routes.
        EXPECT_EQ(answer.json.value("error").toString(), QString::fromLatin1(c.error));
    }

    const Answer answer = exchange(exchangeOf(code));
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const QJsonObject claims = tokenPayload(answer.json.value("id_token").toString());
    EXPECT_EQ(claims.value("email").toString(), otherEmail);
    // The nonce was sent only with the authorization request. Finding it here shows that the code
    // carried it over to the token.
    EXPECT_EQ(claims.value("nonce").toString(), QStringLiteral("the-nonce"));
    EXPECT_EQ(claims.value("aud").toString(), clientId);
    EXPECT_EQ(exchange(exchangeOf(code)).json.value("error").toString(), QStringLiteral("invalid_grant"));
}

TEST_F(StandinGoogle, GoogleSignInTakesOnlyItsTokensAndAsksNewcomersToAgree) {
    EXPECT_EQ(post("/v1/auth/google", {{"id_token", "head.body.signature"}}).status, 401);

    const Answer known = post("/v1/auth/google", {{"id_token", idTokenFor(demoEmail)}});
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(known.at("account.email").toString(), demoEmail);
    // A valid Google token does not replace the second factor: an account that has one is still
    // asked for it.
    EXPECT_TRUE(post("/v1/auth/google", {{"id_token", idTokenFor(twoFactorEmail)}}).at("requires_2fa").toBool());

    // One token serves all four requests below: two refusals, the creation and the later sign-in.
    // Unlike a code, an ID token is therefore not spent by use, and a refusal leaves it usable.
    const QString newcomer = idTokenFor(QStringLiteral("newcomer@orvane.example"));
    struct Case {
        QJsonArray agreements;
        QJsonArray missing;
    };
    // The missing agreements are compared as arrays, so their order counts: with "terms" given,
    // the answer must be "refunds" and then "privacy".
    const Case cases[] = {
        {{}, {"terms", "refunds", "privacy"}},
        {{"terms"}, {"refunds", "privacy"}},
    };
    for (const Case& c : cases) {
        const Answer refused = post("/v1/auth/google", {{"id_token", newcomer}, {"agreements", c.agreements}});
        EXPECT_EQ(refused.status, 403);
        EXPECT_EQ(refused.errorCode(), QStringLiteral("agreement_required"));
        EXPECT_EQ(refused.at("error.details.missing").toArray(), c.missing);
    }
    const Answer made = post("/v1/auth/google", {{"id_token", newcomer}, {"agreements", QJsonArray{"terms", "refunds", "privacy"}}});
    ASSERT_EQ(made.status, 200);
    EXPECT_FALSE(made.at("account.has_password").toBool());
    // The new account signs in with Google from now on, never with an empty password.
    EXPECT_EQ(post("/v1/auth/google", {{"id_token", newcomer}}).status, 200);
    EXPECT_EQ(post("/v1/auth/login", {{"email", "newcomer@orvane.example"}, {"password", ""}}).status, 401);
}

TEST_F(StandinGoogle, PasskeysOfSeedAccountsSignIn) {
    // Without a value the email field is left out altogether, which asks for a challenge that any
    // passkey may answer. With one, the challenge is tied to that address.
    const auto challenge = [&](const std::optional<QString>& email) {
        QJsonObject body;
        if (email) body.insert("email", *email);
        const Answer answer = post("/v1/auth/passkeys/challenge", body);
        EXPECT_EQ(answer.status, 200);
        return answer;
    };
    // The "mock" field with the account's address takes the place of a signed assertion. The cases
    // below show that a credential without it is refused.
    const auto credentialOf = [](const QString& email) {
        return QJsonObject{{"type", "public-key"}, {"id", "mock:" + email}, {"rawId", "mock:" + email}, {"mock", email}};
    };
    // The credential is judged against the challenge it names, so the answer to challenge() has to
    // be passed along.
    const auto verify = [&](const Answer& asked, const QJsonObject& credential) {
        return post("/v1/auth/passkeys/verify", {{"challenge_id", asked.at("challenge_id")}, {"credential", credential}});
    };

    const Answer named = challenge(passkeyEmail);
    // The offered id is the Base64url form of "mock:" and the address, while credentialOf() sends
    // the same text unencoded.
    EXPECT_EQ(named.at("options.allowCredentials").toArray().first().toObject().value("id").toString(),
              base64Url(("mock:" + passkeyEmail).toUtf8()));
    // An account without passkeys still gets a challenge with status 200; only its list is empty.
    EXPECT_TRUE(challenge(demoEmail).at("options.allowCredentials").toArray().isEmpty());
    EXPECT_FALSE(named.at("options.challenge").toString().isEmpty());

    const Answer signedIn = verify(named, credentialOf(passkeyEmail));
    EXPECT_EQ(signedIn.status, 200);
    EXPECT_EQ(signedIn.at("account.passkey_count").toInt(), 1);
    EXPECT_EQ(verify(named, credentialOf(passkeyEmail)).errorCode(), QStringLiteral("invalid_challenge"));   // once

    struct Case {
        const char* name;
        std::optional<QString> asked;
        QJsonObject credential;
        int status;
    };
    const Case cases[] = {
        {"any passkey", std::nullopt, credentialOf(passkeyEmail), 200},
        {"asked for another address", demoEmail, credentialOf(passkeyEmail), 401},
        {"an account without a passkey", std::nullopt, credentialOf(demoEmail), 401},
        {"a real assertion", std::nullopt, QJsonObject{{"type", "public-key"}, {"id", "AAEC"}, {"response", QJsonObject()}}, 401},
        {"an account id", std::nullopt, credentialOf(QStringLiteral("acc_passkey")), 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A challenge answers once, so every case asks for a new one. Reusing one would turn the
        // later cases into invalid_challenge failures and hide what they test.
        EXPECT_EQ(verify(challenge(c.asked), c.credential).status, c.status);
    }
}

TEST_F(StandinGoogle, AScriptedAnswerCanDropTheConnection) {
    standin().script("GET", "/v1/plans", {QJsonObject{{"drop", true}}});
    // Over a raw socket: an HTTP client would send the request again on a fresh connection.
    EXPECT_TRUE(rawExchange(standin().url(), "GET /v1/plans HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").isEmpty());
    EXPECT_EQ(get("/v1/plans").status, 200);
    // The log starts with the dropped request, ahead of the one that succeeded. Its status is 0
    // because no answer was sent.
    EXPECT_EQ(standin().requests().first().toObject().value("status").toInt(), 0);
}

}  // namespace
