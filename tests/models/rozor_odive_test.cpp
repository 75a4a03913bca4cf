#include "models/connection_quality.h"
#include "models/device_filter.h"
#include "models/model_palette.h"
#include "models/rozor_odive.h"
#include "models/shared_from.h"
#include "models/suspension_reason.h"

#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Every slot distinct, so a wrong slot shows.
constexpr ModelPalette fakePalette{
    .accent = 0xFF0000A0,
    .online = 0xFF00C000,
    .warning = 0xFFC0C000,
    .error = 0xFFC00000,
    .offline = 0xFF404040,
    .maintenance = 0xFF8000FF,
    .textSecondary = 0xFF909090,
};

class RozorOdiveTest : public testing::Test {
protected:
    void SetUp() override { setModelPaletteProvider([] { return fakePalette; }); }
    void TearDown() override { setModelPaletteProvider({}); }

    RozorOdive phone() const {
        RozorOdive p;
        p.id = QStringLiteral("d1");
        p.status = DeviceStatus::online;
        p.plan.monthlyCents = 1000;
        p.plan.storageGb = 64;
        p.paidUntil = clock.now().addDays(10);
        p.daysLeft = 10;
        return p;
    }

    TestClock clock;
};

}  // namespace

TEST_F(RozorOdiveTest, ExpiringSoonOnTheLastDayOnlyWhileThePeriodIsAhead) {
    struct Case { const char* name; std::chrono::milliseconds paidIn; int daysLeft; DeviceStatus status; bool expected; };
    const Case cases[] = {
        {"ended yesterday", -24h, 0, DeviceStatus::online, false},
        {"six hours left", 6h, 0, DeviceStatus::online, true},
        {"ends right now", 0h, 0, DeviceStatus::online, false},
        {"three days left", 72h + 1h, 3, DeviceStatus::online, true},
        {"four days left", 96h + 1h, 4, DeviceStatus::online, false},
        {"expired", 6h, 0, DeviceStatus::expired, false},
        {"expired with days", 48h, 2, DeviceStatus::expired, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RozorOdive p = phone();
        p.paidUntil = clock.now().addMSecs(c.paidIn.count());
        p.daysLeft = c.daysLeft;
        p.status = c.status;
        EXPECT_EQ(p.expiringSoon(), c.expected);
    }
}

TEST_F(RozorOdiveTest, TermPriceFallsBackToTheCatalogueOnlyWhenUnknown) {
    RozorOdive p = phone();
    p.term = BillingTerm::month;
    p.priceCents = 0;
    EXPECT_EQ(p.termPrice(), 0.0);
    EXPECT_EQ(p.priceLine(), "$0.00/mo");
    p.priceCents = 1234;
    EXPECT_EQ(p.priceLine(), "$12.34/mo");
    p.priceCents = -1;
    EXPECT_EQ(p.termPriceCents(), 999);
    p.term = BillingTerm::year;
    EXPECT_EQ(p.priceLine(), "$96.99/yr");
}

TEST_F(RozorOdiveTest, RetentionFromPurchasedDaysElseTheTerm) {
    struct Case { std::optional<int> purchased; BillingTerm term; Retention expected; };
    const Case cases[] = {
        {31, BillingTerm::day, Retention::week},   {30, BillingTerm::year, Retention::day},
        {2, BillingTerm::year, Retention::day},    {1, BillingTerm::year, Retention::none},
        {std::nullopt, BillingTerm::year, Retention::week}, {std::nullopt, BillingTerm::month, Retention::day},
        {std::nullopt, BillingTerm::day, Retention::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.purchased.value_or(-1));
        RozorOdive p = phone();
        p.purchasedDays = c.purchased;
        p.term = c.term;
        EXPECT_EQ(p.retention(), c.expected);
    }
    EXPECT_EQ(Retention(Retention::week).days(), 7);
    EXPECT_EQ(Retention(Retention::day).days(), 1);
    EXPECT_EQ(Retention(Retention::none).days(), 0);
}

TEST_F(RozorOdiveTest, SetUpPercentOnlyWhileProvisioningBeforeTheLastStep) {
    struct Case { DeviceStatus status; double progress; bool settingUp; std::optional<int> expected; };
    const Case cases[] = {
        {DeviceStatus::provisioning, 0.5, false, 50}, {DeviceStatus::provisioning, 0.0, false, std::nullopt},
        {DeviceStatus::provisioning, 0.5, true, std::nullopt}, {DeviceStatus::provisioning, 0.994, false, 99},
        {DeviceStatus::provisioning, 0.995, false, 100}, {DeviceStatus::provisioning, 3.0, false, 100},
        {DeviceStatus::online, 0.5, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        RozorOdive p = phone();
        p.status = c.status;
        p.setUpProgress = c.progress;
        p.settingUp = c.settingUp;
        EXPECT_EQ(p.setUpPercent(), c.expected);
    }
}

TEST_F(RozorOdiveTest, PictureIsTheNewerOfThumbnailAndLastScreen) {
    const QByteArray thumb("thumb"), screen("screen");
    const QDateTime earlier = clock.now().addSecs(-60), later = clock.now();
    struct Case {
        const char* name;
        std::optional<QByteArray> thumbnail;
        std::optional<QDateTime> thumbnailAt;
        std::optional<QByteArray> lastScreen;
        std::optional<QDateTime> lastScreenAt;
        std::optional<QByteArray> expected;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"thumbnail only", thumb, later, std::nullopt, std::nullopt, thumb},
        {"screen only", std::nullopt, std::nullopt, screen, later, screen},
        {"no screen time", thumb, later, screen, std::nullopt, screen},
        {"no thumbnail time", thumb, std::nullopt, screen, earlier, screen},
        {"newer thumbnail", thumb, later, screen, earlier, thumb},
        {"newer screen", thumb, earlier, screen, later, screen},
        {"same time", thumb, later, screen, later, screen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RozorOdive p = phone();
        p.thumbnail = c.thumbnail;
        p.thumbnailAt = c.thumbnailAt;
        p.lastScreen = c.lastScreen;
        p.lastScreenAt = c.lastScreenAt;
        EXPECT_EQ(p.picture(), c.expected);
    }
}

TEST_F(RozorOdiveTest, CycleAndStorageFractions) {
    RozorOdive p = phone();
    p.term = BillingTerm::month;
    p.daysLeft = 15;
    EXPECT_DOUBLE_EQ(p.cycleFraction(), 0.5);
    p.daysLeft = 400;
    EXPECT_DOUBLE_EQ(p.cycleFraction(), 1.0);

    p.storageUsedGb = 54.4;
    EXPECT_EQ(p.storageFraction(), 0.0);   // not reported yet
    p.storageKnown = true;
    EXPECT_DOUBLE_EQ(p.storageFraction(), 0.85);
    EXPECT_TRUE(p.storageCaution());
    p.storageUsedGb = 54.3;
    EXPECT_FALSE(p.storageCaution());
    p.plan.storageGb = 0;
    EXPECT_EQ(p.storageFraction(), 0.0);
}

TEST(DeviceStatusFilter, EveryStatusMatchesExactlyOneFilter) {
    for (const auto status : DeviceStatus::all) {
        SCOPED_TRACE(DeviceStatus(status).label().toStdString());
        int matches = 0;
        for (const auto filter : DeviceFilter::all) matches += DeviceFilter(filter).matches(status) ? 1 : 0;
        EXPECT_EQ(matches, 1);
        EXPECT_TRUE(DeviceFilter::of(status).matches(status));
    }
    EXPECT_EQ(DeviceFilter::of(DeviceStatus::upgrading), DeviceFilter::maintenance);
    EXPECT_EQ(DeviceFilter::of(DeviceStatus::stopping), DeviceFilter::stopped);
    EXPECT_EQ(DeviceFilter(DeviceFilter::starting).label(), "Starting up");
}

TEST_F(RozorOdiveTest, StatusColoursAndLabels) {
    struct Case { DeviceStatus status; const char* label; bool transitional; quint32 color; };
    const Case cases[] = {
        {DeviceStatus::provisioning, "Setting up", true, fakePalette.accent},
        {DeviceStatus::starting, "Starting", true, fakePalette.accent},
        {DeviceStatus::online, "Online", false, fakePalette.online},
        {DeviceStatus::reconnecting, "Reconnecting", true, fakePalette.warning},
        {DeviceStatus::suspended, "Suspended", false, fakePalette.warning},
        {DeviceStatus::stopping, "Stopping", true, fakePalette.warning},
        {DeviceStatus::offline, "Offline", false, fakePalette.offline},
        {DeviceStatus::expired, "Expired", false, fakePalette.error},
        {DeviceStatus::maintenance, "Maintenance", false, fakePalette.maintenance},
        {DeviceStatus::upgrading, "Upgrading…", true, fakePalette.accent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.status.label(), QString::fromUtf8(c.label));
        EXPECT_EQ(c.status.isTransitional(), c.transitional);
        EXPECT_EQ(c.status.color(), c.color);
        EXPECT_EQ(c.status.labelColor(), c.status == DeviceStatus::offline ? fakePalette.textSecondary : c.color);
    }
}

TEST_F(RozorOdiveTest, ConnectionQualityColoursMixHalfWay) {
    EXPECT_EQ(midColor(0xFF8CC077, 0xFFE2914A), 0xFFB7A860u);
    EXPECT_EQ(midColor(0xFFE2914A, 0xFFDE897E), 0xFFE08D64u);
    EXPECT_EQ(midColor(0x00000001, 0x00000000), 0x00000000u);   // halves are truncated
    EXPECT_EQ(midColor(0x00000000, 0x00000001), 0x00000000u);

    struct Case { ConnectionQuality quality; const char* label; int bars; quint32 color; quint32 onDevice; };
    const Case cases[] = {
        {ConnectionQuality::excellent, "Excellent", 4, fakePalette.online, 0xFF8CC077},
        {ConnectionQuality::good, "Good", 3, midColor(fakePalette.online, fakePalette.warning), 0xFFB7A860},
        {ConnectionQuality::fair, "Fair", 2, fakePalette.warning, 0xFFE2914A},
        {ConnectionQuality::poor, "Poor", 1, midColor(fakePalette.warning, fakePalette.error), 0xFFE08D64},
        {ConnectionQuality::bad, "Very poor", 0, fakePalette.error, 0xFFDE897E},
        {ConnectionQuality::reconnecting, "Reconnecting", 0, fakePalette.warning, 0xFFE2914A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.quality.label(), c.label);
        EXPECT_EQ(c.quality.bars(), c.bars);
        EXPECT_EQ(c.quality.color(), c.color);
        EXPECT_EQ(c.quality.onDeviceColor(), c.onDevice);
    }
    EXPECT_EQ(ConnectionQuality(ConnectionQuality::good).color(), 0xFF60C000u);
}

TEST(ShareOwnerName, IsTheAddressBeforeItsAtReadAsANameOrSomeone) {
    struct Case {
        const char* email;
        const char* name;
    };
    const Case cases[] = {
        {"ana@x.example", "Ana"},
        {"jo.anne_lee-ray@x.example", "Jo Anne Lee Ray"},
        {"ana+phones@x.example", "Ana"},
        {"a@b@c", "A"},
        {"7seas@x.example", "7seas"},
        {"+phones@x.example", "Someone"},   // nothing before its tag
        {"._-@x.example", "Someone"},
        {"!!@x.example", "Someone"},
        {"", "Someone"},
        {"@x.example", "@x.example"},   // no part before the "@": the address as it stands
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(shareOwnerName(QString::fromUtf8(c.email)), QString::fromUtf8(c.name));
    }
    EXPECT_EQ(shareOwnerName(QStringLiteral("+phones@x.example"), QStringLiteral("the owner")), "the owner");
    EXPECT_EQ(shareOwnerName({}, QStringLiteral("the owner")), "the owner");
}

TEST(SuspensionReasonIds, ExactWireNames) {
    EXPECT_EQ(SuspensionReason::fromApiId(QStringLiteral("dunning_exhausted")), SuspensionReason::dunningExhausted);
    EXPECT_EQ(SuspensionReason::fromApiId(QStringLiteral("wallet_owing")), SuspensionReason::walletOwing);
    EXPECT_EQ(SuspensionReason::fromApiId(QStringLiteral("Wallet_Owing")), std::nullopt);
    EXPECT_EQ(SuspensionReason::fromApiId(std::nullopt), std::nullopt);
}
