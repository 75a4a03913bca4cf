#include "stream/gateway_end.h"
#include "stream/stream_reconnector.h"

#include "support/qt_printers.h"
#include "support/test_clock.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A random source that always answers one end of the range it is asked for.
ReconnectBackoff lowest() { return ReconnectBackoff([](int low, int) { return low; }); }
ReconnectBackoff highest() { return ReconnectBackoff([](int, int high) { return high; }); }

GatewayEnd closedWith(int code, const char* reason = "") {
    GatewayEnd end;
    end.code = code;
    end.reason = QString::fromUtf8(reason);
    return end;
}

GatewayEnd wentSilent() {
    GatewayEnd end;
    end.silent = true;
    return end;
}

TEST(ReconnectBackoff, WaitsLongerAfterEachAttempt) {
    struct DelayCase {
        int attempts;
        std::chrono::milliseconds low;
        std::chrono::milliseconds high;
    };
    const DelayCase cases[] = {
        {-1, 0ms, 0ms}, {0, 0ms, 0ms}, {1, 500ms, 1000ms}, {2, 2000ms, 4000ms},
        {3, 4000ms, 8000ms}, {4, 5000ms, 10000ms}, {7, 5000ms, 10000ms}, {100, 5000ms, 10000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempts);
        EXPECT_EQ(lowest().delayAfter(c.attempts), c.low);
        EXPECT_EQ(highest().delayAfter(c.attempts), c.high);
    }
    EXPECT_EQ(lowest().goingAway(), 250ms);
    EXPECT_EQ(highest().goingAway(), 1000ms);
}

TEST(ReconnectBackoff, TheSharedGeneratorStaysInRange) {
    const ReconnectBackoff backoff;
    for (int i = 0; i < 500; ++i) {
        const auto delay = backoff.delayAfter(3);
        ASSERT_GE(delay, 4000ms);
        ASSERT_LE(delay, 8000ms);
    }
}

TEST(ReconnectBackoff, ASourceOutOfRangeIsHeldToIt) {
    EXPECT_EQ(ReconnectBackoff([](int, int) { return -5; }).delayAfter(1), 500ms);
    EXPECT_EQ(ReconnectBackoff([](int, int) { return 1 << 30; }).goingAway(), 1000ms);
}

class Reconnect : public testing::Test {
protected:
    explicit Reconnect(ReconnectBackoff backoff = lowest())
        : reconnector([this](const QString& reason) { attemptsRun << reason; }, std::move(backoff), clock) {}

    // Fires whatever is pending.
    void fire() { clock.advance(10s); }

    TestClock clock;
    QStringList attemptsRun;
    StreamReconnector reconnector;
};

TEST_F(Reconnect, AnUnbrokenRunOfFailuresBacksOffAndGivesUpAfterEight) {
    EXPECT_FALSE(reconnector.active());
    EXPECT_TRUE(reconnector.dropped(QStringLiteral("gateway closed")));
    clock.advance(0ms);
    EXPECT_EQ(attemptsRun, QStringList{"gateway closed"});
    const int waits[] = {500, 2000, 4000, 5000, 5000, 5000, 5000};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(reconnector.failed(QStringLiteral("ice failed")));
        EXPECT_EQ(reconnector.attempts(), i + 2);
        clock.advance(std::chrono::milliseconds(waits[i] - 1));
        EXPECT_EQ(attemptsRun.size(), i + 1);
        clock.advance(1ms);
        EXPECT_EQ(attemptsRun.size(), i + 2);
    }
    EXPECT_FALSE(reconnector.failed(QStringLiteral("ice failed")));
    EXPECT_EQ(reconnector.attempts(), StreamReconnector::maxAttempts);
    EXPECT_FALSE(reconnector.pending());
    fire();
    EXPECT_EQ(attemptsRun.size(), StreamReconnector::maxAttempts);
    EXPECT_TRUE(reconnector.active());   // the sequence is still the viewer's until a success

    reconnector.succeeded();
    EXPECT_FALSE(reconnector.active());
    EXPECT_TRUE(reconnector.dropped(QStringLiteral("gateway went silent")));
    EXPECT_EQ(reconnector.attempts(), 1);
    clock.advance(0ms);
    EXPECT_EQ(attemptsRun.last(), "gateway went silent");
}

