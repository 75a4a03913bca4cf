/*
 * Checks how images and support documents are fetched: conditional requests with entity tags,
 * redirects, which requests carry credentials, and how an image type is recognised from its bytes.
 * Tests script one server as the service and, where another origin is needed, a second one. They
 * then look at both the returned bytes and the headers that were recorded. Many tests depend on an
 * earlier fetch having filled the cache, so the order of calls within a test matters.
 */
#include "records/api_account.h"

#include "transfer_fixture.h"
#include "util/document_types.h"

namespace test {
namespace {

// The tag header is added only when a tag is given. An image without one is how the tests script
// an answer that can't be asked about again.
ScriptedResponse image(const QByteArray& bytes, const QByteArray& etag = {}) {
    ScriptedResponse answer;
    answer.body = bytes;
    if (!etag.isEmpty()) answer.headers.append({"etag", etag});
    return answer;
}

ScriptedResponse status(int code) {
    ScriptedResponse answer;
    answer.status = code;
    return answer;
}

// The location is sent as written, so it can be a full address or a relative one.
ScriptedResponse redirect(const QByteArray& location) {
    ScriptedResponse answer = status(302);
    answer.headers.append({"location", location});
    return answer;
}

// The second server listens on its own port, which is enough to make it a different origin from
// the service.
class ImageCacheTest : public TransferTest {
protected:
    ScriptedServer elsewhere;
};

// The four queued answers are used in turn by four identical calls: the first fills the cache, the
// second confirms it, the third empties it and the fourth starts afresh.
TEST_F(ImageCacheTest, AnEntityTagIsAskedAgainAndA304GivesTheCachedBytes) {
    const QByteArray path = "/v1/devices/p%2F1/thumbnail";
    server.enqueue(path, image("JPEG-1", "\"v1\""));
    server.enqueue(path, status(304));
    server.enqueue(path, status(204));
    server.enqueue(path, image("JPEG-2"));

    EXPECT_EQ(run(api.deviceThumbnail(QStringLiteral("p/1"))), QByteArray("JPEG-1"));
    EXPECT_EQ(last().header("accept"), "image/jpeg");
    EXPECT_EQ(last().header("authorization"), "Bearer at_1");
    EXPECT_FALSE(last().headers.contains("if-none-match"));

    EXPECT_EQ(run(api.deviceThumbnail(QStringLiteral("p/1"))), QByteArray("JPEG-1"));
    EXPECT_EQ(last().header("if-none-match"), "\"v1\"");

    // A 204 means there is no picture now, so the result is none. It also drops the cached copy,
    // which is why the fourth request carries no if-none-match.
    EXPECT_EQ(run(api.deviceThumbnail(QStringLiteral("p/1"))), std::nullopt);
    EXPECT_EQ(last().header("if-none-match"), "\"v1\"");

    EXPECT_EQ(run(api.deviceThumbnail(QStringLiteral("p/1"))), QByteArray("JPEG-2"));
    EXPECT_FALSE(last().headers.contains("if-none-match"));
}

TEST_F(ImageCacheTest, A304WithNothingCachedGivesNoneAndOtherFailuresAreTyped) {
    // Nothing was fetched before, so this 304 has no bytes to stand for, and the call gives none
    // instead of failing.
    server.enqueue("/v1/account/avatar", status(304));
    server.enqueue("/v1/account/avatar", ScriptedResponse::json(404, R"({"error":{"code":"not_found"}})"));

    EXPECT_EQ(run(api.avatar()), std::nullopt);
    const auto error = failureOf(api.avatar());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isNotFound());
}

TEST_F(ImageCacheTest, ChangingOrDroppingThePhotoForgetsTheCachedOne) {
    server.setDefault("/v1/account/avatar", image("ME", "\"a1\""));
    run(api.avatar());
    // A queued answer comes before the standing one, so the upload gets this JSON and later
    // fetches get the image again.
    server.enqueue("/v1/account/avatar", ScriptedResponse::json(200, R"({"account":{"id":"acc_1"}})"));
    run(api.uploadAvatar(UploadSource::bytes(QStringLiteral("me.png"), "PNG"), QStringLiteral("image/png")));
    run(api.avatar());
    EXPECT_FALSE(last().headers.contains("if-none-match"));

    // This fetch shows that the photo has been cached again after the upload. Without that, the
    // check after the deletion would prove nothing.
    run(api.avatar());
    EXPECT_EQ(last().header("if-none-match"), "\"a1\"");
    // The deletion fails with a 500, yet the cached photo is still forgotten. After a failure it
    // is unclear what the service holds, so the next fetch has to ask without a tag.
    server.enqueue("/v1/account/avatar", ScriptedResponse::json(500, "{}"));
    EXPECT_TRUE(failureOf(api.deleteAvatar()));
    EXPECT_EQ(server.requests().value(server.requests().size() - 1).method, "DELETE");
    run(api.avatar());
    EXPECT_FALSE(last().headers.contains("if-none-match"));
}

TEST_F(ImageCacheTest, ARedirectElsewhereCarriesOnlyTheAcceptHeader) {
    // The cache is filled first so that there is a tag to send. Otherwise the missing
    // if-none-match on the second server would mean nothing.
    server.setDefault("/v1/account/avatar", image("OLD", "\"a1\""));
    run(api.avatar());
    server.enqueue("/v1/account/avatar", redirect(elsewhere.url().toEncoded() + "/img/1"));
    elsewhere.enqueue("/img/1", image("FAR"));

    EXPECT_EQ(run(api.avatar()), QByteArray("FAR"));

    ASSERT_EQ(elsewhere.requests().size(), 1);
    const RecordedRequest& hop = elsewhere.requests().first();
    EXPECT_EQ(hop.header("accept"), "image/jpeg");
    for (const char* name : {"authorization", "x-device-id", "if-none-match"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(hop.headers.contains(name));
    }
}

TEST_F(ImageCacheTest, RelativeLocationsResolveAgainstTheFirstAddressForThreeHopsAtMost) {
    server.enqueue("/v1/account/avatar", redirect(elsewhere.url().toEncoded() + "/a/b"));
    // "final" resolves against the first address, /v1/account/avatar, and gives /v1/account/final
    // on the service. Resolved against the redirecting page it would be /a/final on the second
    // server, where nothing is scripted.
    elsewhere.enqueue("/a/b", redirect("final"));
    server.enqueue("/v1/account/final", image("HOME"));
    EXPECT_EQ(run(api.avatar()), QByteArray("HOME"));

    for (const char* hop : {"/v1/account/avatar", "/v1/account/r1", "/v1/account/r2", "/v1/account/r3"}) {
        // The next name comes from the last character of the path. For avatar that is "r", which
        // converts to 0 and gives r1; r1 then leads to r2, r2 to r3, and r3 to r4.
        const QByteArray next = "r" + QByteArray::number(QByteArray(hop).right(1).toInt() + 1);
        server.enqueue(hop, redirect(next));
    }
    const auto error = failureOf(api.avatar());
    ASSERT_TRUE(error);
    // Three redirects are followed, to r1, r2 and r3. The 302 from r3 is then reported as the
    // failure, and r4 is never requested.
    EXPECT_EQ(error->status(), 302);
    EXPECT_EQ(last().path(), "/v1/account/r3");
}

// Credentials depend on whether the attachment's address has the same origin as the base URL, and
// both scheme and port count. The file is always served by the second server; what changes is
// whether the base URL points there.
TEST_F(ImageCacheTest, CredentialsGoToTheServiceAlone) {
    struct Case {
        const char* name;
        QString base;
        QString url;
        bool credentials;
    };
    const QString far = elsewhere.url().toString();
    const QString near = server.url().toString();
    const Case cases[] = {
        {"another port", near, far + "/att/1", false},
        {"plain http under an https base", QString(far).replace("http:", "https:"), far + "/att/1", false},
        {"the service itself", far, far + "/att/1", true},
        {"a path on the service", far, QStringLiteral("/att/1"), true},
    };
    elsewhere.setDefault("/att/1", image("ATT"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base has to change before the call, because both the credentials and a relative
        // address such as /att/1 depend on it.
        pointAt(c.base);
        EXPECT_EQ(run(api.supportAttachment(QStringLiteral("t1"), QStringLiteral("a1"), c.url)), QByteArray("ATT"));
        const RecordedRequest& sent = elsewhere.requests().constLast();
        EXPECT_EQ(sent.header("accept"), "image/png, image/jpeg, image/webp, image/*");
        EXPECT_EQ(sent.headers.contains("authorization"), c.credentials);
        EXPECT_EQ(sent.headers.contains("x-device-id"), c.credentials);
    }
}

TEST_F(ImageCacheTest, AttachmentsWithoutAnAddressUseTheTicketRoute) {
    // With an empty address the route is built from the two ids, each escaped: t/1 becomes t%2F1
    // and "a 1" becomes a%201.
    server.enqueue("/v1/support/tickets/t%2F1/attachments/a%201", image("IMG"));
    EXPECT_EQ(run(api.supportAttachment(QStringLiteral("t/1"), QStringLiteral("a 1"), {})), QByteArray("IMG"));
}

// The answer has a tag, as a cacheable image would, but the second fetch still goes out without
// if-none-match. The same holds after a failed fetch.
TEST_F(ImageCacheTest, DocumentsAreNeverCached) {
    server.setDefault("/docs/1", image("PDF", "\"d1\""));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(run(api.supportDocument(QStringLiteral("t1"), QStringLiteral("d1"), QStringLiteral("/docs/1"))),
                  QByteArray("PDF"));
        EXPECT_EQ(last().header("accept"), "*/*");
        EXPECT_FALSE(last().headers.contains("if-none-match"));
    }
    server.enqueue("/docs/1", ScriptedResponse::json(500, "{}"));
    EXPECT_TRUE(failureOf(api.supportDocument(QStringLiteral("t1"), QStringLiteral("d1"), QStringLiteral("/docs/1"))));
    run(api.supportDocument(QStringLiteral("t1"), QStringLiteral("d1"), QStringLiteral("/docs/1")));
    EXPECT_FALSE(last().headers.contains("if-none-match"));
}

TEST(ImageType, IsReadFromTheFirstBytes) {
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> type;
    };
    // The signature is 8 bytes long and isn't enough alone; with four more bytes it is recognised.
    // JPEG likewise needs a fourth byte after its three-byte marker, while "BM" is accepted with
    // just two.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8);
    // Explicit lengths keep bytes after an embedded zero, which would otherwise end the string.
    // The literals before "ftyp" are split because f is a hex digit and would be read as part of
    // \x1c. RIFF and ftyp only name a container, so the type depends on what follows: WEBP but not
    // WAVE, avif and mif1 but not isom.
    const Case cases[] = {
        {"png signature alone", png, std::nullopt},
        {"png", png + "IHDR", QStringLiteral("image/png")},
        {"jpeg", QByteArray("\xFF\xD8\xFF\xE0", 4), QStringLiteral("image/jpeg")},
        {"jpeg marker alone", QByteArray("\xFF\xD8\xFF", 3), std::nullopt},
        {"gif", "GIF89a..", QStringLiteral("image/gif")},
        {"webp", "RIFF\x01\x02\x03\x04WEBP", QStringLiteral("image/webp")},
        {"riff wave", "RIFF\x01\x02\x03\x04WAVE", std::nullopt},
        {"bmp", "BM", QStringLiteral("image/bmp")},
        {"tiff big-endian", QByteArray("MM\0*", 4), QStringLiteral("image/tiff")},
        {"avif", QByteArray("\0\0\0\x1c" "ftypavif", 12), QStringLiteral("image/avif")},
        {"heic", QByteArray("\0\0\0\x18" "ftypmif1", 12), QStringLiteral("image/heic")},
        {"mp4", QByteArray("\0\0\0\x18" "ftypisom", 12), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imageTypeOf(c.bytes), c.type);
    }
}

}  // namespace
}  // namespace test
