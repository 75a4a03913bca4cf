#include "webrtc_fixture.h"

#include "stream/phone_stream.h"
#include "stream/stream_input.h"
#include "stream/stream_stats.h"

using namespace std::chrono_literals;
using namespace stream_test;

namespace {

// The stream's own link and session against the stand-in's test phone.
class PhoneStreamOnStandin : public WebRtcOnStandin {
protected:
    void TearDown() override {
        if (stream.session()) test::run(stream.session()->dispose());
        if (stream.link()) test::run(stream.link()->dispose());
        WebRtcOnStandin::TearDown();
    }
    void negotiate() {
        stream.openLink();
        stream.openSession(environment, false);
        const ApiStreamSession session = streamSession();
        started = start(stream.session()->start(session));
        test::run(stream.link()->dial(session));
        ASSERT_TRUE(test::waitUntil([&] { return stream.inputOpen() == true; }, 30s));
    }

    // The "client_stats" reports the gateway received.
    qsizetype reports() {
        qsizetype count = 0;
        for (const QJsonValue& message : standin().control("gateway/inputs", std::nullopt).value("messages").toArray())
            count += message["type"].toString() == u"client_stats";
        return count;
    }

    PhoneStream stream{clock};
    std::shared_ptr<Outcome<void>> started;
};

// Input reaches the phone only through a session: what is sent before there is one is dropped,
// not kept for it. A reading of the statistics counts the touch moves sent since the last one.
TEST_F(PhoneStreamOnStandin, InputGoesThroughTheSessionAndAReadingCountsTheMovesSent) {
    stream.sendInput(StreamInput::key(QStringLiteral("HOME")));
    ASSERT_NO_FATAL_FAILURE(negotiate());
    stream.sendInput(StreamInput::touchDown(1, 0.5, 0.5, 1));
    stream.sendInput(StreamInput::touchMove(1, 0.6, 0.6, 2));
    stream.sendInput(StreamInput::touchMove(1, 0.7, 0.7, 3));
    stream.sendInput(StreamInput::touchUp(1, 0.7, 0.7, 4));
    stream.sendInput(StreamInput::key(QStringLiteral("BACK")));
    ASSERT_TRUE(waitForInputs(5));
    const QStringList received = inputs();
    ASSERT_EQ(received.size(), 5);
    EXPECT_TRUE(received.first().contains("touch_down"));
    EXPECT_TRUE(received.last().contains("BACK"));
    EXPECT_TRUE(received.filter("HOME").isEmpty());

    const std::optional<PhoneStream::Reading> first = test::run(stream.readStatistics());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sentMoves, 2);
    const std::optional<PhoneStream::Reading> second = test::run(stream.readStatistics());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->sentMoves, 0);
}

// The figures follow the attempt: a reading a second after the peer connects, then every 2 s
// once its link starts them, each reported to the gateway; a retry stops the tick and forgets
// the figures until the next link.
TEST_F(PhoneStreamOnStandin, TheFiguresTickWithTheAttemptAndARetryForgetsThem) {
    ASSERT_NO_FATAL_FAILURE(negotiate());
    StreamStats& stats = stream.stats();
    ASSERT_TRUE(test::waitUntil([&] { return stream.peerState() == u"connected"; }));
    EXPECT_FALSE(stats.timing());
    clock.advance(StreamStats::afterConnect);
    ASSERT_TRUE(test::waitUntil([&] { return reports() == 1; }));
    ASSERT_TRUE(stats.timing());

    stats.reset();
    stats.start();   // as the attempt's new link starts it
    EXPECT_FALSE(stats.timing());
    clock.advance(StreamStats::period);
    ASSERT_TRUE(test::waitUntil([&] { return reports() == 2; }));
    ASSERT_TRUE(stats.timing());

    stats.reset();
    EXPECT_FALSE(stats.timing());
    // One period at a time: the link's heartbeat runs on this clock too, and a longer step
    // would leave it silent past its limit.
    clock.advance(StreamStats::period);
    test::drainEvents();
    EXPECT_FALSE(stats.timing());
    EXPECT_EQ(reports(), 2);

    stats.start();
    clock.advance(StreamStats::period);
    ASSERT_TRUE(test::waitUntil([&] { return reports() == 3; }));
    EXPECT_TRUE(stats.timing());
}

}  // namespace
