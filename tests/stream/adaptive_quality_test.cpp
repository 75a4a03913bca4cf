/*
 * Checks how a series of link samples moves the stream quality between high, balanced and
 * data_saver. Each sample carries a made-up time, so minutes of link history are replayed without
 * waiting. The AdaptiveQuality under test keeps its state between samples, which makes their order
 * and spacing part of each case. The expected seconds follow from four rules: two bad samples step
 * down, 30 s of clean ones step up, samples in the 6 s after a step don't count, and a step up
 * that is soon regretted doubles the next hold.
 */
#include "stream/adaptive_quality.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QDateTime epoch = QDateTime::fromString(QStringLiteral("2025-03-01T12:00:00Z"), Qt::ISODate);

// Feeds samples by the second since the start and answers the new choice's wire name, or "".
class Adaptive : public testing::Test {
protected:
    QString feed(int second, std::optional<int> rttMs, int lost = 0) {
        // The round trip starts out absent, so a test can tell "not measured" from a measured
        // value.
        LinkSample sample{epoch.addSecs(second), std::nullopt, lost};
        if (rttMs) sample.rtt = std::chrono::milliseconds(*rttMs);
        const auto choice = quality.add(sample);
        return choice ? choice->wireName() : QString();
    }
    // Samples every 2 s from `from` to `to` inclusive; the answers that were not none, as
    // "second:choice".
    QStringList run(int from, int to, std::optional<int> rttMs, int lost = 0) {
        QStringList changes;
        for (int second = from; second <= to; second += 2) {
            // Silent samples are dropped, so an empty list means that the choice never changed
            // during the run.
            if (const QString choice = feed(second, rttMs, lost); !choice.isEmpty()) changes << QStringLiteral("%1:%2").arg(second).arg(choice);
        }
        return changes;
    }

    AdaptiveQuality quality;
};

TEST(AdaptiveQualityStart, AutomaticOrNoneStartsAtHigh) {
    EXPECT_EQ(AdaptiveQuality().current(), StreamQualityChoice::high);
    EXPECT_EQ(AdaptiveQuality(StreamQualityChoice::automatic).current(), StreamQualityChoice::high);
    EXPECT_EQ(AdaptiveQuality(StreamQualityChoice::dataSaver).current(), StreamQualityChoice::dataSaver);
}

TEST_F(Adaptive, TwoBadSamplesStepDown) {
    EXPECT_EQ(feed(0, 40), "");
    EXPECT_EQ(quality.bestRtt(), std::chrono::microseconds(40ms));
    // 160 ms above the 40 ms floor is bad, but one bad sample changes nothing; the second, at 210
    // ms, does.
    EXPECT_EQ(feed(2, 200), "");
    EXPECT_EQ(feed(4, 210), "balanced");
    EXPECT_EQ(quality.current(), StreamQualityChoice::balanced);
}

