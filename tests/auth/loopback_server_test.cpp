/*
 * Drives the loopback HTTP server through real local sockets. The fixture starts it, records each
 * target and connection handed over by its signal, and answers at once unless a test switches that
 * off to decide the moment itself. Server and clients share one thread, so nothing moves between a
 * write and a check unless waitUntil or drainEvents runs the event loop.
 */
#include "auth/loopback_server.h"

#include "support/browser_player.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A raw client of the server: what it sent, and everything it got until the server closed.
struct RawClient {
    // The handlers are connected before the socket is, so no byte and no early close can be
    // missed. They capture `this`, which ties the client to its place in memory. A constructor
    // can't use ASSERT_TRUE, which returns, hence EXPECT_TRUE.
    explicit RawClient(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(test::waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }
    // An empty result means the server closed the connection without answering.
    QByteArray waitForClose() {
        EXPECT_TRUE(test::waitUntil([this] { return closed; }));
        return received;
    }

    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
};

class LoopbackServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        // A fatal failure in SetUp keeps the test body from running, so no test meets a server
        // that has no port.
        ASSERT_TRUE(server.listen(error)) << error.toStdString();
        QObject::connect(&server, &LoopbackServer::requested, &server, [this](QTcpSocket* socket, const QByteArray& target) {
            targets.append(target);
            handed.append(socket);
            // Echoing the target as the body lets a client check that its answer belongs to its
            // own request.
            if (answerAtOnce) LoopbackServer::reply(socket, 200, {{"x-seen", "yes"}}, "text/plain", target);
        });
    }

    LoopbackServer server;
    QList<QByteArray> targets;
    // A QPointer turns null when its socket is deleted, which shows whether the server still keeps
    // the connection.
    QList<QPointer<QTcpSocket>> handed;   // the connections whose head was read
    bool answerAtOnce = true;
};

TEST_F(LoopbackServerTest, AnswersEachHeadOnItsOwnConnection) {
    RawClient idle(server.port());   // never sends a byte
    RawClient client(server.port());
    // The head stops short of its blank line, so nothing may be handed over yet; the second write
    // completes it.
    client.socket.write("GET /?code=4%2F0A&state=s HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    test::drainEvents();
    EXPECT_TRUE(targets.isEmpty());
    client.socket.write("Accept: text/html\r\n\r\n");
    const QByteArray answer = client.waitForClose();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("x-seen: yes\r\n"));
    // The target is passed on as it was sent, with %2F still escaped.
    EXPECT_TRUE(answer.endsWith("\r\n\r\n/?code=4%2F0A&state=s"));
    EXPECT_EQ(targets, QList<QByteArray>{"/?code=4%2F0A&state=s"});
    EXPECT_FALSE(idle.closed);
}

TEST_F(LoopbackServerTest, TakesGetHeadsAndRefusesTheRest) {
    struct Case {
        const char* name;
        QByteArray request;
        const char* status;
    };
    // The last head never ends. Its filler alone is headLimit bytes and the request line comes on
    // top, so the server has to refuse it without waiting for a blank line.
    const Case cases[] = {
        {"request line alone", "GET /alone HTTP/1.0\r\n\r\n", "HTTP/1.1 200 "},
        {"post", "POST / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 "},
        {"no version", "GET /\r\n\r\n", "HTTP/1.1 400 "},
        {"endless head", "GET / HTTP/1.1\r\nX: " + QByteArray(LoopbackServer::headLimit, 'a'), "HTTP/1.1 431 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(server.port());
        client.socket.write(c.request);
        EXPECT_TRUE(client.waitForClose().startsWith(c.status));
    }
    // The refusals came from the server itself; only the accepted target reached the signal.
    EXPECT_EQ(targets, QList<QByteArray>{"/alone"});
}

TEST_F(LoopbackServerTest, ClosingDropsWaitingConnectionsButNotAnAnswerUnderWay) {
    answerAtOnce = false;
    RawClient idle(server.port());
    RawClient waiting(server.port());
    waiting.socket.write("GET /favicon.ico HTTP/1.1\r\n\r\n");
    RawClient answered(server.port());
    answered.socket.write("GET / HTTP/1.1\r\n\r\n");
    // The server's end of `answered`.
    const auto serverEnd = [&]() -> QTcpSocket* {
        // The order in which the two heads are read isn't fixed, so the connection is found by
        // port: the server's peer port is the client's local port.
        for (const QPointer<QTcpSocket>& socket : handed)
            if (socket && socket->peerPort() == answered.socket.localPort()) return socket;
        return nullptr;
    };
    // Both heads must be read before the close, so that one connection has an answer under way and
    // the other is still waiting for one.
    ASSERT_TRUE(test::waitUntil([&] { return handed.size() == 2 && serverEnd(); }));
    LoopbackServer::reply(serverEnd(), 200, {}, "text/plain", "still delivered");
    const quint16 port = server.port();
    // No event loop runs between the reply and this call, so the answer may still sit in the
    // socket's buffer. Closing has to let it drain while it drops the other two.
    server.close();

    EXPECT_TRUE(answered.waitForClose().endsWith("still delivered"));
    EXPECT_TRUE(idle.waitForClose().isEmpty());
    EXPECT_TRUE(waiting.waitForClose().isEmpty());
    EXPECT_TRUE(test::BrowserPlayer::refused(port));
}

TEST_F(LoopbackServerTest, AnAnswerTheBrowserStopsReadingIsCutOffAfterItsLimit) {
    TestClock clock;
    answerAtOnce = false;
    QTcpSocket reader;
    reader.setReadBufferSize(1);   // takes a byte and reads no more, as a stalled tab would
    reader.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(test::waitUntil([&] { return reader.state() == QAbstractSocket::ConnectedState; }));
    reader.write("GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return handed.size() == 1 && handed[0]; }));
    const QPointer<QTcpSocket> serverEnd = handed[0];
    // Far more than the system buffers of both ends hold.
    LoopbackServer::reply(serverEnd, 200, {}, "application/octet-stream", QByteArray(64 * 1024 * 1024, 'x'));
    test::drainEvents();
    // Fatal, because the next line uses the pointer. The bytes left over show that the answer is
    // stuck and not merely slow to be noticed.
    ASSERT_TRUE(serverEnd);
    EXPECT_GT(serverEnd->bytesToWrite(), 0);

    clock.advance(LoopbackServer::answerLimit);
    // The reader never closes its end, so a null pointer here means the server gave the connection
    // up by itself.
    EXPECT_TRUE(test::waitUntil([&] { return serverEnd.isNull(); }));
}

}  // namespace
