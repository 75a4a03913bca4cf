/*
 * Tests AppDropdown through a real window: the closed field's text, colour and size, the menu it
 * opens, and what it reports for a pick or a dismissal. StatusField builds a field over two
 * statuses and collects each onChanged value, open() activates it and returns the menu route on
 * top, and closed() waits until no route is left. Reports are therefore read only after closed()
 * has succeeded. The last test covers the equality and hash of DropdownChoice, the value wrapper.
 */
#include "widgets/app_dropdown.h"

#include "modal_fixtures.h"

#include "theme/app_icons.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"

#include <gtest/gtest.h>

namespace {

// Any value but "running" reads as "Stopped", an invalid one included, so an unset field must get
// its text from the label instead.
QString statusText(const QVariant& v) {
    return v.toString() == QStringLiteral("running") ? QStringLiteral("Running") : QStringLiteral("Stopped");
}

// A dropdown over two statuses, shown in `w`, recording what it reports.
struct StatusField {
    StatusField(ModalWindow& w, const QVariant& value, qreal height = 28) {
        AppDropdown::Options options;
        options.label = QStringLiteral("Status");
        options.value = value;
        options.options = {QStringLiteral("running"), QStringLiteral("stopped")};
        options.labelOf = statusText;
        // The callback holds this object's address, so a StatusField must stay where it was built
        // for as long as its field can report.
        options.onChanged = [this](const QVariant& v) { reports << v; };
        options.noneLabel = QStringLiteral("Any");
        options.height = height;
        // The window is the parent and owns the field, so the ModalWindow has to be declared
        // before the StatusField that uses it.
        field = new AppDropdown(options, &w.window);
        field->move(20, 60);
        field->show();
    }
    // Gives null when nothing opened or when the top route is no menu, so callers assert on the
    // result before using it.
    AppMenuRoute* open(ModalWindow& w) {
        field->activate();
        return qobject_cast<AppMenuRoute*>(ModalRoute::topOf(&w.window));
    }
    static bool closed(ModalWindow& w) {
        const bool gone = test::waitUntil([&] { return ModalRoute::topOf(&w.window) == nullptr; }, std::chrono::seconds(5));
        // One more round of events lets work queued by the closing run before the caller looks at
        // the reports.
        QCoreApplication::processEvents();
        return gone;
    }

    AppDropdown* field = nullptr;
    QList<QVariant> reports;
};

}  // namespace

TEST(AppDropdown, ShowsItsLabelUntilAValueIsChosen) {
    ModalWindow w;
    StatusField none(w, {});
    EXPECT_EQ(none.field->shownText(), QStringLiteral("Status"));
    EXPECT_EQ(none.field->textColor(), AppColors::textSecondary());
    EXPECT_EQ(none.field->accessibleName(), QStringLiteral("Status"));
    StatusField running(w, QStringLiteral("running"));
    EXPECT_EQ(running.field->shownText(), QStringLiteral("Running"));
    EXPECT_EQ(running.field->textColor(), AppColors::accent());
    EXPECT_EQ(running.field->accessibleName(), QStringLiteral("Status"));
    EXPECT_EQ(running.field->accessibleDescription(), QStringLiteral("Running"));
}

TEST(AppDropdown, TakesTheLargeLookFromFortyHigh) {
    ModalWindow w;
    // The icon is compared by address, so a case names the very AppIcons object expected and not a
    // lookalike.
    struct Case { qreal height; bool large; const IconSpec* icon; };
    // 39 and 40 sit on either side of the threshold: the large look begins at exactly 40.
    const Case cases[] = {{28, false, &AppIcons::moreVertical}, {39, false, &AppIcons::moreVertical},
                          {40, true, &AppIcons::chevronDown}, {44, true, &AppIcons::chevronDown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        StatusField s(w, {}, c.height);
        EXPECT_EQ(s.field->isLarge(), c.large);
        EXPECT_EQ(&s.field->icon(), c.icon);
        EXPECT_EQ(s.field->sizeHint().height(), int(c.height));
    }
    // The large look's wider padding, gap and text make the same label wider.
    StatusField small(w, {}, 28), large(w, {}, 44);
    EXPECT_GT(large.field->sizeHint().width(), small.field->sizeHint().width());
}

TEST(AppDropdown, ItsMenuListsTheHeadingTheNoneEntryAndTheOptionsUnderTheField) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    StatusField s(w, QStringLiteral("stopped"));
    AppMenuRoute* menu = s.open(w);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->card()->width(), int(style::Dropdown::standard().menuWidth));
    EXPECT_EQ(menu->card()->geometry().left(), s.field->mapTo(&w.window, QPoint(0, 0)).x());
    const QList<AppMenuEntry> entries = s.field->menuEntries();
    QStringList labels;
    for (const AppMenuEntry& e : entries) labels << e.label;
    // Row numbers in these tests follow this list: 0 is the heading, 1 the none entry, 2 "Running"
    // and 3 "Stopped".
    EXPECT_EQ(labels, (QStringList{"Status", "Any", "Running", "Stopped"}));
    EXPECT_TRUE(entries[0].isHeader());
    EXPECT_FALSE(menu->list()->row(1)->isSelected());
    EXPECT_TRUE(menu->list()->row(3)->isSelected());
    menu->close();
    ASSERT_TRUE(StatusField::closed(w));
}

