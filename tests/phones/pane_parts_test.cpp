// The views the phones pane is built from: the time pill and its rule, the status mark's words,
// a tile of a phone being set up, and the empty and failure forms.

#include "phones/devices_pane_parts.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/reduced_motion.h"
#include "widgets/hover_ring.h"
#include "widgets/navigator.h"
#include "widgets/phone_status_mark.h"
#include "widgets/setting_up_line.h"
#include "widgets/styled_text.h"

#include "support/accessible.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace test;
using namespace std::chrono_literals;

namespace {

// Checks the phones pane's building blocks as free-standing widgets, with no service or signed-in
// state behind them. A phone record is built from the clock's time and the time left on it, given
// to a pill, status mark or tile, and the widget is then read back through its text, colour,
// geometry and accessible names. Both fixtures force reduced motion, so a change of state can be
// checked straight after it is made. The second half looks at laid-out tiles and at the accessible
// tree, so those tests show the widget and mostly let pending events run before measuring.
RozorOdive phoneEnding(const QDateTime& now, std::chrono::milliseconds left, DeviceStatus status = DeviceStatus::online) {
    RozorOdive phone;
    phone.id = QStringLiteral("ph-1");
    phone.name = QStringLiteral("Work phone");
    phone.status = status;
    phone.paidUntil = now.addMSecs(left.count());
    // Whole days, rounded down: 48h + 1min gives 2 and 59min + 30s gives 0. The lower bound keeps
    // a phone several days past its time from getting a negative count.
    phone.daysLeft = int(std::max<qint64>(0, left.count() / (24 * 3600 * 1000)));
    return phone;
}

// Forces reduced motion for each test and lifts it again afterwards. The setting is static, so one
// left in place would carry over into other tests of the same process.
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
    // Time is rounded down to its largest unit, so 3h + 10min reads 3h, but the last minute never
    // reads 0m: 20s gives 1m. Status is looked at before time: with the same five days left, an
    // expired phone reads Expired and one being set up has no label.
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
    // Unlike label(), the constructor is not handed the time and finds it by itself. The odd 30
    // seconds keep the reading inside the 59th minute.
    TimePill soon(phoneEnding(now, 59min + 30s));
    EXPECT_EQ(soon.text(), QStringLiteral("59m"));
    EXPECT_EQ(soon.accessibleName(), QStringLiteral("59m left"));
    EXPECT_EQ(soon.color(), AppColors::warning());
    // Twelve days remain on this one, so both the word and the error colour come from the status
    // and not from the time. The spoken name also drops the "left" that a countdown carries.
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
    // For a phone kept after a transfer the spoken words leave out who it came from, even though
    // an address is on record.
    phone.sharedFrom = SharedFrom{QStringLiteral("sh-1"), QStringLiteral("anna@orvane.example"), true, {}};
    EXPECT_EQ(TileStatusIndicator::spoken(phone), QStringLiteral("Online, kept after transfer"));
    phone.sharedFrom->fromTransfer = false;
    phone.status = DeviceStatus::offline;
    // No separate display name was given, so "Anna" has to come from the address: the part before
    // the @, with a capital letter.
    EXPECT_EQ(TileStatusIndicator::spoken(phone), QStringLiteral("Offline, from Anna"));
}

TEST_F(PaneParts, ATileOfAPhoneBeingSetUpIsDimmedWithItsSetUpLineAndNoPill) {
    RozorOdive phone = phoneEnding(clock.now(), 30 * 24h, DeviceStatus::provisioning);
    phone.setUpProgress = 0.4;
    // An empty set of actions is enough here, since this test looks at the tile's appearance and
    // does not press it.
    GridDeviceTile tile(phone, 120, {});
    // A child of a window that is not shown reports itself invisible. Without this call the pill's
    // check would pass for the wrong reason and the set-up line's check would fail.
    tile.show();
    EXPECT_FALSE(tile.pill()->isVisible());
    EXPECT_DOUBLE_EQ(tile.picture()->opacity(), TilePicture::provisioningOpacity);
    ASSERT_TRUE(tile.setUpLine()->isVisible());
    // The fraction 0.4 from the phone is shown as a whole percentage, 40.
    EXPECT_EQ(tile.setUpLine()->percent(), 40);
    // The mark is worked out from the phone record alone, so it can be asked without going through
    // the tile.
    EXPECT_FALSE(PhoneStatusMark::of(phone).endless);

    // From 95 % the service says the set-up is finishing: the ring turns without end.
    phone.setUpProgress = 0.95;
    phone.settingUp = true;
    tile.setPhone(phone);
    EXPECT_TRUE(PhoneStatusMark::of(phone).endless);

    // Finishing the set-up changes three fields together, and the same tile has to turn back into
    // an ordinary one: full opacity, no set-up line, and the pill back in its place.
    phone.status = DeviceStatus::online;
    phone.setUpProgress = 1;
    phone.settingUp = false;
    tile.setPhone(phone);
    EXPECT_DOUBLE_EQ(tile.picture()->opacity(), 1.0);   // reduced motion: at once
    EXPECT_FALSE(tile.setUpLine()->isVisible());
    EXPECT_TRUE(tile.pill()->isVisible());
    // The paid time was set to exactly 30 days with nothing to spare. The reading therefore
    // depends on the test clock standing still: a moment later, rounding down would give 29d.
    EXPECT_EQ(tile.pill()->accessibleName(), QStringLiteral("30d left"));
}

