#include "pipeline_fixture.h"
#include "stalled_listener.h"

#include "api/api_transport.h"

#include "support/log_capture.h"
#include "support/test_clock.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace std::chrono_literals;
using test::PipelineTest;
using test::ScriptedResponse;

namespace {

// A call running in the background, so that the test can move the clock meanwhile.
struct Pending {
    bool done = false;
    std::optional<QJsonObject> answer;
    std::optional<ApiException> error;
};

QCoro::Task<> track(QCoro::Task<QJsonObject> call, Pending& pending) {
    try {
        pending.answer = co_await std::move(call);
    } catch (const ApiException& error) {
        pending.error = error;
    }
    pending.done = true;
}

}  // namespace

TEST_F(PipelineTest, GivesUpWhenNoConnectionIsMadeWithinTenSeconds) {
    TestClock clock;
    test::StalledListener stalled;
    pointAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(stalled.port())));
    test::LogCapture log;
    Pending pending;

    auto call = track(api.request("GET", QStringLiteral("/v1/account")), pending);
    test::drainEvents();
    clock.advance(9900ms);
    test::drainEvents();
    EXPECT_FALSE(pending.done);
    clock.advance(100ms);

    ASSERT_TRUE(test::waitUntil([&] { return pending.done; }));
    ASSERT_TRUE(pending.error);
    EXPECT_EQ(pending.error->code(), QStringLiteral("network"));
    EXPECT_TRUE(log.contains(QStringLiteral("api: GET /v1/account could not be sent: no connection within 10 s")));
}

TEST_F(PipelineTest, ASlowAnswerOnceTheRequestIsSentHasNoTimeLimit) {
    TestClock clock;
    server.hold("/v1/devices/p1");
    server.setDefault("/v1/devices/p1", ScriptedResponse::json(200, R"({"state":"starting"})"));
    Pending pending;

    auto call = track(api.request("GET", QStringLiteral("/v1/devices/p1")), pending);
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    // The network thread reports the request sent a little after the server has it.
    ASSERT_TRUE(test::waitUntil([&] { return clock.activeTimers() == 0; }));
    clock.advance(10min);
    test::drainEvents();
    EXPECT_FALSE(pending.done);
    server.release("/v1/devices/p1");

    ASSERT_TRUE(test::waitUntil([&] { return pending.done; }));
    ASSERT_TRUE(pending.answer);
    EXPECT_EQ(pending.answer->value(QStringLiteral("state")).toString(), QStringLiteral("starting"));
}

// Qt sends at most six requests to one host at a time; a request waiting its turn behind slow
// answers has not failed to connect.
TEST_F(PipelineTest, ARequestWaitingBehindSlowAnswersIsNotCutOffAsUnconnected) {
    TestClock clock;
    constexpr int slowCalls = 6;
    std::vector<Pending> slow(slowCalls);
    std::vector<QCoro::Task<>> calls;
    for (int i = 0; i < slowCalls; ++i) {
        const QString path = QStringLiteral("/v1/devices/p%1").arg(i);
        server.hold(path.toUtf8());
        server.setDefault(path.toUtf8(), ScriptedResponse::json(200, R"({"state":"running"})"));
        calls.push_back(track(api.request("GET", path), slow[i]));
    }
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == slowCalls; }));
    Pending waiting;
    server.setDefault("/v1/account", ScriptedResponse::json(200, R"({"id":"u1"})"));
    auto call = track(api.request("GET", QStringLiteral("/v1/account")), waiting);
    test::drainEvents();
    clock.advance(11s);
    test::drainEvents();
    EXPECT_FALSE(waiting.done);

    for (int i = 0; i < slowCalls; ++i) server.release(QStringLiteral("/v1/devices/p%1").arg(i).toUtf8());
    ASSERT_TRUE(test::waitUntil([&] { return waiting.done; }));
    EXPECT_FALSE(waiting.error) << waiting.error->message().toStdString();
    ASSERT_TRUE(waiting.answer);
    EXPECT_EQ(waiting.answer->value(QStringLiteral("id")).toString(), QStringLiteral("u1"));
}

TEST_F(PipelineTest, ARequestWaitingItsTurnIsGivenItsConnectLimitWhenItsTurnComes) {
    TestClock clock;
    test::StalledListener stalled;
    pointAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(stalled.port())));
    std::vector<Pending> pending(7);
    std::vector<QCoro::Task<>> calls;
    for (Pending& p : pending) calls.push_back(track(api.request("GET", QStringLiteral("/v1/account")), p));
    test::drainEvents();

    clock.advance(10s);
    ASSERT_TRUE(test::waitUntil([&] { return std::all_of(pending.begin(), pending.end() - 1, [](const Pending& p) { return p.done; }); }));
    test::drainEvents();
    EXPECT_FALSE(pending.back().done);

    clock.advance(10s);
    ASSERT_TRUE(test::waitUntil([&] { return pending.back().done; }));
    ASSERT_TRUE(pending.back().error);
    EXPECT_EQ(pending.back().error->code(), QStringLiteral("network"));
}

