/*
 * Checks how OpenTimes turns recorded opening times into an estimate for a region. Samples enter
 * through record(), with a flag that tells reconnects from first opens, or through load(), which
 * reads what an earlier run saved; estimate() then answers from their median, or from a ping when
 * there are no samples. The fixture backs the secure store with a hash in memory, so saving and
 * loading work without a host.
 */
#include "state/open_times.h"

#include "storage/local_store.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using test::run;

// Unwraps the duration into a plain count of milliseconds, so a missing estimate compares directly
// with nullopt.
std::optional<qint64> estimated(const OpenTimes& times, const QString& region, std::optional<qint64> roundTrip, bool again) {
    const auto estimate = times.estimate(region, roundTrip, again);
    return estimate ? std::optional(estimate->count()) : std::nullopt;
}

class OpenTimesTest : public testing::Test {
protected:
    void SetUp() override { test::answerSecureStoreFrom(stored); }
    // The handler works on this fixture's hash, so it is taken out before the hash is destroyed.
    void TearDown() override { NamedChannels::setHostHandler(NamedChannels::secureStore, {}); }

    QHash<QString, QString> stored;   // the host's store under LocalStore
};

TEST_F(OpenTimesTest, TooLongSamplesAreDroppedAndTheMedianIsTheEstimate) {
    OpenTimes times;
    times.record("eu", 1200ms, false);
    times.record("eu", 5000ms, false);
    times.record("eu", 30000ms, false);
    times.record("eu", 0ms, false);
    // 30 s is over the limit and 0 ms is no sample, which leaves (1200 + 5000) / 2 = 3100.
    EXPECT_EQ(estimated(times, "eu", std::nullopt, false), 3100);
    // Exactly 20 s still counts; the median of three is the middle one.
    times.record("eu", std::chrono::duration_cast<std::chrono::microseconds>(OpenTimes::longest), false);
    EXPECT_EQ(estimated(times, "eu", std::nullopt, false), 5000);
    EXPECT_EQ(estimated(times, "us", std::nullopt, false), std::nullopt);
}

TEST_F(OpenTimesTest, ASixthSamplePushesOutTheOldest) {
    OpenTimes times;
    for (const auto sample : {1200ms, 1200ms, 1200ms, 5000ms, 5000ms}) times.record("eu", sample, false);
    EXPECT_EQ(estimated(times, "eu", std::nullopt, false), 1200);
    // One 1200 leaves, and 1200, 1200, 5000, 5000, 5000 has 5000 in the middle; all six would
    // average to 3100.
    times.record("eu", 5000ms, false);
    EXPECT_EQ(estimated(times, "eu", std::nullopt, false), 5000);
}

