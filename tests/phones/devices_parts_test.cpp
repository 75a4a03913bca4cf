// The pane's tile and its loading and failure forms as a user and a screen reader meet them:
// the name line's room, the ring that follows its phone, what the live regions let through.

#include "phones/devices_pane_parts.h"
#include "theme/app_icons.h"
#include "theme/reduced_motion.h"
#include "widgets/hover_ring.h"
#include "widgets/navigator.h"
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

#include <memory>

using namespace test;
using namespace std::chrono_literals;

namespace {

// Builds a phone whose paid time ends `left` after `now`. A negative `left` gives one that has
// already run out.
RozorOdive phoneLeft(const QDateTime& now, std::chrono::milliseconds left, DeviceStatus status = DeviceStatus::online) {
    RozorOdive phone;
    phone.id = QStringLiteral("ph-1");
    phone.name = QStringLiteral("Work phone");
    phone.status = status;
    phone.paidUntil = now.addMSecs(left.count());
    // Whole days only, with the rest cut off: 3h 10min is 11,400,000 ms against 86,400,000 in a
    // day, so 0, while 30 * 24h gives 30. The clamp keeps a phone that ran out days ago at 0
    // instead of a negative count.
    phone.daysLeft = int(std::max<qint64>(0, left.count() / (24 * 3600 * 1000)));
    return phone;
}

// Every name a screen reader reaches walking down from `root`.
QStringList reachableNames(QAccessibleInterface* root) {
    // Depth first, a parent's name before its children's. Repeats are kept, which lets a caller
    // count how often a name is read; a null interface adds nothing.
    QStringList names;
    if (!root) return names;
    const QString name = root->text(QAccessible::Name);
    if (!name.isEmpty()) names << name;
    for (int i = 0; i < root->childCount(); ++i) names << reachableNames(root->child(i));
    return names;
}

QStringList reachableNames(QWidget* root) { return reachableNames(QAccessible::queryAccessibleInterface(root)); }

class DevicesParts : public ::testing::Test {
protected:
    void SetUp() override { ReducedMotion::overrideForTests(true); }
    void TearDown() override {
        // Drained before the override is lifted, so events a test left queued still run with
        // reduced motion on.
        drainEvents();
        ReducedMotion::overrideForTests(std::nullopt);
    }
    TestClock clock;
};

// Finds the name label by the text phoneLeft() gives every phone, so the two strings must stay
// equal. The label belongs to the tile and must not outlive it; null means no label matched.
StyledText* nameOf(const GridDeviceTile& tile) {
    for (StyledText* text : tile.findChildren<StyledText*>())
        if (text->text() == QStringLiteral("Work phone")) return text;
    return nullptr;
}

}  // namespace

TEST_F(DevicesParts, TheNameTakesThePillsRoomAndItsGapWhenThereIsNoPill) {
    struct Case { std::chrono::milliseconds left; bool pill; };
    const Case cases[] = {{3h + 10min, true}, {-1s, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pill);
        GridDeviceTile tile(phoneLeft(clock.now(), c.left), 160, {});
        tile.show();
        drainEvents();
        StyledText* name = nameOf(tile);
        ASSERT_NE(name, nullptr);
        // QRect::right() is the last pixel inside, x + width - 1, so one is added to get the edge
        // itself: a label at 0 and 100 wide has right() 99 and its edge at 100.
        const int nameRight = name->geometry().right() + 1;
        ASSERT_EQ(tile.pill()->isVisible(), c.pill);
        if (c.pill) {
            // geometry() is relative to the label's parent, so the pill's corner is mapped into
            // that same widget before the two are subtracted.
            const int pillLeft = tile.pill()->mapTo(name->parentWidget(), QPoint(0, 0)).x();
            EXPECT_EQ(pillLeft - nameRight, int(GridDeviceTile::pillGap));
        } else {
            EXPECT_EQ(nameRight, name->parentWidget()->width());
        }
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

    RozorOdive phone = phoneLeft(clock.now(), 30 * 24h);
    int asked = 0;
    GridDeviceTile::Actions actions;
    // Holds `phone` and `asked` by reference, so a later change to the local phone alters what the
    // next call offers, and each call is counted.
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
    // Zero covers building and showing the tile as well as the setPhone() call just above.
    EXPECT_EQ(asked, 0);

    // The hover is a synthetic event sent straight to the ring, so the result does not hang on
    // where the real pointer is. The ring then opens once the test clock has moved by showDelay,
    // with no real waiting.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), ring->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(ring, &enter);
    clock.advance(HoverRing::showDelay);
    ASSERT_TRUE(ring->isOpen());
    drainEvents();
    EXPECT_NE(findNamed(*window, QStringLiteral("Power off")), nullptr);

    phone.status = DeviceStatus::offline;
    tile->setPhone(phone);
    drainEvents();
    EXPECT_TRUE(ring->isOpen());
    // The old label has to be gone as well as the new one present; otherwise a ring that merely
    // added an action would pass.
    EXPECT_EQ(findNamed(*window, QStringLiteral("Power off")), nullptr);
    EXPECT_NE(findNamed(*window, QStringLiteral("Power on")), nullptr);
    // `window` was declared first and would be destroyed last, after the `phone` and `asked` that
    // the callback refers to. Resetting it here takes the widgets down while both still exist.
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
    // Title and text joined into one sentence pair. QStringList::contains() compares whole
    // strings, so this name does not count as a match for either half in the checks below.
    const QString spoken = QStringLiteral("Couldn't load your phones. Check the connection, then try again.");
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
