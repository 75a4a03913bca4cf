/*
 * Exercises the stream's socket and its pre-warming against local fake servers, with a test clock
 * for the ages and time limits of pre-warming. The first tests follow a single socket: events wait
 * for listen(), then come out in order up to done, and failures surface as AppSocketError. The
 * SocketPrewarm tests send a plain request to a host, look up what it left in the shared
 * SocketWarmer, and check whether a connect to the same host and port then reports itself warm. A
 * pre-warm that failed, grew stale or takes too long leaves the connect working, only not warm.
 */
#include "fake_gateway.h"
#include "gateway_host.h"
#include "loopback_tls.h"
#include "task_outcome.h"

#include "platform/host.h"
#include "stream/app_socket.h"
#include "stream/socket_warmer.h"
#include "support/run_task.h"
#include "support/scripted_server.h"
#include "support/test_clock.h"

#include <QTcpServer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace stream_test;

namespace {

QString describe(std::exception_ptr error) {
    try {
        // Rethrowing is the way to read the message behind an exception_ptr. An exception not
        // derived from std::exception passes through to the caller.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Events of a socket, one line each.
struct SocketLog {
    // The lambdas capture this, so a log has to stay at the address where it was built. It must
    // also be attached before listen(), or the held events could go out with nobody recording
    // them.
    explicit SocketLog(AppSocket& socket) {
        QObject::connect(&socket, &AppSocket::textReceived, [this](const QString& text) { lines.append("text " + text); });
        QObject::connect(&socket, &AppSocket::binaryReceived,
                         [this](const QByteArray& data) { lines.append(QStringLiteral("binary %1").arg(data.size())); });
        // The error's number and text are left out, so expected lists don't depend on the
        // platform's wording.
        QObject::connect(&socket, &AppSocket::failed, [this](int, const QString&) { lines.append("failed"); });
        QObject::connect(&socket, &AppSocket::done, [this] { lines.append("done"); });
    }
    QStringList lines;
};

TEST(AppSocketEvents, WhatArrivesBeforeListenIsHeldAndDeliveredInOrder) {
    FakeGateway gateway;
    std::unique_ptr<AppSocket> socket = test::run(AppSocket::connect(gateway.url() + "/v1/connect?ticket=t"));
    ASSERT_TRUE(gateway.waitForPeers(1));
    EXPECT_FALSE(socket->warm());
    gateway.sendRaw(QStringLiteral("first"));
    gateway.sendBinary("abc");
    gateway.sendRaw(QStringLiteral("second"));
    gateway.close(4001, QStringLiteral("bye"));
    // Waiting for the close code makes sure that all three messages and the close frame have
    // arrived before anyone listens. It also shows that the code can be read before done is
    // delivered.
    ASSERT_TRUE(test::waitUntil([&] { return socket->closeCode().has_value(); }));
    test::drainEvents();

    SocketLog log(*socket);
    socket->listen();
    EXPECT_TRUE(log.lines.isEmpty());   // never from inside listen()
    ASSERT_TRUE(test::waitUntil([&] { return log.lines.size() >= 4; }));
    EXPECT_EQ(log.lines, (QStringList{"text first", "binary 3", "text second", "done"}));
    EXPECT_EQ(socket->closeCode(), 4001);
    EXPECT_EQ(socket->closeReason(), QStringLiteral("bye"));
}

TEST(AppSocketEvents, CloseCodeAndReasonExistOnlyWhenACloseFrameCame) {
    FakeGateway gateway;
    struct Case { const char* name; int code; const char* reason; };
    // Code 0 stands for dropping the connection without a close frame. An empty reason and a
    // missing one are different results: the first gives an optional holding an empty string, the
    // second gives nullopt.
    const Case cases[] = {{"a close frame", 4000, "keepalive"}, {"an empty reason", 1000, ""}, {"no frame", 0, nullptr}};
    int peer = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AppSocket> socket = test::run(AppSocket::connect(gateway.url()));
        // One gateway serves all cases and keeps its earlier peers, so each case waits for one
        // more peer and addresses its own by index.
        ASSERT_TRUE(gateway.waitForPeers(peer + 1));
        SocketLog log(*socket);
        socket->listen();
        EXPECT_EQ(socket->closeCode(), std::nullopt);
        if (c.code) gateway.close(c.code, QString::fromUtf8(c.reason), peer);
        else gateway.abort(peer);
        ASSERT_TRUE(test::waitUntil([&] { return log.lines.contains("done"); }));
        EXPECT_EQ(log.lines, QStringList{"done"});   // the peer closing is no failure
        EXPECT_EQ(socket->closeCode(), c.code ? std::optional<int>(c.code) : std::nullopt);
        EXPECT_EQ(socket->closeReason(), c.reason ? std::optional<QString>(QString::fromUtf8(c.reason)) : std::nullopt);
        ++peer;
    }
}

TEST(AppSocketEvents, CloseSendsTheCodeAndAReasonThatFitsAFrame) {
    FakeGateway gateway;
    std::unique_ptr<AppSocket> socket = test::run(AppSocket::connect(gateway.url()));
    ASSERT_TRUE(gateway.waitForPeers(1));
    // Sent right before the close, so the check of the gateway's types below also proves that
    // closing doesn't discard a message already added.
    socket->add(QStringLiteral(R"({"type":"hello"})"));
    // 200 two-byte letters: the frame holds 61 of them (122 bytes).
    test::run(socket->close(4003, QString(200, QChar(0x00e9))));
    ASSERT_TRUE(gateway.waitClosed());
    EXPECT_EQ(gateway.types(), QStringList{"hello"});
    EXPECT_EQ(gateway.peer().closeCode, 4003);
    // A control frame carries at most 125 bytes and the close code takes 2, which leaves 123 for
    // the reason. 61 letters take 122 bytes; a 62nd would need 124, and half a letter would be
    // invalid UTF-8.
    EXPECT_EQ(gateway.peer().closeReason, QString(61, QChar(0x00e9)));
    EXPECT_EQ(socket->closeCode(), std::nullopt);   // our own close is no close frame of the peer
    test::run(socket->close());                     // already closed: at once
}

TEST(AppSocketConnect, FailuresNeverQuoteTheAddress) {
    // Listening on port 0 lets the system pick a free port; closing the server again leaves an
    // address that refuses connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    test::ScriptedServer http;   // answers the upgrade with 404

    const QString ticket = QStringLiteral("tk_secret_4f9a");
    // A socketError of -2 means that the case doesn't check the number; any other value, -1
    // included, must match exactly.
    struct Case { const char* name; QString url; int socketError; };
    const Case cases[] = {
        {"a malformed address", QStringLiteral("ws://[::1/v1/connect?ticket=") + ticket, -1},
        {"no host", QStringLiteral("ws:///v1/connect?ticket=") + ticket, -1},
        {"nobody listening", QStringLiteral("ws://127.0.0.1:%1/v1/connect?ticket=%2").arg(deadPort).arg(ticket),
         QAbstractSocket::ConnectionRefusedError},
        {"the upgrade refused", QStringLiteral("ws://127.0.0.1:%1/v1/connect?ticket=%2").arg(http.port()).arg(ticket), -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // start() keeps the exception in the outcome instead of throwing it here, so the loop can
        // check its type and message for each case.
        auto outcome = start(AppSocket::connect(c.url));
        ASSERT_TRUE(test::waitUntil([&] { return outcome->done; }));
        ASSERT_TRUE(outcome->error);
        try {
            std::rethrow_exception(outcome->error);
        } catch (const AppSocketError& error) {
            if (c.socketError != -2) {
                EXPECT_EQ(error.socketError(), c.socketError);
            }
            // The ticket is part of every address above, so finding it in the message would mean
            // that the address was quoted.
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains(ticket)) << error.what();
        } catch (...) {
            ADD_FAILURE() << "not an AppSocketError: " << describe(std::current_exception()).toStdString();
        }
    }
}

// Pre-warming is off until the program's start-up turns it on; these tests turn it on for their
// length and start their clock far from every earlier test's, so no earlier entry is fresh.
class SocketPrewarm : public testing::Test {
protected:
    SocketPrewarm() {
        // Static, because the warmer is shared by the whole process and its entries outlive a
        // fixture. The third fixture starts three days past the time a new TestClock shows, far
        // beyond the 15 s an entry stays warm.
        static int runs = 0;
        clock.setNow(clock.now().addDays(++runs));
        SocketWarmer::shared().setEnabled(true);
    }
    ~SocketPrewarm() override { SocketWarmer::shared().setEnabled(false); }

    // The warm session a connect to `url` would use, once the pre-warm has settled.
    std::optional<QByteArray> settledWarmth(const QString& url) {
        auto lookup = start(SocketWarmer::shared().warmSession(QUrl(url)));
        EXPECT_TRUE(test::waitUntil([&] { return lookup->done; }));
        // There are two layers of optional: the outer one is empty if the lookup gave no value,
        // the inner one if there is no warm entry. Both become nullopt here. An empty QByteArray
        // is something else: warm, but with no TLS session.
        return lookup->value.value_or(std::nullopt);
    }

    TestClock clock;
};

// The scheme matters only through its default port. With port 9000 written out, ws and wss share a
// key; without a port they become 80 and 443 and differ. Path, query and the case of the host name
// play no part.
TEST_F(SocketPrewarm, KeysAreHostAndPortWithTheSchemesDefault) {
    struct Case { const char* a; const char* b; bool same; };
    const Case cases[] = {
        {"wss://gw.orvane.example/v1", "wss://gw.orvane.example:443/v1/connect?ticket=x", true},
        {"wss://gw.orvane.example", "https://gw.orvane.example", true},
        {"ws://gw.orvane.example", "http://gw.orvane.example:80", true},
        {"ws://GW.orvane.example:9000", "wss://gw.orvane.example:9000", true},
        {"ws://gw.orvane.example", "wss://gw.orvane.example", false},
        {"wss://gw.orvane.example:8443", "wss://gw.orvane.example", false},
        {"wss://gw1.orvane.example", "wss://gw2.orvane.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(SocketWarmer::key(QUrl(QString::fromUtf8(c.a))) == SocketWarmer::key(QUrl(QString::fromUtf8(c.b))), c.same);
    }
    EXPECT_EQ(SocketWarmer::key(QUrl(QStringLiteral("wss://gw.orvane.example/v1"))), QStringLiteral("gw.orvane.example:443"));
}

TEST_F(SocketPrewarm, AGetOfTheHostCountsWhateverItsStatus) {
    GatewayHost host;   // 404 for plain requests
    // The pre-warm takes a ws address but asks for its path with an ordinary GET, and the fake
    // host's 404 is enough: what counts is that the host answered.
    AppSocket::prewarm(host.url() + "/gw/ph-1");
    ASSERT_TRUE(test::waitUntil([&] { return host.plainRequests.size() == 1; }));
    EXPECT_EQ(host.plainRequests[0], "GET /gw/ph-1 HTTP/1.1");

    // Plain ws has no TLS session to carry: warm, with an empty one.
    const QString url = host.url() + "/v1/connect?ticket=t";
    EXPECT_EQ(settledWarmth(url), QByteArray());
    std::unique_ptr<AppSocket> socket = test::run(AppSocket::connect(url));
    EXPECT_TRUE(socket->warm());
    EXPECT_TRUE(test::waitUntil([&] { return host.upgrades() == 1; }));

    // Warm until 15 s after it started, then stale at once.
    clock.advance(14999ms);
    EXPECT_EQ(settledWarmth(url), QByteArray());
    clock.advance(1ms);
    // Started directly rather than through settledWarmth(), which would wait: a stale entry has to
    // be answered at once, without a turn of the event loop.
    auto stale = start(SocketWarmer::shared().warmSession(QUrl(url)));
    ASSERT_TRUE(stale->done);
    // The outer optional is set and the inner one empty: the lookup finished and found nothing
    // warm.
    EXPECT_EQ(stale->value, std::make_optional(std::optional<QByteArray>()));
    EXPECT_FALSE(test::run(AppSocket::connect(url))->warm());
}

TEST_F(SocketPrewarm, ABadRequestAnswerStillCountsAsWarm) {
    GatewayHost host;
    host.plain = GatewayHost::Plain::badRequest;
    AppSocket::prewarm(host.url());
    ASSERT_TRUE(test::waitUntil([&] { return host.plainRequests.size() == 1; }));
    EXPECT_EQ(settledWarmth(host.url() + "/v1/connect?ticket=t"), QByteArray());
}

TEST_F(SocketPrewarm, AConnectWaitsAtMostTwoSecondsForARunningPrewarm) {
    GatewayHost host;
    // The host takes the request but doesn't answer, so the pre-warm is still running when the
    // connect starts.
    host.plain = GatewayHost::Plain::hold;
    AppSocket::prewarm(host.url());
    ASSERT_TRUE(test::waitUntil([&] { return host.plainRequests.size() == 1; }));

    auto connecting = start(AppSocket::connect(host.url() + "/v1/connect?ticket=t"));
    test::drainEvents();
    EXPECT_FALSE(connecting->done);
    // The connect holds back its upgrade request while it waits, rather than racing the pre-warm.
    EXPECT_EQ(host.upgrades(), 0);
    clock.advance(1999ms);
    EXPECT_FALSE(connecting->done);
    // 1999 + 1 ms reaches the two-second limit. The connect then goes ahead without the pre-warm,
    // so it succeeds but isn't warm.
    clock.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return connecting->done; }));
    ASSERT_TRUE(connecting->value && *connecting->value);
    EXPECT_FALSE((*connecting->value)->warm());