TEST_F(OpenTimesTest, WithoutSamplesTheRoundTripDecidesAndReconnectsTake70Percent) {
    struct Case {
        const char* name;
        std::optional<qint64> notedPing;
        std::optional<qint64> fallback;
        bool reconnect;
        std::optional<qint64> expected;
    };
    // The unclamped rows fit 500 + 8 × ping: 100 gives 1300, and 200 gives 2100, of which 70 % is
    // 1470. By the same sum 40 gives 820, raised to 1000, and 700 gives 6100, lowered to 6000.
    const Case cases[] = {
        {"40 ms, clamped up", std::nullopt, 40, false, 1000},
        {"700 ms, clamped down", std::nullopt, 700, false, 6000},
        {"the noted ping first", 100, 700, false, 1300},
        {"nothing to go by", std::nullopt, std::nullopt, false, std::nullopt},
        {"a zero ping is no ping", 0, std::nullopt, false, std::nullopt},
        {"reconnect from the round trip", std::nullopt, 200, true, 1470},
        {"reconnect without anything", std::nullopt, std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenTimes times;
        if (c.notedPing) times.notePing("eu", *c.notedPing);
        EXPECT_EQ(estimated(times, "eu", c.fallback, c.reconnect), c.expected);
    }
}

TEST_F(OpenTimesTest, ReconnectsUseTheirOwnSamplesElse70PercentOfTheFirstOpens) {
    OpenTimes times;
    times.record("eu", 1500ms, false);
    times.record("eu", 2500ms, false);
    EXPECT_EQ(estimated(times, "eu", std::nullopt, true), 1400);
    // A single reconnect sample is enough to replace the 70 % of 2000 used above.
    times.record("eu", 900ms, true);
    EXPECT_EQ(estimated(times, "eu", std::nullopt, true), 1000);   // clamped
    EXPECT_EQ(estimated(times, "eu", std::nullopt, false), 2000);
}

TEST_F(OpenTimesTest, LoadKeepsOnlyPositiveWholeStoredSamples) {
    // The negative, the fraction and the string are dropped without losing the 3000s beside them.
    // A number in place of a list, or a list in place of the regions, must not stop the load
    // either.
    stored.insert(LocalStore::openTimes,
                  QStringLiteral(R"({"first":{"eu":[-5,1000.5,"2000",3000,3000,3000,3000],"us":7},"again":[1]})"));
    OpenTimes times;
    run(times.load());
    EXPECT_EQ(estimated(times, "eu", std::nullopt, false), 3000);
    // Stored 3000 ×4, then 1000 ×3 of this run: five kept.
    for (int i = 0; i < 3; ++i) times.record("eu", 1000ms, false);
    // The last five are 3000, 3000, 1000, 1000, 1000; the median of all seven would still be 3000.
    EXPECT_EQ(estimated(times, "eu", std::nullopt, false), 1000);
    // A second load shares the first and reads nothing again.
    run(times.load());
    EXPECT_EQ(estimated(times, "eu", std::nullopt, false), 1000);
}

TEST_F(OpenTimesTest, StoredSamplesGoBeforeThisRunsThenTheLastFiveAreKept) {
    OpenTimes times;
    for (int i = 0; i < 3; ++i) times.record("eu", 5000ms, false);
    // Lets this run's own saves finish first, so that none lands later over the text planted
    // below.
    test::drainEvents();
    // What an earlier run left, in place of what this run wrote.
    stored.insert(LocalStore::openTimes, QStringLiteral(R"({"first":{"eu":[1000,1000,1000],"us":[90000000,1e300]}})"));
    run(times.load());
    // 1000 ×3 then 5000 ×3: the oldest 1000 goes, and the newer samples decide.
    EXPECT_EQ(estimated(times, "eu", std::nullopt, false), 5000);
    // However long a stored sample, it is one, and the estimate is clamped.
    EXPECT_EQ(estimated(times, "us", std::nullopt, false), OpenTimes::highestEstimate.count());
}

TEST_F(OpenTimesTest, SamplesOutliveTheRun) {
    OpenTimes first;
    first.record("eu", 2222ms, false);
    first.record("eu", 3333ms, true);
    // Saving may finish after record() returns, so the next object must not load before the last
    // sample has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return stored.value(LocalStore::openTimes).contains("3333"); }));
    OpenTimes next;
    run(next.load());
    EXPECT_EQ(estimated(next, "eu", std::nullopt, false), 2222);
    EXPECT_EQ(estimated(next, "eu", std::nullopt, true), 3333);
}

TEST(OpenTimesMedian, OddMiddleEvenRoundedMean) {
    EXPECT_EQ(OpenTimes::median({}), 0);
    EXPECT_EQ(OpenTimes::median({5, 1, 3}), 3);
    EXPECT_EQ(OpenTimes::median({1, 2}), 2);   // 1.5 rounds up
    // Sorted, the middle pair is 2000 and 3000; the middle pair as written would give 1500.
    EXPECT_EQ(OpenTimes::median({4000, 1000, 2000, 3000}), 2500);
}

}  // namespace