TEST_F(Adaptive, WhatCountsAsDegrading) {
    struct DegradeCase {
        const char* name;
        int floorMs;   // the first sample's round trip
        std::optional<int> rttMs;
        int lost;
        bool stepsDown;
    };
    // Two separate limits show here. With a floor of 500, 600 ms is only 100 ms above it and
    // passes, while 601 ms steps down although it is just 101 ms above.
    const DegradeCase cases[] = {
        {"8 lost with a perfect round trip", 40, 40, 8, true},
        {"7 lost", 40, 40, 7, false},
        {"150 ms above the floor", 40, 190, 0, false},
        {"151 ms above the floor", 40, 191, 0, true},
        {"600 ms", 500, 600, 0, false},
        {"above 600 ms", 500, 601, 0, true},
        {"no round trip", 40, std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object per case keeps the floor and the choice of the previous case out of this
        // one.
        quality = AdaptiveQuality();
        feed(0, c.floorMs);
        EXPECT_EQ(feed(2, c.rttMs, c.lost), "");
        EXPECT_EQ(feed(4, c.rttMs, c.lost), c.stepsDown ? "balanced" : "");
    }
}

TEST_F(Adaptive, ThirtySecondsOfCleanSamplesStepUp) {
    quality = AdaptiveQuality(StreamQualityChoice::dataSaver);
    // The first sample has nothing before it, so the clean run starts at 2 s.
    EXPECT_EQ(run(0, 40, 40), QStringList{"32:balanced"});
}

TEST_F(Adaptive, SamplesWithoutARoundTripAreClean) {
    quality = AdaptiveQuality(StreamQualityChoice::dataSaver);
    // No sample here has a round trip, so a clean run needs no floor. It still starts at the
    // second sample: 2 + 30 = 32.
    EXPECT_EQ(run(0, 32, std::nullopt), QStringList{"32:balanced"});
}

TEST_F(Adaptive, ALossyOrMiddlingSampleRestartsTheCleanRun) {
    struct RunCase {
        const char* name;
        std::optional<int> rttMs;
        int lost;
    };
    // Both samples are too good to count towards a step down and too poor to count as clean.
    const RunCase cases[] = {{"7 lost", 40, 7}, {"100 ms above the floor", 140, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quality = AdaptiveQuality(StreamQualityChoice::balanced);
        EXPECT_EQ(run(0, 18, 40), QStringList());
        // The sample at 20 s isn't part of the new run, which starts at 22 s and ends at 22 + 30 =
        // 52. Without the restart the step would come at 32.
        EXPECT_EQ(feed(20, c.rttMs, c.lost), "");
        EXPECT_EQ(run(22, 60, 40), QStringList{"52:high"});
    }
}

TEST_F(Adaptive, AStepDownSoonAfterAStepUpDoublesTheHold) {
    quality = AdaptiveQuality(StreamQualityChoice::balanced);
    EXPECT_EQ(run(0, 32, 40), QStringList{"32:high"});
    EXPECT_EQ(feed(40, 200), "");
    EXPECT_EQ(feed(42, 200), "balanced");
    // Quiet until 48; the next step up then needs 60 s of clean samples.
    EXPECT_EQ(run(44, 120, 40), QStringList{"108:high"});
    // A later regret doubles it again.
    EXPECT_EQ(feed(122, 200), "");
    EXPECT_EQ(feed(124, 200), "balanced");
    // The step down came 16 s after the step up at 108. Samples count again from 130, and the hold
    // is now 120 s: 130 + 120 = 250.
    EXPECT_EQ(run(126, 260, 40), QStringList{"250:high"});
}

TEST_F(Adaptive, ALateStepDownKeepsTheHold) {
    quality = AdaptiveQuality(StreamQualityChoice::balanced);
    EXPECT_EQ(run(0, 32, 40), QStringList{"32:high"});
    EXPECT_EQ(feed(52, 200), "");
    EXPECT_EQ(feed(54, 200), "balanced");   // 22 s after the step up
    // Samples count again from 60 and the hold is still 30 s, which gives 90.
    EXPECT_EQ(run(56, 100, 40), QStringList{"90:high"});
}

TEST_F(Adaptive, SamplesSoonAfterAChangeAreIgnoredButStillSetTheFloor) {
    feed(0, 100);
    feed(2, 300);
    EXPECT_EQ(feed(4, 300), "balanced");
    EXPECT_EQ(feed(6, 20), "");    // quiet, yet 20 ms is the new floor
    EXPECT_EQ(feed(8, 900), "");   // quiet: not counted as bad
    EXPECT_EQ(quality.bestRtt(), std::chrono::microseconds(20ms));
    // Against the old floor of 100 ms this sample would be only 100 ms above and not bad, so the
    // step at 12 s proves that the floor moved during the quiet time.
    EXPECT_EQ(feed(10, 200), "");   // 180 ms above the new floor: bad, the first of two
    EXPECT_EQ(feed(12, 200), "data_saver");
}

TEST_F(Adaptive, NothingBelowDataSaverOrAboveHigh) {
    quality = AdaptiveQuality(StreamQualityChoice::dataSaver);
    feed(0, 40);
    // Every sample is 360 ms above the floor, yet the lowest choice has nowhere to go and reports
    // no change.
    EXPECT_EQ(run(2, 10, 400), QStringList());
    EXPECT_EQ(quality.current(), StreamQualityChoice::dataSaver);
    quality = AdaptiveQuality(StreamQualityChoice::high);
    EXPECT_EQ(run(0, 100, 40), QStringList());
    EXPECT_EQ(quality.current(), StreamQualityChoice::high);
}

}  // namespace
