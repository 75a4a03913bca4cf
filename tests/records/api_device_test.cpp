/*
 * Pins how a phone's JSON becomes an ApiDevice and how ApiDeviceDetail builds one from a larger
 * answer. Many values can arrive under two keys or in two shapes, and the tests fix which one wins
 * and whether null, empty text or a wrong kind moves on to the other. The carries... accessors
 * report whether a key was sent at all, separately from its value. ApiDeviceDetail relies on the
 * same difference when it copies the outer pending transfer into the phone. The last test covers
 * the text form of the reset mode.
 */
#include "models/reset_mode.h"
#include "records/api_device.h"
#include "records/api_device_detail.h"

#include "support/json_text.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// "plan" may be an object with an id or the id itself as text. Empty text, null or a number there
// falls back to "plan_id", so {"plan": 7, "plan_id": "p1"} gives "p1". With nothing usable the
// result is empty text, not a fault.
TEST(ApiDevicePlanId, PlanObjectWinsOverPlanIdAndEmptyTextFallsBack) {
    struct Case { const char* device; const char* expected; };
    const Case cases[] = {
        {R"({"plan": {"id": "p2"}, "plan_id": "p1"})", "p2"},
        {R"({"plan": "p3", "plan_id": "p1"})", "p3"},
        {R"({"plan": "", "plan_id": "p1"})", "p1"},
        {R"({"plan": 7, "plan_id": "p1"})", "p1"},
        {R"({"plan": null, "plan_id": "p1"})", "p1"},
        {R"({"plan": {}})", ""},
        {R"({})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(ApiDevice(json(c.device)).planId(), QString::fromUtf8(c.expected));
    }
    // The tolerance covers "plan" itself only: an id inside the object, or a "plan_id", that is a
    // number throws.
    EXPECT_THROW(ApiDevice(json(R"({"plan": {"id": 5}})")).planId(), DecodingFault);
    EXPECT_THROW(ApiDevice(json(R"({"plan_id": 5})")).planId(), DecodingFault);
}

TEST(ApiDeviceRegion, NullRegionFallsBackToTheRegionCode) {
    EXPECT_EQ(ApiDevice(json(R"({"region": null, "region_code": "eu"})")).region(), "eu");
    EXPECT_EQ(ApiDevice(json(R"({"region_code": "eu"})")).region(), "eu");
    // Empty text is kept as the region and does not fall back to "eu", unlike an empty "plan" in
    // the plan id.
    EXPECT_EQ(ApiDevice(json(R"({"region": "", "region_code": "eu"})")).region(), "");
    EXPECT_EQ(ApiDevice(json(R"({"region": "us", "region_code": "eu"})")).region(), "us");
    EXPECT_THROW(ApiDevice(json(R"({"region": 3, "region_code": "eu"})")).region(), DecodingFault);
}

// Text such as "30" reads as 0, while null and absent give nullopt, so 0 and "not told" differ.
// Fractions are cut, 29.9 to 29. The value 1e300 is held at the largest int, since casting a
// double outside the int range is undefined in C++.
TEST(ApiDevicePurchasedDays, OnlyNumbersCount) {
    EXPECT_EQ(ApiDevice(json(R"({"purchased_days": "30"})")).purchasedDays(), 0);
    EXPECT_EQ(ApiDevice(json(R"({"purchased_days": 29.9})")).purchasedDays(), 29);
    EXPECT_EQ(ApiDevice(json(R"({"purchased_days": 1e300})")).purchasedDays(), std::numeric_limits<int>::max());
    EXPECT_EQ(ApiDevice(json(R"({"purchased_days": null})")).purchasedDays(), std::nullopt);
    EXPECT_EQ(ApiDevice(json(R"({})")).purchasedDays(), std::nullopt);
}

TEST(ApiDeviceDefaults, AnEmptyPhoneReadsItsDefaultsButHasNoId) {
    const ApiDevice device(QJsonObject{});
    // The id has no default: a phone without one can be built and read, but asking for its id
    // throws.
    EXPECT_THROW(device.id(), DecodingFault);
    EXPECT_EQ(device.name(), "");
    EXPECT_EQ(device.state(), "offline");
    EXPECT_EQ(device.stateProgress(), 0);
    EXPECT_FALSE(device.rootEnabled());
    EXPECT_FALSE(device.modelOnDevice());
    EXPECT_FALSE(device.carriesModel());
    EXPECT_FALSE(device.carriesStream());
    EXPECT_FALSE(device.carriesRestartSchedule());
    EXPECT_EQ(device.sharedFrom(), std::nullopt);
    EXPECT_EQ(device.pendingTransfer(), std::nullopt);
    EXPECT_EQ(device.thumbnail(), std::nullopt);
    EXPECT_EQ(device.stream(), StreamPreference{});
}

// A key sent as null still counts as carried, although its value reads as empty text or nullopt.
// Code that treats a missing key as "no change" must ask carriesModel() or
// carriesRestartSchedule(), not look at the value.
TEST(ApiDeviceKeys, PresentNullIsToldFromAbsent) {
    const ApiDevice withNulls(json(R"({"model": null, "restart_schedule": null})"));
    EXPECT_TRUE(withNulls.carriesModel());
    EXPECT_EQ(withNulls.model(), "");
    EXPECT_TRUE(withNulls.carriesRestartSchedule());
    EXPECT_EQ(withNulls.restartSchedule(), std::nullopt);

    const ApiDevice withSchedule(json(R"({"restart_schedule": {"time": "04:00"}})"));
    EXPECT_EQ(withSchedule.restartSchedule()->value("time"_L1).toString(), "04:00");
}

// One phone holds all three nested objects, with a few odd values inside. "TRUE" as text counts as
// true for from_transfer, a height of 1920.7 is cut to 1920, and a time that cannot be parsed
// becomes nullopt without spoiling the rest of the thumbnail.
TEST(ApiDeviceNested, NestedObjectsBecomeRecordsAndOtherKindsAreIgnored) {
    const ApiDevice device(json(R"({
        "shared_from": {"share_id": "s1", "owner_email": "o@x.io", "from_transfer": "TRUE",
                        "expires_at": "2025-04-01T00:00:00Z"},
        "pending_transfer": {"id": "t1", "to_account_number": 123456789012.0, "carry": {"root": true}},
        "thumbnail": {"etag": "e1", "width": 1080, "height": 1920.7, "captured_at": "bad"}
    })"));
    const auto shared = device.sharedFrom();
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(shared->shareId(), "s1");
    EXPECT_TRUE(shared->fromTransfer());
    EXPECT_EQ(shared->expiresAt(), QDateTime(QDate(2025, 4, 1), QTime(0, 0), Qt::UTC));
    const auto transfer = device.pendingTransfer();
    ASSERT_TRUE(transfer.has_value());
    // The number is beyond the 32-bit limit of 2147483647, so the account number has to stay 64
    // bits wide.
    EXPECT_EQ(transfer->toAccountNumber(), 123456789012LL);
    EXPECT_EQ(transfer->status(), "pending");
    EXPECT_TRUE(transfer->carry()->value("root"_L1).toBool());
    const auto thumbnail = device.thumbnail();
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ(thumbnail->width(), 1080);
    EXPECT_EQ(thumbnail->height(), 1920);
    EXPECT_EQ(thumbnail->capturedAt(), std::nullopt);

    // Text, an array or a number in place of these objects is ignored, so a malformed extra does
    // not make the phone unreadable.
    const ApiDevice odd(json(R"({"shared_from": "s", "pending_transfer": [], "thumbnail": 3})"));
    EXPECT_EQ(odd.sharedFrom(), std::nullopt);
    EXPECT_EQ(odd.pendingTransfer(), std::nullopt);
    EXPECT_EQ(odd.thumbnail(), std::nullopt);
}

// A text is split at "x" or "×" and must give exactly two parts; spaces around them are ignored.
// Each part is parsed on its own, so "720xabc" keeps the width 720 and loses only the height,
// while "1x2x3" gives neither. A resolution inside "stream" wins over the phone's own unless it is
// null. Bare numbers and arrays are ignored.
TEST(ApiDeviceStream, ResolutionTextsAndObjects) {
    struct Case { const char* device; std::optional<int> width; std::optional<int> height; };
    const Case cases[] = {
        {R"({"resolution": "1080 × 1920"})", 1080, 1920},
        {R"({"resolution": "720x1280"})", 720, 1280},
        {R"({"resolution": " 720 x 1280 "})", 720, 1280},
        {R"({"resolution": "720xabc"})", 720, std::nullopt},
        {R"({"resolution": "1x2x3"})", std::nullopt, std::nullopt},
        {R"({"resolution": "1080"})", std::nullopt, std::nullopt},
        {R"({"resolution": {"width": 720.0, "height": 1280}})", 720, 1280},
        {R"({"resolution": {"width": 720}})", 720, std::nullopt},
        {R"({"resolution": 1080})", std::nullopt, std::nullopt},
        {R"({"resolution": [720, 1280]})", std::nullopt, std::nullopt},
        {R"({"stream": {"resolution": "540x960"}, "resolution": "720x1280"})", 540, 960},
        {R"({"stream": {"resolution": null}, "resolution": "720x1280"})", 720, 1280},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const auto stream = ApiDevice(json(c.device)).stream();
        EXPECT_EQ(stream.width, c.width);
        EXPECT_EQ(stream.height, c.height);
    }
    // Inside the object form the sides must be numbers: the text "720" throws, though "720x1280"
    // as one text is parsed.
    EXPECT_THROW(ApiDevice(json(R"({"resolution": {"width": "720"}})")).stream(), DecodingFault);
}

// The quality inside "stream" wins, and the phone's "stream_quality" is used if it is missing
// there. The label "Data Saver", with its capitals and space, is recognised, while an unknown name
// such as "ultra" gives nullopt instead of a fault.
TEST(ApiDeviceStream, QualityFromTheStreamObjectElseThePhone) {
    struct Case { const char* device; std::optional<StreamQualityChoice> quality; };
    const Case cases[] = {
        {R"({"stream": {"quality": "high"}, "stream_quality": "balanced"})", StreamQualityChoice::high},
        {R"({"stream": {}, "stream_quality": "balanced"})", StreamQualityChoice::balanced},
        {R"({"stream": null, "stream_quality": "Data Saver"})", StreamQualityChoice::dataSaver},
        {R"({"stream_quality": "auto"})", StreamQualityChoice::automatic},
        {R"({"stream_quality": "ultra"})", std::nullopt},
        {R"({"stream_quality": ""})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const ApiDevice device(json(c.device));
        EXPECT_EQ(device.stream().quality, c.quality);
        // Either key is enough, whatever it holds: this is true for "stream": null and for an
        // empty "stream_quality" too.
        EXPECT_TRUE(device.carriesStream());
    }
    EXPECT_THROW(ApiDevice(json(R"({"stream": {"quality": 1}})")).stream(), DecodingFault);
    EXPECT_THROW(ApiDevice(json(R"({"stream": "high"})")).stream(), DecodingFault);
}

// device() adds the answer's outer pending_transfer to the phone's JSON before wrapping it, so
// callers find the transfer in one place.
TEST(ApiDeviceDetailDevice, FoldsTheAnswersPendingTransferIntoThePhone) {
    const QJsonObject answer = json(R"({"device": {"id": "d1"}, "pending_transfer": {"id": "t9"}})");
    const ApiDeviceDetail detail(answer);
    EXPECT_EQ(detail.device().pendingTransfer()->id(), "t9");
    EXPECT_FALSE(answer.value("device"_L1).toObject().contains("pending_transfer"_L1));   // the answer is untouched

    // The phone's own key wins even when it is null, so "t9" is not copied over it and the phone
    // has no transfer.
    const ApiDeviceDetail own(json(R"({"device": {"id": "d1", "pending_transfer": null}, "pending_transfer": {"id": "t9"}})"));
    EXPECT_EQ(own.device().pendingTransfer(), std::nullopt);

    // An outer null is not copied, since that would turn an absent key into a present one.
    const ApiDeviceDetail none(json(R"({"device": {"id": "d1"}, "pending_transfer": null})"));
    EXPECT_FALSE(none.device().json().contains("pending_transfer"_L1));
}

// The device is the one part the detail cannot do without: absent, null and text all throw,
// whereas a null subscription is simply nullopt.
TEST(ApiDeviceDetailDevice, WithoutADeviceObjectIsAFault) {
    for (const char* answer : {R"({})", R"({"device": null})", R"({"device": "d1"})"}) {
        SCOPED_TRACE(answer);
        EXPECT_THROW(ApiDeviceDetail(json(answer)).device(), DecodingFault);
    }
}

TEST(ApiDeviceDetailSubscription, StrictObject) {
    EXPECT_EQ(ApiDeviceDetail(json(R"({"subscription": null})")).subscription(), std::nullopt);
    EXPECT_THROW(ApiDeviceDetail(json(R"({"subscription": "monthly"})")).subscription(), DecodingFault);
    const auto subscription = ApiDeviceDetail(json(R"({"subscription": {"term": "week"}})")).subscription();
    ASSERT_TRUE(subscription.has_value());
    EXPECT_EQ(subscription->term(), "week");
}

// Any text but the exact "soft" gives factory, including "Soft" and the empty text. A misspelt
// mode therefore selects factory silently, so the wire text must match to the letter.
TEST(ResetModeWire, SoftOnlyWhenExactlySoft) {
    EXPECT_EQ(ResetMode::fromWire(u"soft"), ResetMode::soft);
    EXPECT_EQ(ResetMode::fromWire(u"Soft"), ResetMode::factory);
    EXPECT_EQ(ResetMode::fromWire(u""), ResetMode::factory);
    EXPECT_EQ(ResetMode(ResetMode::factory).wireName(), "factory");
}