TEST(AppDropdown, ReportsEveryPickAndNothingForADismissal) {
    ReducedMotionGuard still(true);
    enum class Pick { noneWhileNone, currentValue, other, outside, escape };
    // An empty reports list means that onChanged must not run at all, while a list holding an
    // invalid QVariant means that it runs once and reports none.
    struct Case { const char* name; QVariant value; Pick pick; int markedRow; QList<QVariant> reports; };
    const Case cases[] = {
        {"no value: the none entry is marked and reports none again", {}, Pick::noneWhileNone, 1, {QVariant()}},
        {"the current value still reports", QStringLiteral("running"), Pick::currentValue, 2, {QStringLiteral("running")}},
        {"another value", QStringLiteral("running"), Pick::other, 2, {QStringLiteral("stopped")}},
        {"a press outside", QStringLiteral("running"), Pick::outside, 2, {}},
        {"escape", {}, Pick::escape, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalWindow w;
        StatusField s(w, c.value);
        AppMenuRoute* menu = s.open(w);
        ASSERT_NE(menu, nullptr);
        // Starts at 1 because row 0 is the heading. Checking all three rows also proves that no
        // second entry is marked.
        for (int row = 1; row <= 3; ++row) EXPECT_EQ(menu->list()->row(row)->isSelected(), row == c.markedRow) << row;
        switch (c.pick) {
        case Pick::noneWhileNone: menu->list()->row(1)->activate(); break;
        case Pick::currentValue: menu->list()->row(2)->activate(); break;
        case Pick::other: menu->list()->row(3)->activate(); break;
        // The click goes to the route itself, at a point far from the field at (20, 60) and the
        // menu card under it.
        case Pick::outside: QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(700, 500)); break;
        case Pick::escape: w.key(Qt::Key_Escape); break;
        }
        ASSERT_TRUE(StatusField::closed(w));
        ASSERT_EQ(s.reports.size(), c.reports.size());
        for (qsizetype i = 0; i < c.reports.size(); ++i) {
            // Validity is compared as well as value, since "none" is reported as an invalid
            // QVariant.
            EXPECT_EQ(s.reports[i].isValid(), c.reports[i].isValid());
            EXPECT_EQ(s.reports[i], c.reports[i]);
        }
    }
}

TEST(AppDropdown, AFieldThatIsNotShownOpensNothing) {
    ModalWindow w;
    StatusField s(w, {});
    s.field->hide();
    s.field->activate();
    EXPECT_EQ(ModalRoute::topOf(&w.window), nullptr);
}

TEST(DropdownChoice, EqualsByTheValueItHolds) {
    EXPECT_EQ(QVariant::fromValue(DropdownChoice{}), QVariant::fromValue(DropdownChoice{}));
    EXPECT_EQ(QVariant::fromValue(DropdownChoice{5}), QVariant::fromValue(DropdownChoice{5}));
    EXPECT_NE(QVariant::fromValue(DropdownChoice{}), QVariant::fromValue(DropdownChoice{5}));
    EXPECT_NE(QVariant::fromValue(DropdownChoice{4}), QVariant::fromValue(DropdownChoice{5}));
    // A choice that holds nothing still makes a valid QVariant, so it can be told from QVariant(),
    // which the dropdown uses for no value.
    EXPECT_TRUE(QVariant::fromValue(DropdownChoice{}).isValid());
    // Equal choices must hash alike, or they could not serve as keys of a QHash or QSet.
    EXPECT_EQ(qHash(DropdownChoice{QStringLiteral("a")}), qHash(DropdownChoice{QStringLiteral("a")}));
}
