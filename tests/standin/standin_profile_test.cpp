// The account's picture and e-mail change as the stand-in serves them.
#include "service_test.h"

#include "support/run_task.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace standin_test;

namespace {

// The limit is 8388608 bytes and counts the whole file, head included. The tests therefore
// subtract the 8 bytes of pngHead from the filler, so that an upload lands exactly on the limit or
// one byte past it.
constexpr qsizetype largestPicture = 8 * 1024 * 1024;
const QByteArray pngHead("\x89PNG\r\n\x1a\n", 8);

// The defaults of upload make an acceptable request out of a good picture, so a refusal case
// changes just the argument it is about.
class StandinProfile : public ServiceTest {
protected:
    // A multipart/form-data upload of `bytes` in the form field `field`, as the file `fileName`.
    Answer upload(const QString& token, const QByteArray& bytes, const QByteArray& field = "avatar",
                  const QByteArray& fileName = "me.png") {
        // The declared type stays image/png even for the GIF case, so that refusal cannot come
        // from the part's content type.
        return postForm(QStringLiteral("/v1/account/avatar"), token, {}, FilePart{fileName, "image/png", bytes}, field);
    }
};

}  // namespace

// The refusals run first because the account has no picture yet, which lets one look at the
// account afterwards show that none of them was stored. The second half then follows one picture
// from upload to download to removal.
TEST_F(StandinProfile, APictureIsTakenAsAPngOrJpegFormFileOfAtMost8MiB) {
    const Tokens demo = signIn();
    struct Case { const char* trace; QByteArray bytes; QByteArray field; QByteArray fileName; int status; const char* code; };
    // The GIF bytes need their explicit length of 10: they contain a zero byte, and without the
    // length the array would end after 7. The file named avatar in the field photo catches a
    // search for the word anywhere in the part's headers instead of in the field name.
    const Case cases[] = {
        {"a GIF", QByteArray("GIF89a\x01\x00\x01\x00", 10), "avatar", "me.gif", 400, "unsupported_image"},
        {"another field", pngHead + "rest", "photo", "me.png", 400, "invalid_request"},
        {"another field whose file is named avatar", pngHead + "rest", "photo", "avatar", 400, "invalid_request"},
        {"one byte too many", pngHead + QByteArray(largestPicture + 1 - pngHead.size(), 'x'), "avatar", "me.png", 413, "image_too_large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        const Answer refused = upload(demo.access, c.bytes, c.field, c.fileName);
        EXPECT_EQ(refused.status, c.status);
        EXPECT_EQ(refused.errorCode(), QString::fromUtf8(c.code));
    }
    EXPECT_TRUE(get("/v1/account", demo.access).at("account.avatar").isNull());

    // 8 bytes of head and 8388600 of filler make exactly 8388608, the largest size that is still
    // taken.
    const QByteArray picture = pngHead + QByteArray(largestPicture - pngHead.size(), 'p');
    const Answer taken = upload(demo.access, picture);
    ASSERT_EQ(taken.status, 200) << taken.body.left(200).toStdString();
    const QString etag = taken.at("account.avatar.etag").toString();
    EXPECT_FALSE(etag.isEmpty());
    const Answer served = get("/v1/account/avatar", demo.access);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, picture);
    EXPECT_EQ(served.contentType, QByteArray("image/png"));

    // After removal the account shows a null picture again, as it did before the upload, and the
    // picture's own address answers 404 rather than an empty 200.
    EXPECT_EQ(call("DELETE", "/v1/account/avatar", std::nullopt, demo.access).status, 200);
    EXPECT_TRUE(get("/v1/account", demo.access).at("account.avatar").isNull());
    EXPECT_EQ(get("/v1/account/avatar", demo.access).status, 404);
}

TEST_F(StandinProfile, TheSeedAccountWithAPictureServesIt) {
    const Tokens other = signIn(otherEmail);
    EXPECT_FALSE(get("/v1/account", other.access).at("account.avatar.etag").toString().isEmpty());
    const Answer served = get("/v1/account/avatar", other.access);
    EXPECT_EQ(served.status, 200);
    EXPECT_TRUE(served.body.startsWith(pngHead));
}