TEST_F(PipelineTest, ACallOutlivingItsClientFailsAsNetwork) {
    auto client = std::make_unique<test::PipelineApi>();
    server.hold("/v1/account");
    test::LogCapture log;
    Pending pending;

    auto call = track(client->request("GET", QStringLiteral("/v1/account")), pending);
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    client.reset();

    ASSERT_TRUE(test::waitUntil([&] { return pending.done; }));
    ASSERT_TRUE(pending.error);
    EXPECT_EQ(pending.error->code(), QStringLiteral("network"));
    EXPECT_TRUE(log.contains(QStringLiteral("api: GET /v1/account could not be sent: the client was closed")));
    server.release("/v1/account");
    test::drainEvents();
}

namespace {

// Answers every request with a head and the start of a 100-byte body, then sends nothing more
// and keeps the connection open.
class StallingServer : public QObject {
public:
    StallingServer() {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\ncontent-length: 100\r\n\r\n{\"a\":");
                });
            }
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/devices").arg(server_.serverPort())); }

private:
    QTcpServer server_;
};

struct Reading {
    QByteArray bytes;
    bool done = false;
    QString error;
};

QCoro::Task<> readBody(ApiResponse& response, Reading& reading) {
    try {
        while (auto chunk = co_await response.nextChunk()) reading.bytes += *chunk;
    } catch (const TransportError& error) {
        reading.error = QString::fromUtf8(error.what());
    }
    reading.done = true;
}

QString sendFailure(ApiRequest& request) {
    try {
        test::run(request.close());
    } catch (const TransportError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Runs `action` once, just before the first queued call to the application object is delivered:
// the transport's coroutine is woken that way, so its reply's head is in and it has not resumed.
class BeforeResuming : public QObject {
public:
    explicit BeforeResuming(std::function<void()> action) : action_(std::move(action)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BeforeResuming() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* target, QEvent* event) override {
        if (action_ && target == QCoreApplication::instance() && event->type() == QEvent::MetaCall) {
            std::exchange(action_, nullptr)();
        }
        return false;
    }

private:
    std::function<void()> action_;
};

}  // namespace

TEST(IoTransport, EndingTheRequestOrTheClientFailsAReaderWaitingForTheBody) {
    for (const bool wholeClient : {false, true}) {
        SCOPED_TRACE(wholeClient ? "transport closed" : "request aborted");
        StallingServer stalling;
        auto transport = createTransport();
        auto request = test::run(transport->open("GET", stalling.url()));
        auto response = test::run(request->close());
        ASSERT_EQ(response->statusCode(), 200);
        Reading reading;
        auto reader = readBody(*response, reading);
        ASSERT_TRUE(test::waitUntil([&] { return !reading.bytes.isEmpty(); }));
        test::drainEvents();
        EXPECT_FALSE(reading.done);

        if (wholeClient) transport->close();
        else request->abort();

        ASSERT_TRUE(test::waitUntil([&] { return reading.done; }));
        EXPECT_EQ(reading.error, wholeClient ? "the client was closed" : "the request was aborted");
    }
}

TEST(IoTransport, ARequestOpenedBeforeTheClientClosedIsNeverSent) {
    test::ScriptedServer server;
    server.setDefault("/v1/account", ScriptedResponse::json(200, "{}"));
    auto transport = createTransport();
    auto request = test::run(transport->open("GET", server.url().resolved(QUrl(QStringLiteral("/v1/account")))));

    transport->close();

    EXPECT_EQ(sendFailure(*request), "the client was closed");
    test::drainEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(IoTransport, NoRedirectHopIsSentOnceTheClientIsClosed) {
    test::ScriptedServer server;
    ScriptedResponse hop;
    hop.status = 302;
    hop.headers.emplaceBack("location", "/landing");
    server.setDefault("/hop", hop);
    server.setDefault("/landing", ScriptedResponse::json(200, "{}"));
    auto transport = createTransport();
    auto request = test::run(transport->open("GET", server.url().resolved(QUrl(QStringLiteral("/hop")))));
    const BeforeResuming closing([&] { transport->close(); });

    EXPECT_EQ(sendFailure(*request), "the client was closed");
    test::drainEvents();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().constFirst().path(), "/hop");
}

TEST(IoTransport, ARepeatedHeaderReadsAsQtsJoinedValue) {
    test::ScriptedServer server;
    auto answer = ScriptedResponse::json(200, R"({"a":1})");
    answer.headers.emplaceBack("x-note", "first");
    answer.headers.emplaceBack("x-note", "second");
    server.setDefault("/v1/account", answer);
    auto transport = createTransport();
    auto request = test::run(transport->open("GET", server.url().resolved(QUrl(QStringLiteral("/v1/account")))));
    auto response = test::run(request->close());

    EXPECT_EQ(response->header("X-Note"), QByteArray("first, second"));
    EXPECT_EQ(response->header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(response->header("x-absent"), std::nullopt);
    Reading reading;
    test::run(readBody(*response, reading));
    EXPECT_EQ(reading.bytes, R"({"a":1})");
}
