#include "viewer/clipboard_bridge.h"

#include "support/log_capture.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class ClipboardBridgeTest : public ::testing::Test {
protected:
    ClipboardBridge& bridge() {
        if (!bridge_) {
            ClipboardBridge::Hooks hooks;
            hooks.linked = [this] { return linked; };
            hooks.ask = [this] { ++asked; };
            hooks.write = [this](const QString& text) -> std::optional<QString> {
                if (refuseWrites) return QStringLiteral("busy");
                host = text;
                return std::nullopt;
            };
            hooks.tell = [this](ClipboardBridge::Note, const QString& text) { told.append(text); };
            bridge_ = std::make_unique<ClipboardBridge>(clock, std::move(hooks));
            bridge_->setOn(true);
        }
        return *bridge_;
    }
    // The first picture's read, answered: what the phone holds becomes known.
    void baseline(const QString& text) {
        bridge().read(ClipRead::baseline);
        bridge().answer(text);
    }
    QStringList takeTold() { return std::exchange(told, {}); }

    TestClock clock;
    test::LogCapture log;
    bool linked = true;
    bool refuseWrites = false;
    int asked = 0;
    QString host;
    QStringList told;
    std::unique_ptr<ClipboardBridge> bridge_;
};

TEST_F(ClipboardBridgeTest, TheFirstAnswerAfterAPictureIsNeverCopied) {
    baseline(QStringLiteral("secret on the phone"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(host.isEmpty());
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(bridge().lastPhoneText(), QStringLiteral("secret on the phone"));
    EXPECT_FALSE(bridge().pending());
}

TEST_F(ClipboardBridgeTest, NewTextOnLeavingReachesTheComputer) {
    baseline(QStringLiteral("old"));
    bridge().readOnLeaving();
    bridge().answer(QStringLiteral("new"));
    EXPECT_EQ(host, QStringLiteral("new"));
    EXPECT_EQ(takeTold(), QStringList({ClipboardBridge::copiedText}));
    // The same text again is nothing new.
    clock.advance(ClipboardBridge::leavingGap);
    bridge().readOnLeaving();
    bridge().answer(QStringLiteral("new"));
    EXPECT_TRUE(takeTold().isEmpty());
}

TEST_F(ClipboardBridgeTest, ACopyOfUnchangedOrEmptyTextAsksForASelection) {
    baseline(QStringLiteral("same"));
    for (const QString& answer : {QStringLiteral("same"), QString()}) {
        SCOPED_TRACE(answer.toStdString());
        bridge().read(ClipRead::copy);
        bridge().answer(answer);
        EXPECT_EQ(takeTold(), QStringList({ClipboardBridge::nothingSelectedText}));
    }
    EXPECT_TRUE(host.isEmpty());
    // Text that changed is copied.
    bridge().read(ClipRead::copy);
    bridge().answer(QStringLiteral("picked"));
    EXPECT_EQ(host, QStringLiteral("picked"));
}

TEST_F(ClipboardBridgeTest, WithTwoRequestsOutAnAnswerIsALeaveReadAndThePendingReadStays) {
    baseline(QStringLiteral("old"));
    bridge().readOnLeaving();
    bridge().read(ClipRead::copy);
    EXPECT_EQ(bridge().outstanding(), 2);
    bridge().answer(QStringLiteral("left behind"));
    EXPECT_EQ(host, QStringLiteral("left behind"));
    EXPECT_EQ(takeTold(), QStringList({ClipboardBridge::copiedText}));
    EXPECT_EQ(bridge().pending(), ClipRead::copy);
    bridge().answer(QStringLiteral("left behind"));
    // The copy's own answer: unchanged text after a copy.
    EXPECT_EQ(takeTold(), QStringList({ClipboardBridge::nothingSelectedText}));
    EXPECT_FALSE(bridge().pending());
}

TEST_F(ClipboardBridgeTest, PastedLinesComeBackOnlyWhenACopyAsksForThem) {
    baseline(QStringLiteral("old"));
    bridge().setPasted({QStringLiteral("first line"), QStringLiteral("second line")});
    bridge().readOnLeaving();
    bridge().answer(QStringLiteral("second line"));
    EXPECT_TRUE(host.isEmpty());
    bridge().read(ClipRead::copy);
    bridge().answer(QStringLiteral("first line"));
    EXPECT_EQ(host, QStringLiteral("first line"));
}

TEST_F(ClipboardBridgeTest, LeavingTwiceWithinTwoSecondsAsksOnce) {
    baseline(QStringLiteral("old"));
    bridge().readOnLeaving();
    bridge().answer(QStringLiteral("old"));
    clock.advance(ClipboardBridge::leavingGap - 1ms);
    bridge().readOnLeaving();
    EXPECT_EQ(asked, 2);
    clock.advance(1ms);
    bridge().readOnLeaving();
    EXPECT_EQ(asked, 3);
}

TEST_F(ClipboardBridgeTest, ARefusedReadIsRepeatedOnceAndASecondRefusalIsToldForACopy) {
    baseline(QStringLiteral("old"));
    bridge().read(ClipRead::copy);
    bridge().refused(QStringLiteral("locked"));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[clipboard]: read refused (locked)")));
    EXPECT_EQ(asked, 2);
    clock.advance(ClipboardBridge::retryPause - 1ms);
    EXPECT_EQ(asked, 2);
    clock.advance(1ms);
    EXPECT_EQ(asked, 3);
    bridge().refused(QStringLiteral("locked"));
    EXPECT_EQ(takeTold(), QStringList({ClipboardBridge::readRefusedText}));
    EXPECT_FALSE(bridge().pending());

    // A read on leaving fails silently.
    bridge().readOnLeaving();
    bridge().refused(QStringLiteral("locked"));
    clock.advance(ClipboardBridge::retryPause);
    bridge().refused(QStringLiteral("locked"));
    EXPECT_TRUE(takeTold().isEmpty());
}

TEST_F(ClipboardBridgeTest, ARefusalWhileAnotherRequestIsOutDoesNotRetry) {
    baseline(QStringLiteral("old"));
    bridge().readOnLeaving();
    bridge().read(ClipRead::copy);
    bridge().refused(QStringLiteral("locked"));
    clock.advance(ClipboardBridge::retryPause);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(bridge().pending(), ClipRead::copy);
}

TEST_F(ClipboardBridgeTest, AnUnansweredReadIsForgottenAfterFourSeconds) {
    baseline(QStringLiteral("old"));
    bridge().readOnLeaving();
    clock.advance(ClipboardBridge::answerWait);
    EXPECT_FALSE(bridge().pending());
    EXPECT_EQ(bridge().outstanding(), 0);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(ClipboardBridgeTest, AFailedWriteIsToldForACopyAndTheTextCountsAsNewAgain) {
    baseline(QStringLiteral("old"));
    refuseWrites = true;
    bridge().read(ClipRead::copy);
    bridge().answer(QStringLiteral("fresh"));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[clipboard]: could not write this clipboard (busy)")));
    EXPECT_EQ(takeTold(), QStringList({ClipboardBridge::writeFailedText}));
    EXPECT_EQ(bridge().lastPhoneText(), QStringLiteral("old"));
    refuseWrites = false;
    bridge().readOnLeaving();
    bridge().answer(QStringLiteral("fresh"));
    EXPECT_EQ(host, QStringLiteral("fresh"));
}

TEST_F(ClipboardBridgeTest, NothingIsAskedWithoutALinkOrWhileOff) {
    linked = false;
    bridge().read(ClipRead::copy);
    EXPECT_EQ(asked, 0);
    linked = true;
    bridge().setOn(false);
    bridge().read(ClipRead::copy);
    bridge().readOnLeaving();
    EXPECT_EQ(asked, 0);
    // A retry switches the bridge off mid-read: its answer is then nobody's.
    bridge().setOn(true);
    bridge().read(ClipRead::copy);
    bridge().setOn(false);
    EXPECT_FALSE(bridge().pending());
    EXPECT_EQ(bridge().outstanding(), 0);
}

}  // namespace