    // The pre-warm itself gives up a step limit after its request went out; a connect then
    // takes the default path without waiting. The client learns that the request went out
    // from a signal of Qt's network thread, which under load may arrive only while the connect
    // above waits: a whole step limit from here lies past its end wherever it arrived.
    clock.advance(SocketWarmer::stepLimit);
    auto after = start(SocketWarmer::shared().warmSession(QUrl(host.url())));
    ASSERT_TRUE(test::waitUntil([&] { return after->done; }));
    EXPECT_EQ(after->value, std::make_optional(std::optional<QByteArray>()));
    host.release();
}

TEST_F(SocketPrewarm, AFailedPrewarmLeavesTheDefaultPath) {
    GatewayHost host;
    host.plain = GatewayHost::Plain::drop;
    AppSocket::prewarm(host.url());
    EXPECT_EQ(settledWarmth(host.url()), std::nullopt);
    // Shows that a request did go out, so the missing warmth comes from the dropped connection and
    // not from a pre-warm that never ran.
    EXPECT_FALSE(host.plainRequests.isEmpty());
    EXPECT_FALSE(test::run(AppSocket::connect(host.url()))->warm());

    // A newer pre-warm of the same host replaces the entry.
    host.plain = GatewayHost::Plain::notFound;
    // The clock hasn't moved since the failure, so a recent failed entry doesn't keep a new
    // pre-warm from running.
    AppSocket::prewarm(host.url());
    EXPECT_EQ(settledWarmth(host.url()), QByteArray());
    EXPECT_TRUE(test::run(AppSocket::connect(host.url()))->warm());
}

