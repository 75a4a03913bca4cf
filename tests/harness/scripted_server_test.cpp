#include "support/run_task.h"
#include "support/scripted_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>
#include <gtest/gtest.h>

#include <brotli/decode.h>

namespace {

struct Fetched {
    int status = 0;
    QByteArray body;
    QByteArray encoding;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

QCoro::Task<Fetched> fetch(QNetworkAccessManager& manager, QUrl url) {
    QNetworkRequest request(url);
    request.setRawHeader("accept-encoding", "br");   // set by hand, so Qt leaves the body alone
    std::unique_ptr<QNetworkReply> reply(co_await manager.get(request));
    co_return Fetched{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                      reply->rawHeader("content-encoding"), reply->error()};
}

}  // namespace

TEST(ScriptedServer, AnswersInOrderAndRecordsRequests) {
    test::ScriptedServer server;
    QNetworkAccessManager manager;
    server.enqueue("/v1/a", test::ScriptedResponse::json(200, R"({"n":1})"));
    server.enqueue("/v1/a", test::ScriptedResponse::json(500, R"({"n":2})"));

    const auto first = test::run(fetch(manager, server.url().resolved(QUrl("/v1/a?x=%2B"))));
    const auto second = test::run(fetch(manager, server.url().resolved(QUrl("/v1/a"))));
    const auto third = test::run(fetch(manager, server.url().resolved(QUrl("/v1/a"))));

    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, R"({"n":1})");
    EXPECT_EQ(second.status, 500);
    EXPECT_EQ(third.status, 404);
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[0].target, "/v1/a?x=%2B");
    EXPECT_EQ(server.requests()[0].header("Accept-Encoding"), "br");
}

TEST(ScriptedServer, EncodesBodiesAndDropsConnections) {
    test::ScriptedServer server;
    QNetworkAccessManager manager;
    test::ScriptedResponse compressed;
    compressed.body = "hello hello hello";
    compressed.encoding = test::ScriptedResponse::Encoding::brotli;
    server.enqueue("/br", compressed);
    test::ScriptedResponse dropped;
    dropped.fault = test::ScriptedResponse::Fault::drop;
    server.setDefault("/drop", dropped);   // Qt retries a GET once on a fresh connection

    const auto br = test::run(fetch(manager, server.url().resolved(QUrl("/br"))));
    ASSERT_EQ(br.encoding, "br");
    size_t size = 64;
    QByteArray plain(64, '\0');
    ASSERT_EQ(BrotliDecoderDecompress(static_cast<size_t>(br.body.size()), reinterpret_cast<const uint8_t*>(br.body.data()),
                                      &size, reinterpret_cast<uint8_t*>(plain.data())),
              BROTLI_DECODER_RESULT_SUCCESS);
    EXPECT_EQ(plain.left(static_cast<qsizetype>(size)), "hello hello hello");

    const auto drop = test::run(fetch(manager, server.url().resolved(QUrl("/drop"))));
    EXPECT_NE(drop.error, QNetworkReply::NoError);
    EXPECT_EQ(drop.status, 0);
}

TEST(ScriptedServer, DelayedAnswersKeepTheirOrderAndShortBodiesFail) {
    test::ScriptedServer server;
    QNetworkAccessManager manager;
    test::ScriptedResponse slow;
    slow.body = "slow";
    slow.delay = std::chrono::milliseconds(20);
    slow.encoding = test::ScriptedResponse::Encoding::gzip;
    server.enqueue("/slow", slow);
    test::ScriptedResponse cut;
    cut.body = QByteArray(1000, 'x');
    cut.fault = test::ScriptedResponse::Fault::shortBody;
    server.setDefault("/cut", cut);

    const auto gz = test::run(fetch(manager, server.url().resolved(QUrl("/slow"))));
    EXPECT_EQ(gz.encoding, "gzip");
    EXPECT_EQ(gz.body.left(2), QByteArray("\x1f\x8b"));
    const auto shortened = test::run(fetch(manager, server.url().resolved(QUrl("/cut"))));
    EXPECT_NE(shortened.error, QNetworkReply::NoError);
}
