// The views the phones pane is built from: the time pill and its rule, the status mark's words,
// a tile of a phone being set up, and the empty and failure forms.

#include "phones/devices_pane_parts.h"
#include "theme/app_colors.h"
#include "theme/reduced_motion.h"
#include "widgets/phone_status_mark.h"
#include "widgets/setting_up_line.h"

#include "support/accessible.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace test;
using namespace std::chrono_literals;

namespace {

RozorOdive phoneEnding(const QDateTime& now, std::chrono::milliseconds left, DeviceStatus status = DeviceStatus::online) {
    RozorOdive phone;
    phone.id = QStringLiteral("ph-1");
    phone.name = QStringLiteral("Work phone");
    phone.status = status;
    phone.paidUntil = now.addMSecs(left.count());
    phone.daysLeft = int(std::max<qint64>(0, left.count() / (24 * 3600 * 1000)));
    return phone;
}

class PaneParts : public ::testing::Test {
protected:
    void SetUp() override { ReducedMotion::overrideForTests(true); }
    void TearDown() override { ReducedMotion::overrideForTests(std::nullopt); }
    TestClock clock;
};

}  // namespace

TEST_F(PaneParts, TheTimeLabelCountsDownInDaysHoursAndMinutes) {
    const QDateTime now = clock.now();
    struct Case { std::chrono::milliseconds left; DeviceStatus status; std::optional<QString> label; };
    const Case cases[] = {
        {59min + 30s, DeviceStatus::online, QStringLiteral("59m")},
        {20s, DeviceStatus::online, QStringLiteral("1m")},
        {3h + 10min, DeviceStatus::online, QStringLiteral("3h")},
        {-1s, DeviceStatus::online, std::nullopt},            // past its paid-until time, not expired yet
        {48h + 1min, DeviceStatus::online, QStringLiteral("2d")},
        {5 * 24h, DeviceStatus::expired, QStringLiteral("Expired")},
        {5 * 24h, DeviceStatus::provisioning, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.value_or(QStringLiteral("none")).toStdString());
        EXPECT_EQ(TimePill::label(phoneEnding(now, c.left, c.status), now), c.label);
    }
}

TEST_F(PaneParts, ThePillIsColouredByUrgencyAndSaysWhatIsLeft) {
    const QDateTime now = clock.now();
    TimePill soon(phoneEnding(now, 59min + 30s));
    EXPECT_EQ(soon.text(), QStringLiteral("59m"));
    EXPECT_EQ(soon.accessibleName(), QStringLiteral("59m left"));
    EXPECT_EQ(soon.color(), AppColors::warning());
    TimePill expired(phoneEnding(now, 12 * 24h, DeviceStatus::expired));
    EXPECT_EQ(expired.text(), QStringLiteral("Expired"));
    EXPECT_EQ(expired.accessibleName(), QStringLiteral("Expired"));
    EXPECT_EQ(expired.color(), AppColors::error());
    TimePill calm(phoneEnding(now, 20 * 24h + 1h));
    EXPECT_EQ(calm.accessibleName(), QStringLiteral("20d left"));
    EXPECT_EQ(calm.color(), AppColors::textSecondary());
}

TEST_F(PaneParts, TheStatusMarkNamesWhereASharedPhoneCameFrom) {
    RozorOdive phone = phoneEnding(clock.now(), 20 * 24h);
    EXPECT_EQ(TileStatusIndicator::spoken(phone), QStringLiteral("Online"));
    phone.sharedFrom = SharedFrom{QStringLiteral("sh-1"), QStringLiteral("anna@orvane.example"), true, {}};
    EXPECT_EQ(TileStatusIndicator::spoken(phone), QStringLiteral("Online, kept after transfer"));
    phone.sharedFrom->fromTransfer = false;
    phone.status = DeviceStatus::offline;
    EXPECT_EQ(TileStatusIndicator::spoken(phone), QStringLiteral("Offline, from anna"));
}

TEST_F(PaneParts, ATileOfAPhoneBeingSetUpIsDimmedWithItsSetUpLineAndNoPill) {
    RozorOdive phone = phoneEnding(clock.now(), 30 * 24h, DeviceStatus::provisioning);
    phone.setUpProgress = 0.4;
    GridDeviceTile tile(phone, 120, {});
    tile.show();
    EXPECT_FALSE(tile.pill()->isVisible());
    EXPECT_DOUBLE_EQ(tile.picture()->opacity(), TilePicture::provisioningOpacity);
    ASSERT_TRUE(tile.setUpLine()->isVisible());
    EXPECT_EQ(tile.setUpLine()->percent(), 40);
    EXPECT_FALSE(PhoneStatusMark::of(phone).endless);

    // From 95 % the service says the set-up is finishing: the ring turns without end.
    phone.setUpProgress = 0.95;
    phone.settingUp = true;
    tile.setPhone(phone);
    EXPECT_TRUE(PhoneStatusMark::of(phone).endless);

    phone.status = DeviceStatus::online;
    phone.setUpProgress = 1;
    phone.settingUp = false;
    tile.setPhone(phone);
    EXPECT_DOUBLE_EQ(tile.picture()->opacity(), 1.0);   // reduced motion: at once
    EXPECT_FALSE(tile.setUpLine()->isVisible());
    EXPECT_TRUE(tile.pill()->isVisible());
    EXPECT_EQ(tile.pill()->accessibleName(), QStringLiteral("30d left"));
}

TEST_F(PaneParts, ATapAndASecondaryClickRunTheirActions) {
    int taps = 0;
    QPoint menuAt;
    GridDeviceTile tile(phoneEnding(clock.now(), 30 * 24h), 120,
                        {.tap = [&] { ++taps; }, .secondary = [&](const QPoint& at) { menuAt = at; }, .ring = {}});
    tile.show();
    QTest::mouseClick(tile.pressable(), Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(tile.pressable(), Qt::RightButton, {}, QPoint(60, 60));
    EXPECT_EQ(menuAt, tile.pressable()->mapToGlobal(QPoint(60, 60)));
    EXPECT_EQ(taps, 1);
}

TEST_F(PaneParts, TheEmptyFormsAndTheFailureSayWhatToDo) {
    int cleared = 0;
    NoResults noMatch(true, [&] { ++cleared; });
    noMatch.show();
    EXPECT_NE(findNamed(noMatch, QStringLiteral("No devices match")), nullptr);
    EXPECT_NE(findNamed(noMatch, QStringLiteral("Try a different search or filter.")), nullptr);
    QTest::mouseClick(findNamed(noMatch, QStringLiteral("Clear filters")), Qt::LeftButton);
    EXPECT_EQ(cleared, 1);

    NoResults empty(false, [&] { ++cleared; });
    empty.show();
    EXPECT_EQ(findNamed(empty, QStringLiteral("Clear filters")), nullptr);
    EXPECT_NE(findNamed(empty, QStringLiteral("New phone")), nullptr);

    int retried = 0;
    LoadFailed failed([&] { ++retried; });
    failed.show();
    EXPECT_NE(findNamed(failed, QStringLiteral("Couldn't load your phones. Check the connection, then try again.")), nullptr);
    QTest::mouseClick(findNamed(failed, QStringLiteral("Try again")), Qt::LeftButton);
    EXPECT_EQ(retried, 1);

    DeviceSkeletons skeletons(4, 120);
    EXPECT_EQ(skeletons.accessibleName(), QStringLiteral("Loading your phones"));
}