TEST_F(SocketPrewarm, TurnedOffItSendsNothing) {
    GatewayHost host;
    SocketWarmer::shared().setEnabled(false);
    AppSocket::prewarm(host.url());
    EXPECT_EQ(settledWarmth(host.url()), std::nullopt);
    EXPECT_FALSE(test::run(AppSocket::connect(host.url()))->warm());
    // Checked last, after the lookup and the connect, so that neither of them may send a plain
    // request either.
    EXPECT_TRUE(host.plainRequests.isEmpty());
}

TEST_F(SocketPrewarm, OverTlsTheSessionTicketIsCarriedToTheSocket) {
    // Declared before the host, so the certificate stays trusted for both connections, the
    // pre-warm's and the socket's, and until the host is gone.
    TrustLoopbackCertificate trust;
    GatewayHost host(true);
    const QString url = host.url() + QStringLiteral("/v1/connect?ticket=t");
    AppSocket::prewarm(host.url());
    const std::optional<QByteArray> session = settledWarmth(url);
    // Without this stop a failed pre-warm would make the next line dereference an empty optional.
    ASSERT_TRUE(session.has_value());
    EXPECT_FALSE(session->isEmpty());   // read after the body, when TLS 1.3 has sent it

    std::unique_ptr<AppSocket> socket = test::run(AppSocket::connect(url));
    EXPECT_TRUE(socket->warm());
    EXPECT_TRUE(test::waitUntil([&] { return host.upgrades() == 1; }));
}

}  // namespace
