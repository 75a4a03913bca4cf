// Live regions: the alert role and name screen readers follow, with or without what is inside.

#include "widgets/live_region.h"

#include "accessibility_events.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(LiveRegion, IsAnAlertNamedByWhatItSaysWithItsInsideKeptOrClosed) {
    // The layout is no widget and does not count, so keeping the inside gives 2 children, the
    // label and the button, and closing it gives 0.
    struct Case { LiveRegion::Inside inside; int children; };
    const Case cases[] = {{LiveRegion::Inside::children, 2}, {LiveRegion::Inside::nothing, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.children);
        QWidget region;
        auto* layout = new QVBoxLayout(&region);
        layout->addWidget(new QLabel(QStringLiteral("Title")));
        layout->addWidget(new QPushButton(QStringLiteral("Retry")));
        LiveRegion::mark(&region, QStringLiteral("Title. Text"), c.inside);
        region.show();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&region);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::AlertMessage);
        EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Title. Text"));
        EXPECT_EQ(node->childCount(), c.children);
    }
    // An unmarked widget is the control: it shows that the alert role comes from mark and not from
    // QWidget itself.
    QWidget plain;
    EXPECT_NE(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::AlertMessage);
}

TEST(LiveRegion, AWidgetAskedAboutBeforeItIsMarkedBecomesTheRegion) {
    // A text names itself when made, and naming makes Qt build (and keep) its interface.
    QLabel title;
    title.setAccessibleName(QStringLiteral("Couldn't load"));
    // This query also makes sure an interface is cached before the marking, so mark has to work on
    // an object whose interface Qt already holds.
    ASSERT_NE(QAccessible::queryAccessibleInterface(&title)->role(), QAccessible::AlertMessage);
    LiveRegion::mark(&title, QStringLiteral("Couldn't load"));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&title);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::AlertMessage);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Couldn't load"));
}

TEST(LiveRegion, ANewNameIsToldAndTheSameNameIsNot) {
    AccessibilityEventLog log;
    // Qt passes accessibility updates on only while accessibility is active; otherwise the last
    // expectation would fail whatever rename does.
    if (!QAccessible::isActive()) GTEST_SKIP() << "no accessibility backend";
    QWidget region;
    LiveRegion::mark(&region, QStringLiteral("Opening"));
    LiveRegion::rename(&region, QStringLiteral("Opening"));
    // The log has existed since before mark, so this covers the first naming as well as the
    // repeated one.
    EXPECT_FALSE(AccessibilityEventLog::of(&region).contains(QAccessible::NameChanged));
    // A real change has to do both: store the new name on the widget and send NameChanged for it.
    LiveRegion::rename(&region, QStringLiteral("Reconnecting"));
    EXPECT_EQ(region.accessibleName(), QStringLiteral("Reconnecting"));
    EXPECT_TRUE(AccessibilityEventLog::of(&region).contains(QAccessible::NameChanged));
}