TEST_F(Reconnect, ASecondDropBeforeTheAttemptKeepsTheFirst) {
    reconnector.dropped(QStringLiteral("first"));
    EXPECT_TRUE(reconnector.dropped(QStringLiteral("second"), closedWith(1001)));
    EXPECT_TRUE(reconnector.failed(QStringLiteral("third")));
    EXPECT_EQ(reconnector.attempts(), 1);
    clock.advance(0ms);
    EXPECT_EQ(attemptsRun, QStringList{"first"});
}

TEST_F(Reconnect, AFinalEndOrAFloodEndSchedulesNothing) {
    struct EndCase {
        const char* name;
        GatewayEnd end;
        bool reconnects;
    };
    GatewayEnd inUse;
    inUse.errorCode = QStringLiteral("device_in_use");
    const EndCase cases[] = {
        {"replaced", closedWith(4409), false},
        {"in use", inUse, false},
        {"signed out", closedWith(4401, "control plane refused the ticket"), false},
        {"sending too much", closedWith(1008), false},
        {"normal close", closedWith(1000), true},
        {"going away", closedWith(1001), true},
        {"refused ticket", closedWith(4401, "expired"), true},
        {"silent", wentSilent(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StreamReconnector::mayReconnect(c.end), c.reconnects);
        reconnector.succeeded();
        reconnector.dropped(QStringLiteral("earlier"));   // a pending attempt that a final end cancels
        EXPECT_EQ(reconnector.dropped(QStringLiteral("gateway closed"), c.end), c.reconnects);
        EXPECT_EQ(reconnector.pending(), c.reconnects);
    }
    reconnector.cancel();
    fire();
    EXPECT_EQ(attemptsRun, QStringList());
}

TEST_F(Reconnect, CancelKeepsTheCountAndSuccessClearsIt) {
    reconnector.dropped(QStringLiteral("a"));
    clock.advance(0ms);
    reconnector.failed(QStringLiteral("b"));
    reconnector.cancel();
    fire();
    EXPECT_EQ(attemptsRun, QStringList{"a"});
    EXPECT_EQ(reconnector.attempts(), 2);
    EXPECT_TRUE(reconnector.active());
    reconnector.dropped(QStringLiteral("c"));
    EXPECT_EQ(reconnector.attempts(), 3);
    clock.advance(2000ms - 1ms);   // the backoff goes on from the kept count
    EXPECT_EQ(attemptsRun, QStringList{"a"});
    EXPECT_TRUE(reconnector.pending());
    reconnector.succeeded();
    fire();
    EXPECT_EQ(attemptsRun, QStringList{"a"});
    EXPECT_EQ(reconnector.attempts(), 0);
}

struct GoingAwayCase {
    const char* name;
    int attemptsBefore;
    bool high;
    int expectedMs;
};

TEST(ReconnectGoingAway, TakesTheLongerOfTheGoingAwayWaitAndTheBackoff) {
    const GoingAwayCase cases[] = {
        {"first drop, going away wins", 0, false, 250},
        {"first drop, going away at most", 0, true, 1000},
        {"after one attempt", 1, false, 500},
        {"after one attempt, high", 1, true, 1000},
        {"after three attempts, the backoff wins", 3, false, 4000},
        {"after three attempts, high", 3, true, 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        QStringList run;
        StreamReconnector reconnector([&](const QString& reason) { run << reason; }, c.high ? highest() : lowest(), clock);
        for (int i = 0; i < c.attemptsBefore; ++i) {
            i == 0 ? reconnector.dropped(QStringLiteral("x")) : reconnector.failed(QStringLiteral("x"));
            clock.advance(10s);
        }
        run.clear();
        reconnector.dropped(QStringLiteral("gateway closed"), closedWith(1001));
        EXPECT_EQ(reconnector.attempts(), c.attemptsBefore + 1);
        clock.advance(std::chrono::milliseconds(c.expectedMs - 1));
        EXPECT_TRUE(run.isEmpty());
        clock.advance(1ms);
        EXPECT_EQ(run, QStringList{"gateway closed"});
    }
}

}  // namespace