TEST_F(PaneParts, ATapAndASecondaryClickRunTheirActions) {
    // The actions capture these two by reference, so they are declared before the tile and outlive
    // it.
    int taps = 0;
    QPoint menuAt;
    GridDeviceTile tile(phoneEnding(clock.now(), 30 * 24h), 120,
                        {.tap = [&] { ++taps; }, .secondary = [&](const QPoint& at) { menuAt = at; }, .ring = {}});
    tile.show();
    // Presses are sent to the inner pressable, which is what reacts to them, and not to the tile
    // around it.
    QTest::mouseClick(tile.pressable(), Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(tile.pressable(), Qt::RightButton, {}, QPoint(60, 60));
    // The secondary action is handed a point in screen coordinates, which is what placing a menu
    // needs, so the local (60, 60) is mapped before comparing.
    EXPECT_EQ(menuAt, tile.pressable()->mapToGlobal(QPoint(60, 60)));
    // Still one: a right click must not count as a tap as well.
    EXPECT_EQ(taps, 1);
}

TEST_F(PaneParts, TheEmptyFormsAndTheFailureSayWhatToDo) {
    int cleared = 0;
    // The flag picks between two forms. With true, a search or filter has hidden the phones, and
    // the way out is to clear it.
    NoResults noMatch(true, [&] { ++cleared; });
    noMatch.show();
    EXPECT_NE(findNamed(noMatch, QStringLiteral("No devices match")), nullptr);
    EXPECT_NE(findNamed(noMatch, QStringLiteral("Try a different search or filter.")), nullptr);
    QTest::mouseClick(findNamed(noMatch, QStringLiteral("Clear filters")), Qt::LeftButton);
    EXPECT_EQ(cleared, 1);

    // With false there are no phones at all, so the form offers a new one. The clearing callback
    // is still passed in, but no button leads to it.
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

// The tile and its loading and failure forms as a screen reader meets them: the name line's
// room, the ring that follows its phone, what the live regions let through.
namespace {

// Every name a screen reader reaches walking down from `root`.
QStringList reachableNames(QAccessibleInterface* root) {
    QStringList names;
    // Ends the branch both for a widget without an accessible interface and for a child index that
    // yields none.
    if (!root) return names;
    const QString name = root->text(QAccessible::Name);
    // A nameless node adds nothing, but its children are still visited. Repeated names are kept,
    // because a caller counts them to show that a sentence is read once.
    if (!name.isEmpty()) names << name;
    for (int i = 0; i < root->childCount(); ++i) names << reachableNames(root->child(i));
    return names;
}

QStringList reachableNames(QWidget* root) { return reachableNames(QAccessible::queryAccessibleInterface(root)); }

class DevicesParts : public ::testing::Test {
protected:
    void SetUp() override { ReducedMotion::overrideForTests(true); }
    void TearDown() override {
        // Work still queued by the test runs while reduced motion is in force. Lifting the
        // override first would let that work run under the platform's own setting.
        drainEvents();
        ReducedMotion::overrideForTests(std::nullopt);
    }
    TestClock clock;
};

// Finds the name line by the text phoneEnding() gives to its phones, so it returns null for a
// phone that has been renamed.
StyledText* nameOf(const GridDeviceTile& tile) {
    for (StyledText* text : tile.findChildren<StyledText*>())
        if (text->text() == QStringLiteral("Work phone")) return text;
    return nullptr;
}

}  // namespace

TEST_F(DevicesParts, TheNameTakesThePillsRoomAndItsGapWhenThereIsNoPill) {
    struct Case { std::chrono::milliseconds left; bool pill; };
    // One second past the paid time there is no label, as the label test shows, and so no pill.
    // That makes -1s the case in which the name gets the whole line.
    const Case cases[] = {{3h + 10min, true}, {-1s, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pill);
        GridDeviceTile tile(phoneEnding(clock.now(), c.left), 160, {});
        tile.show();
        drainEvents();
        StyledText* name = nameOf(tile);
        ASSERT_NE(name, nullptr);
        // QRect::right() is the last pixel inside, left + width - 1. Adding one gives the outer
        // edge, so the difference from the pill's left edge is the true gap.
        const int nameRight = name->geometry().right() + 1;
        ASSERT_EQ(tile.pill()->isVisible(), c.pill);
        if (c.pill) {
            // The pill need not share a parent with the name, so its left edge is mapped into the
            // coordinates the name's geometry uses.
            const int pillLeft = tile.pill()->mapTo(name->parentWidget(), QPoint(0, 0)).x();
            EXPECT_EQ(pillLeft - nameRight, int(GridDeviceTile::pillGap));
        } else {
            // Reaching the parent's full width proves that neither the pill's room nor its gap is
            // held back.
            EXPECT_EQ(nameRight, name->parentWidget()->width());
        }
    }
}

TEST_F(DevicesParts, ThePillStaysWholeAtItsOwnSizeAndALongNameGivesWay) {
    // The grid's narrowest tiles: 119 px.
    struct Case { std::chrono::milliseconds left; DeviceStatus status; const char* label; };
    const Case cases[] = {{12 * 24h, DeviceStatus::expired, "Expired"}, {20 * 24h + 1h, DeviceStatus::online, "20d"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RozorOdive phone = phoneEnding(clock.now(), c.left, c.status);
        phone.name = QStringLiteral("Archive of the old photos");
        GridDeviceTile tile(phone, 119, {});
        tile.show();
        drainEvents();
        ASSERT_EQ(tile.pill()->text(), c.label);
        // Text advances are fractional and widget widths are whole pixels, so the need is rounded
        // up: an advance of 30.2 takes 31 pixels.
        EXPECT_GE(tile.pill()->width(), std::ceil(TimePill::textStyle().advance(tile.pill()->text())));
        StyledText* name = nullptr;
        for (StyledText* text : tile.findChildren<StyledText*>())
            if (text->text() == phone.name) name = text;
        ASSERT_TRUE(name);
        // Narrower than its own text: on a tile this small it is the name that gets shortened.
        EXPECT_LT(name->width(), name->textStyle().advance(phone.name));
        // The pill's right edge, mapped into the tile, must not run past the tile's border.
        EXPECT_LE(tile.pill()->mapTo(&tile, QPoint(tile.pill()->width(), 0)).x(), tile.width());
    }
}

TEST_F(DevicesParts, AnOpenRingOffersWhatTheChangedPhoneAllows) {
    auto window = std::make_unique<QWidget>();
    window->resize(500, 500);
    auto* page = new QWidget;
    auto* root = new Navigator(page, window.get());
    auto* windowLayout = new QVBoxLayout(window.get());
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(root);

    RozorOdive phone = phoneEnding(clock.now(), 30 * 24h);
    int asked = 0;
    GridDeviceTile::Actions actions;
    // Builds the list afresh on each call from the local phone, which is captured by reference.
    // The counter shows when the ring asks.
    actions.ring = [&]() -> QList<RingAction> {
        ++asked;
        const bool running = phone.status == DeviceStatus::online;
        return {{running ? QStringLiteral("Power off") : QStringLiteral("Power on"), &AppIcons::power, [](const QRect&) {}}};
    };
    auto* tile = new GridDeviceTile(phone, 120, std::move(actions), page);
    tile->move(40, 40);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    HoverRing* ring = tile->ring();
    ASSERT_NE(ring, nullptr);

    // A closed ring is not asked on every notification.
    tile->setPhone(phone);
    EXPECT_EQ(asked, 0);

    // The pointer's arrival is sent by hand, so the test does not depend on where the real cursor
    // is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), ring->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(ring, &enter);
    // Moving the test clock past the delay opens the ring without a real wait.
    clock.advance(HoverRing::showDelay);
    ASSERT_TRUE(ring->isOpen());
    drainEvents();
    EXPECT_NE(findNamed(*window, QStringLiteral("Power off")), nullptr);

    phone.status = DeviceStatus::offline;
    // The open ring must take up the new phone in place: it stays open while its entry changes
    // from "Power off" to "Power on".
    tile->setPhone(phone);
    drainEvents();
    EXPECT_TRUE(ring->isOpen());
    EXPECT_EQ(findNamed(*window, QStringLiteral("Power off")), nullptr);
    EXPECT_NE(findNamed(*window, QStringLiteral("Power on")), nullptr);
    // Locals are destroyed in reverse order, so the phone and the counter would go before the
    // window. Deleting the window first means no widget outlives what its actions refer to.
    window.reset();
}

TEST_F(DevicesParts, LoadingAndFailureAreEachOneLiveRegionReadOnce) {
    DeviceSkeletons skeletons(4, 120);
    skeletons.show();
    QAccessibleInterface* loading = QAccessible::queryAccessibleInterface(&skeletons);
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->role(), QAccessible::AlertMessage);
    EXPECT_EQ(loading->text(QAccessible::Name), QStringLiteral("Loading your phones"));
    EXPECT_EQ(loading->childCount(), 0);   // the placeholders are not there for a screen reader

    LoadFailed failed([] {});
    failed.show();
    const QString spoken = QStringLiteral("Couldn't load your phones. Check the connection, then try again.");
    // The region is found by its own accessible name, which joins the title and the text into the
    // one sentence to be announced.
    QWidget* region = findNamed(failed, spoken);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(region)->role(), QAccessible::AlertMessage);
    // The title and the text sit inside the region and are not read a second time; the button is.
    const QStringList names = reachableNames(&failed);
    EXPECT_EQ(names.count(spoken), 1);
    EXPECT_FALSE(names.contains(QStringLiteral("Couldn't load your phones")));
    EXPECT_FALSE(names.contains(QStringLiteral("Check the connection, then try again.")));
    EXPECT_TRUE(names.contains(QStringLiteral("Try again")));
}
