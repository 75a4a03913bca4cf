#include "stream/frame_diagnosis.h"

#include <gtest/gtest.h>

namespace {

struct VerdictCase {
    const char* name;
    double produced;
    std::optional<double> target;
    std::optional<double> decoded;
    FrameVerdict verdict;
    const char* explanation;
};

TEST(FrameDiagnosisVerdict, TellsWhereFramesGetLost) {
    const VerdictCase cases[] = {
        {"nothing produced or decoded", 0, std::nullopt, 0, FrameVerdict::frozen, "Encoder produced no frames"},
        {"nothing produced, decoding unknown", 0, 60, std::nullopt, FrameVerdict::frozen, "Encoder produced no frames"},
        {"nothing produced yet frames decoded", 0, std::nullopt, 12, FrameVerdict::unknown, ""},
        {"under 70 % decoded", 60, std::nullopt, 41, FrameVerdict::losingInTransit, "Frames lost in transit"},
        {"70 % decoded", 60, std::nullopt, 42, FrameVerdict::healthy, ""},
        {"under 80 % of the target", 47, 60, std::nullopt, FrameVerdict::encoderBehind, "Device behind its frame rate"},
        {"80 % of the target", 48, 60, std::nullopt, FrameVerdict::healthy, ""},
        {"loss on the way outranks a slow encoder", 40, 60, 20, FrameVerdict::losingInTransit, "Frames lost in transit"},
        {"no usable target", 30, 0, std::nullopt, FrameVerdict::healthy, ""},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameDiagnosis diagnosis = FrameDiagnosis(c.produced, c.target).withDecoded(c.decoded);
        EXPECT_EQ(diagnosis.verdict(), c.verdict);
        EXPECT_EQ(diagnosis.explanation(), QString::fromUtf8(c.explanation));
        EXPECT_EQ(diagnosis.isNotable(), !QString::fromUtf8(c.explanation).isEmpty());
    }
}

TEST(FrameDiagnosisLabel, RoundsBothRatesAndShowsAnyKnownTarget) {
    EXPECT_EQ(FrameDiagnosis(58, 60).label(), "58/60");
    EXPECT_EQ(FrameDiagnosis(30, 0).label(), "30/0");
    EXPECT_EQ(FrameDiagnosis(59.6, std::nullopt).label(), "60");
    EXPECT_EQ(FrameDiagnosis(0.2, 29.5).label(), "0/30");
    EXPECT_EQ(FrameDiagnosis(-0.2, std::nullopt).label(), "0");
    EXPECT_EQ(FrameDiagnosis(1e300, std::nullopt).label().size(), 301);
}

TEST(FrameDiagnosisDecoded, IsACopyThatLeavesTheOriginal) {
    const FrameDiagnosis phone(60, 60);
    const FrameDiagnosis seen = phone.withDecoded(30);
    EXPECT_FALSE(phone.decoded);
    EXPECT_EQ(seen.decoded, 30);
    EXPECT_EQ(seen.produced, 60);
    EXPECT_EQ(seen.withDecoded(std::nullopt), phone);
}

}  // namespace