TEST_F(StandinProfile, NamesHaveOneToSixtyCharacters) {
    const Tokens demo = signIn();
    // This character lies outside the 16-bit range, so QString stores it as two units: 60 of them
    // have a size() of 120. Counting units instead of characters would wrongly refuse the name.
    const QString sixty = QString::fromUcs4(U"\U0001F642").repeated(60);
    struct Case { QString name; int status; };
    // Two spaces count as no name at all, and sixty plus "x" is 61 characters. The trace shows the
    // size in units, so the cases appear as 2, 121 and 120.
    const Case cases[] = {{QStringLiteral("  "), 400}, {sixty + QStringLiteral("x"), 400}, {sixty, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        const Answer answer = call("PATCH", "/v1/account", QJsonObject{{"name", c.name}}, demo.access);
        EXPECT_EQ(answer.status, c.status);
        if (c.status != 200) EXPECT_EQ(answer.errorCode(), QStringLiteral("invalid_name"));
    }
}

// The order carries the test: refused requests, a confirmation with nothing pending, the accepted
// request, a repeat that comes too soon, a wrong code, then the right one.
TEST_F(StandinProfile, AnEmailChangeChecksWhatItMustAndMovesTheAccountOnItsCode) {
    const Tokens demo = signIn();
    const auto change = [&](QJsonObject body) { return post("/v1/account/email/change", body, demo.access); };
    struct Case { const char* trace; QJsonObject body; int status; const char* code; };
    // The upper-case address must still be recognised as the account's own, so addresses are
    // compared without regard to case.
    const Case cases[] = {
        {"the same address", {{"new_email", "DEMO@orvane.example"}, {"password", seedPassword}}, 409, "same_email"},
        {"another account's", {{"new_email", otherEmail}, {"password", seedPassword}}, 409, "email_taken"},
        {"a wrong password", {{"new_email", "new@orvane.example"}, {"password", "nope"}}, 401, "invalid_credentials"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        const Answer answer = change(c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.errorCode(), QString::fromUtf8(c.code));
    }
    // The code is the one that works further down, so this refusal shows that the failed requests
    // above left no change pending.
    EXPECT_EQ(post("/v1/account/email/change/confirm", {{"code", "123456"}}, demo.access).errorCode(),
              QStringLiteral("no_pending_change"));
    // The spaces around the address must be dropped, as the address read after the move has none.
    const QJsonObject good{{"new_email", " new@orvane.example "}, {"password", seedPassword}};
    EXPECT_EQ(change(good).status, 200);
    EXPECT_EQ(change(good).errorCode(), QStringLiteral("code_recently_sent"));
    // A wrong code must not use up the pending change, because the right code is expected to
    // complete it straight afterwards.
    EXPECT_EQ(post("/v1/account/email/change/confirm", {{"code", "000000"}}, demo.access).errorCode(),
              QStringLiteral("invalid_code"));
    const Answer moved = post("/v1/account/email/change/confirm", {{"code", "123456"}}, demo.access);
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.at("account.email").toString(), QStringLiteral("new@orvane.example"));
}

// Two seed accounts need more than a password. Each is first refused for the missing proof, then
// accepted when the same request is sent again with it.
TEST_F(StandinProfile, TheOldAddressCodeAndTheAuthenticatorAreAskedForWhereTheAccountNeedsThem) {
    const Tokens passkey = signIn(QStringLiteral("passkey@orvane.example"));
    const QJsonObject request{{"new_email", "moved@orvane.example"}, {"password", seedPassword}};
    EXPECT_EQ(post("/v1/account/email/change", request, passkey.access).errorCode(), QStringLiteral("current_email_code_required"));
    // The first refusal also sent the code to the old address, so the unchanged request is now
    // told to wait instead of causing a second code.
    EXPECT_EQ(post("/v1/account/email/change", request, passkey.access).errorCode(), QStringLiteral("code_recently_sent"));
    QJsonObject withCode = request;
    withCode.insert("current_email_code", "123456");
    EXPECT_EQ(post("/v1/account/email/change", withCode, passkey.access).status, 200);

    // This account signs in by two steps: the login yields a challenge, and the access token comes
    // from verifying that challenge with a code.
    const Answer challenge = post("/v1/auth/login", {{"email", twoFactorEmail}, {"password", seedPassword}});
    const Answer verified = post("/v1/auth/2fa/verify", {{"challenge", challenge.json.value("challenge")}, {"code", "123456"}});
    const QString token = verified.json.value("access_token").toString();
    const QJsonObject change{{"new_email", "moved2@orvane.example"}, {"password", seedPassword}};
    EXPECT_EQ(post("/v1/account/email/change", change, token).errorCode(), QStringLiteral("twofactor_required"));
    QJsonObject withAuthenticator = change;
    // The authenticator's code goes in "code", while the old address's code above goes in
    // "current_email_code"; the two fields are not interchangeable.
    withAuthenticator.insert("code", "123456");
    EXPECT_EQ(post("/v1/account/email/change", withAuthenticator, token).status, 200);
}
