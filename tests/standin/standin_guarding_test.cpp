// The account's sessions, passkeys and deletion as the stand-in serves them.
#include "service_test.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace standin_test;

namespace {

const QString guardSecurity = QStringLiteral("security@orvane.example");
const QString guardUnverified = QStringLiteral("unverified@orvane.example");

class StandinGuarding : public ServiceTest {
protected:
    // Signs in an account with a second factor, answering it with the seed's code.
    Tokens signInWithCode(const QString& email) {
        // With a second factor the password alone yields a challenge instead of tokens; the
        // challenge and the code together are then traded for them. If that fails, the failure is
        // recorded here and the returned tokens are empty, so later calls in the test fail as
        // well.
        const Answer challenge = post("/v1/auth/login", {{"email", email}, {"password", "demo-password"}});
        const Answer answer = post("/v1/auth/2fa/verify", {{"challenge", challenge.json.value("challenge")}, {"code", "123456"}});
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return Tokens{answer.json.value("access_token").toString(), answer.json.value("refresh_token").toString()};
    }
};

}  // namespace

TEST_F(StandinGuarding, TheSeedsOtherDevicesAndPasskeysAreListed) {
    const Tokens me = signInWithCode(guardSecurity);
    const QJsonArray sessions = get("/v1/account/sessions", me.access).json.value("sessions").toArray();
    // The session that signInWithCode() has just opened is one of the five, and it is the one that
    // must be marked current.
    ASSERT_EQ(sessions.size(), 5);
    int current = 0;
    QJsonObject tablet;
    for (const QJsonValue& session : sessions) {
        if (session["current"].toBool()) ++current;
        if (session["device"].toString() == u"Kitchen tablet") tablet = session.toObject();
    }
    EXPECT_EQ(current, 1);
    // Without this stop a missing tablet would leave an empty object, and the check for an absent
    // last_seen_at would pass for the wrong reason.
    ASSERT_FALSE(tablet.isEmpty());
    EXPECT_FALSE(tablet.contains("last_seen_at"));   // never seen
    EXPECT_EQ(tablet.value("client").toString(), QStringLiteral("Firefox 133"));

    const QJsonArray passkeys = get("/v1/account/passkeys", me.access).json.value("passkeys").toArray();
    ASSERT_EQ(passkeys.size(), 2);
    EXPECT_EQ(passkeys.at(0)["label"].toString(), QStringLiteral("Work laptop"));
    // Comparing the whole key list shows that unknown values are left out, not sent as null or as
    // empty text.
    EXPECT_EQ(passkeys.at(1).toObject().keys(), QStringList{"id"});   // no label, no times
    EXPECT_EQ(get("/v1/account", me.access).at("account.passkey_count").toInt(), 2);
}

TEST_F(StandinGuarding, AddingAPasskeyProvesWhoItIsWhereTheSeedSaysSo) {
    const Tokens me = signInWithCode(guardSecurity);
    const QString challenge = "/v1/account/passkeys/register-challenge";
    struct Case {
        const char* trace;
        QJsonObject body;
        const char* code;
    };
    // The first two cases lack a proof and get reauth_required. The last two send both proofs with
    // one of them wrong, so the code tells which was rejected.
    const Case cases[] = {
        {"nothing", {}, "reauth_required"},
        {"no code", {{"password", "demo-password"}}, "reauth_required"},
        {"wrong password", {{"password", "nope"}, {"code", "123456"}}, "invalid_credentials"},
        {"wrong code", {{"password", "demo-password"}, {"code", "000000"}}, "invalid_code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_EQ(post(challenge, c.body, me.access).errorCode(), QString::fromUtf8(c.code));
    }
    const Answer issued = post(challenge, {{"password", "demo-password"}, {"code", "123456"}}, me.access);
    ASSERT_EQ(issued.status, 200);
    const QString id = issued.json.value("challenge_id").toString();
    EXPECT_TRUE(issued.at("options.publicKey.challenge").isString());
    // The credential is well formed but belongs to another account. Its refusal also uses up the
    // challenge, which the next request relies on.
    const QJsonObject foreign{{"type", "public-key"}, {"id", "mock:other@orvane.example"}, {"mock", "other@orvane.example"}};
    EXPECT_EQ(post("/v1/account/passkeys/register-verify", {{"challenge_id", id}, {"credential", foreign}}, me.access).errorCode(),
              QStringLiteral("invalid_credential"));
    // A challenge answers once, right or wrong.
    const QJsonObject own{{"type", "public-key"}, {"id", "mock:" + guardSecurity}, {"mock", guardSecurity}};
    // This credential would fit the signed-in account, so the different error code shows that the
    // challenge, not the credential, is what fails now.
    EXPECT_EQ(post("/v1/account/passkeys/register-verify", {{"challenge_id", id}, {"credential", own}}, me.access).errorCode(),
              QStringLiteral("invalid_challenge"));
    // Without the seed's flag, no proof is asked.
    const Tokens plain = signIn(guardUnverified);
    EXPECT_EQ(post(challenge, {}, plain.access).status, 200);
}

TEST_F(StandinGuarding, ADeletedAccountsPhonesAndSessionsGo) {
    const Tokens me = signInWithCode(guardSecurity);
    // The password alone is refused and must leave both account and session intact, because the
    // next request deletes with the same access token.
    EXPECT_EQ(call("DELETE", "/v1/account", QJsonObject{{"password", "demo-password"}}, me.access).errorCode(),
              QStringLiteral("twofactor_required"));
    const Answer deleted = call("DELETE", "/v1/account", QJsonObject{{"password", "demo-password"}, {"code", "123456"}}, me.access);
    ASSERT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.json.value("devices_deleting").toInt(), 1);
    // The access token stops working at once, without waiting to expire.
    EXPECT_EQ(get("/v1/account", me.access).status, 401);
    // The password that worked at the start of the test is now refused as invalid credentials, so
    // the answer does not say that the account was deleted.
    EXPECT_EQ(post("/v1/auth/login", {{"email", guardSecurity}, {"password", "demo-password"}}).errorCode(),
              QStringLiteral("invalid_credentials"));
}
