/*
 * Checks that widgets take new content through their setters without being rebuilt. The tests that
 * loop over a table of cases set up focus and hover in a ShownWindow, call one setter, then check
 * that focus, hover and the parts that hold them have survived and that the new content shows.
 * Others compare sizes, running settle() where a layout must catch up first. The KeyedSlot tests
 * cover the case where a view is replaced: a new key builds a new view, which takes over the focus
 * of the old one.
 */
#include "widgets/alert_banner.h"
#include "widgets/fact_line.h"
#include "widgets/keyed_slot.h"
#include "widgets/meta_pill.h"
#include "widgets/screen_header.h"
#include "widgets/settings_row.h"

#include "widget_fixtures.h"

#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "widgets/app_switch.h"
#include "widgets/back_chip.h"
#include "widgets/press_scale.h"
#include "widgets/styled_text.h"
#include "widgets/wrap_row.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A shown, active window holding `child`, so focus and hover behave as on screen.
class ShownWindow {
public:
    // Adding the child to the layout gives it to `window_`, which deletes it. Tests therefore make
    // their widgets with plain new and must not touch them once the ShownWindow is gone. The
    // window is activated and waited for because hasFocus() is true only for a widget in the
    // active window.
    explicit ShownWindow(QWidget* child) {
        auto* layout = new QVBoxLayout(&window_);
        layout->addWidget(child);
        window_.resize(480, 200);
        window_.show();
        window_.activateWindow();
        (void)QTest::qWaitForWindowActive(&window_);
    }

private:
    QWidget window_;
};

// Sends the enter event straight to the widget, so the hover does not depend on where the real
// pointer is.
void hoverOver(QWidget* w) {
    QEnterEvent event(QPointF(10, 10), QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(w, &event);
}

// Lets size changes climb to the window, as the event loop does before the next paint.
void settle() {
    // A parent layout may answer one request by posting another, so several rounds are run. Only
    // layout requests are delivered; deferred deletions stay queued.
    for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Asks the accessibility interface, as a screen reader does, because the spoken name may be put
// together from several parts and need not equal accessibleName().
QString spokenName(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); }

// Starts with each optional text and the chevron present, so a case can change or remove any one
// of them; the row is then spoken as \"Email Not confirmed yet Auto\".
SettingsRow::Options tappableRow() {
    SettingsRow::Options o;
    o.label = QStringLiteral("Email");
    o.status = QStringLiteral("Not confirmed yet");
    o.value = QStringLiteral("Auto");
    o.chevron = true;
    o.onTap = [] {};
    return o;
}

}  // namespace

TEST(SettingsRowInPlace, ASetterKeepsFocusAndHoverAndShowsTheNewText) {
    struct Case {
        const char* name;
        std::function<void(SettingsRow&)> change;
        const char* spoken;
    };
    // The spoken name joins label, status and value with single spaces, and a part that is gone
    // leaves no gap: without its status the row reads \"Email Auto\". Colours, the value's style
    // and the chevron are not spoken, so those cases expect the starting name.
    const Case cases[] = {
        {"label", [](SettingsRow& r) { r.setLabel(QStringLiteral("Work email")); }, "Work email Not confirmed yet Auto"},
        {"status", [](SettingsRow& r) { r.setStatus(QStringLiteral("Confirmed")); }, "Email Confirmed Auto"},
        {"status gone", [](SettingsRow& r) { r.setStatus({}); }, "Email Auto"},
        {"status colour", [](SettingsRow& r) { r.setStatusColor(&AppColors::error); }, "Email Not confirmed yet Auto"},
        {"label colour", [](SettingsRow& r) { r.setLabelColor(&AppColors::textSecondary); }, "Email Not confirmed yet Auto"},
        {"value", [](SettingsRow& r) { r.setValue(QStringLiteral("High")); }, "Email Not confirmed yet High"},
        {"value gone", [](SettingsRow& r) { r.setValue({}); }, "Email Not confirmed yet"},
        {"value style", [](SettingsRow& r) { r.setValueStyle(AppText::label().withColor(&AppColors::error)); },
         "Email Not confirmed yet Auto"},
        {"chevron gone", [](SettingsRow& r) { r.setChevron(false); }, "Email Not confirmed yet Auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new row for each case, so no change carries over into the next.
        auto* row = new SettingsRow(tappableRow());
        ShownWindow window(row);
        PressScale* press = row->press();
        press->setFocus(Qt::TabFocusReason);
        hoverOver(press);
        ASSERT_TRUE(press->hasFocus());
        ASSERT_TRUE(press->pressState().hovered);

        c.change(*row);

        // `press` was fetched before the change; a setter that rebuilt the row would give another
        // pointer here and lose the focus and hover with it.
        EXPECT_EQ(row->press(), press);
        EXPECT_TRUE(press->hasFocus());
        EXPECT_TRUE(press->pressState().hovered);
        EXPECT_EQ(spokenName(press), QString::fromUtf8(c.spoken));
    }
}

TEST(SettingsRowInPlace, AValueOrChevronThatComesAndGoesTakesItsGapWithIt) {
    SettingsRow::Options plain;
    plain.label = QStringLiteral("Email");
    plain.onTap = [] {};
    auto* row = new SettingsRow(plain);
    ShownWindow window(row);
    // The width with neither value nor chevron. The row must return to exactly this, since spacing
    // left behind by a removed part would make it wider.
    const int bare = row->sizeHint().width();
    row->setValue(QStringLiteral("Auto"));
    row->setChevron(true);
    settle();
    EXPECT_TRUE(row->hasChevron());
    const int dressed = row->sizeHint().width();
    EXPECT_GT(dressed, bare);
    row->setValue({});
    row->setChevron(false);
    settle();
    EXPECT_EQ(row->sizeHint().width(), bare);

    // The same parts given at construction must come out as wide as when they are added by
    // setters, so the two ways of filling a row cannot drift apart.
    SettingsRow::Options made = plain;
    made.value = QStringLiteral("Auto");
    made.chevron = true;
    auto* built = new SettingsRow(made);
    ShownWindow other(built);
    EXPECT_EQ(built->sizeHint().width(), dressed);
}

TEST(SettingsRowInPlace, TheRowIsTallOnlyWhileItHasAStatus) {
    auto* row = new SettingsRow(tappableRow());
    ShownWindow window(row);
    // The minimum height is read straight after each setter without settle(): it has to change
    // within the call, in both directions.
    EXPECT_EQ(row->press()->minimumHeight(), Density::rowTall);
    row->setStatus({});
    EXPECT_EQ(row->press()->minimumHeight(), Density::row);
    EXPECT_EQ(row->status(), QString());
    row->setStatus(QStringLiteral("Confirmed"));
    EXPECT_EQ(row->press()->minimumHeight(), Density::rowTall);
    EXPECT_EQ(row->status(), QStringLiteral("Confirmed"));
}

TEST(SettingsRowInPlace, ASwitchRowIsRenamedWithItsLabel) {
    SettingsRow::Options o;
    o.label = QStringLiteral("Sounds");
    auto* toggle = new AppSwitch(false, [](bool) {});
    o.trailing = toggle;
    auto* row = new SettingsRow(o);
    ShownWindow window(row);
    // Focus sits on the trailing switch here, not on the row, so renaming the row must leave that
    // control in place.
    toggle->setFocus(Qt::TabFocusReason);
    row->setLabel(QStringLiteral("Sounds and vibration"));
    EXPECT_TRUE(toggle->hasFocus());
    EXPECT_EQ(row->label(), QStringLiteral("Sounds and vibration"));
    bool named = false;
    // Searches the whole tree below the row, so it does not matter which widget carries the name
    // for the switch.
    for (QWidget* w : row->findChildren<QWidget*>())
        named = named || w->accessibleName() == QStringLiteral("Sounds and vibration");
    EXPECT_TRUE(named);
}

TEST(ScreenHeaderInPlace, TitleAndSubtitleChangeUnderAFocusedHoveredBackChip) {
    struct Case {
        const char* name;
        std::function<void(ScreenHeader&)> change;
        const char* title;
        const char* subtitle;
    };
    const Case cases[] = {
        {"title", [](ScreenHeader& h) { h.setTitle(QStringLiteral("Proxy")); }, "Proxy", "Pixel 7"},
        {"subtitle", [](ScreenHeader& h) { h.setSubtitle(QStringLiteral("Pixel 8")); }, "Settings", "Pixel 8"},
        {"subtitle gone", [](ScreenHeader& h) { h.setSubtitle({}); }, "Settings", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* header = new ScreenHeader({.title = QStringLiteral("Settings"),
                                         .subtitle = QStringLiteral("Pixel 7"),
                                         .onBack = [] {},
                                         .trailing = nullptr,
                                         .titleStyle = std::nullopt});
        ShownWindow window(header);
        BackChip* back = header->backChip();
        back->setFocus(Qt::TabFocusReason);
        hoverOver(back);
        // Measured while the subtitle is still there. Changing a text must keep this height
        // exactly; only removing the subtitle may make the header shorter.
        const int withSubtitle = header->sizeHint().height();

        c.change(*header);
        settle();

        // The chip must be the very object that was focused, not a new one that was given focus
        // afterwards.
        EXPECT_EQ(header->backChip(), back);
        EXPECT_TRUE(back->hasFocus());
        EXPECT_TRUE(back->pressState().hovered);
        EXPECT_EQ(header->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(header->subtitle(), QString::fromUtf8(c.subtitle));
        if (header->subtitle().isEmpty()) EXPECT_LT(header->sizeHint().height(), withSubtitle);
        else EXPECT_EQ(header->sizeHint().height(), withSubtitle);
    }
}

TEST(AlertBannerInPlace, TitleAndMessageChangeUnderFocusAndHover) {
    struct Case {
        const char* name;
        std::function<void(AlertBanner&)> change;
        const char* spoken;
    };
    // Title and message are spoken as one name joined by a comma, so each case also shows that the
    // half it left alone is unchanged.
    const Case cases[] = {
        {"title", [](AlertBanner& b) { b.setTitle(QStringLiteral("Pixel 8 is almost full")); },
         "Pixel 8 is almost full, 90% of storage used."},
        {"message", [](AlertBanner& b) { b.setMessage(QStringLiteral("97% of storage used.")); },
         "Pixel 7 is almost full, 97% of storage used."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the window, so it outlives the banner, whose callback holds a reference
        // to it.
        int taps = 0;
        auto* banner = new AlertBanner(QStringLiteral("Pixel 7 is almost full"), QStringLiteral("90% of storage used."),
                                       &AppColors::warning, [&taps] { ++taps; });
        ShownWindow window(banner);
        banner->setFocus(Qt::TabFocusReason);
        hoverOver(banner);
        ASSERT_TRUE(banner->hasFocus());
        ASSERT_TRUE(banner->pressState().hovered);

        c.change(*banner);

        EXPECT_TRUE(banner->hasFocus());
        EXPECT_TRUE(banner->pressState().hovered);
        EXPECT_EQ(spokenName(banner), QString::fromUtf8(c.spoken));
        // The key goes to the banner after the change, which shows that its callback is still
        // connected and runs once for one press.
        QTest::keyClick(banner, Qt::Key_Space);
        EXPECT_EQ(taps, 1);
    }
}

TEST(FactLineInPlace, ASetterKeepsTheLineItsPartsFocusAndHover) {
    struct Case {
        const char* name;
        std::function<void(FactLine&)> change;
        const char* text;
        const IconSpec* icon;
        ColorRef color;
    };
    // Each row lists the text, icon and colour expected afterwards, including those the setter
    // must leave alone: a new text keeps the check mark and its colour.
    const Case cases[] = {
        {"text", [](FactLine& f) { f.setText(QStringLiteral("Restored at 09:00")); }, "Restored at 09:00", &AppIcons::check,
         &AppColors::online},
        {"icon", [](FactLine& f) { f.setIcon(AppIcons::clock, &AppColors::warning); }, "Backed up", &AppIcons::clock,
         &AppColors::warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line beside a control that holds the focus, as on a card with a button.
        auto* card = new QWidget;
        auto* column = new QVBoxLayout(card);
        auto* fact = new FactLine(QStringLiteral("Backed up"), AppIcons::check, &AppColors::online);
        auto* button = new QPushButton(QStringLiteral("Restore"));
        column->addWidget(fact);
        column->addWidget(button);
        ShownWindow window(card);
        button->setFocus(Qt::TabFocusReason);
        // The pointer is moved through QTest here because the checks read underMouse() on the
        // line, not a pressState().
        QTest::mouseMove(fact, fact->rect().center());
        ASSERT_TRUE(button->hasFocus());
        ASSERT_TRUE(fact->underMouse());
        // QPointers turn null when their object is deleted, so a part that was replaced fails the
        // comparison below even if the new one landed at the same address.
        const QPointer<AppIcon> icon = fact->findChild<AppIcon*>();
        const QPointer<StyledText> text = fact->findChild<StyledText*>();
        ASSERT_TRUE(icon && text);

        c.change(*fact);

        EXPECT_EQ(fact->findChild<AppIcon*>(), icon.data());
        EXPECT_EQ(fact->findChild<StyledText*>(), text.data());
        EXPECT_TRUE(button->hasFocus());
        EXPECT_TRUE(fact->underMouse());
        EXPECT_EQ(fact->text(), QString::fromUtf8(c.text));
        // Compared by address: the icon must refer to the shared spec itself, not to a copy with
        // equal contents.
        EXPECT_EQ(&icon->spec(), c.icon);
        EXPECT_EQ(icon->color(), c.color);
    }
}

TEST(MetaPillInPlace, ANewTextResizesThePillAndMovesThePillsAfterIt) {
    // The 6 is the gap between pills, which returns in the last check: the second pill starts at
    // the first one's width plus 6.
    auto* row = new WrapRow(6);
    auto* region = new MetaPill(QStringLiteral("US"));
    auto* android = new MetaPill(QStringLiteral("Android 14"));
    row->setViews({region, android});
    ShownWindow window(row);
    settle();
    const QPointer<MetaPill> kept(region);

    region->setText(QStringLiteral("Frankfurt, Germany"));
    settle();

    ASSERT_FALSE(kept.isNull());
    // Same pills in the same order: the row was not filled again to take in the longer text.
    EXPECT_EQ(row->views(), (QList<QWidget*>{region, android}));
    EXPECT_EQ(region->text(), QStringLiteral("Frankfurt, Germany"));
    EXPECT_EQ(region->accessibleName(), QStringLiteral("Frankfurt, Germany"));
    // The pill must be given exactly the width its new text asks for, so that the next pill moves
    // along by the same amount.
    EXPECT_EQ(region->width(), region->sizeHint().width());
    EXPECT_EQ(android->x(), region->width() + 6);
}

TEST(KeyedSlot, MakesTheViewAgainOnlyWhenTheKeyChanges) {
    auto* slot = new KeyedSlot;
    ShownWindow window(slot);
    int made = 0;
    // Counts its calls, so the test can tell a view that was kept from one that was built again.
    const auto make = [&made] {
        ++made;
        return new SettingsRow(tappableRow());
    };
    SettingsRow* first = slot->place(QStringLiteral("page"), make);
    // With an unchanged key the slot returns the view it already holds and does not call `make`.
    EXPECT_EQ(slot->place(QStringLiteral("page"), make), first);
    EXPECT_EQ(made, 1);

    // The outgoing view has to hold the focus, or there would be nothing to hand to the next one.
    first->press()->setFocus(Qt::TabFocusReason);
    const QPointer<SettingsRow> old(first);
    SettingsRow* second = slot->place(QStringLiteral("panel"), make);
    EXPECT_EQ(made, 2);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->press()->hasFocus());
    // No event loop runs here, so any deferred deletion is delivered by hand; `old` turns null
    // only once the first row is really destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST(KeyedSlot, HandsFocusToTheFirstControlThatIsShownAndEnabled) {
    auto* slot = new KeyedSlot;
    ShownWindow window(slot);
    auto* old = slot->place(QStringLiteral("one"), [] { return new QPushButton(QStringLiteral("Old")); });
    old->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(old->hasFocus());

    QWidget* next = slot->place(QStringLiteral("two"), [] {
        auto* view = new QWidget;
        auto* column = new QVBoxLayout(view);
        const auto button = [column](const char* name) {
            auto* b = new QPushButton(QString::fromLatin1(name));
            b->setAccessibleName(QString::fromLatin1(name));
            column->addWidget(b);
            return b;
        };
        // The unsuitable buttons come before the right one, so a handover that merely took the
        // first button would end on the wrong one.
        button("Hidden")->hide();
        button("Disabled")->setEnabled(false);
        auto* box = new QWidget;   // a hidden holder hides what it holds
        auto* inner = new QVBoxLayout(box);
        auto* held = new QPushButton(QStringLiteral("Held"));
        inner->addWidget(held);
        column->addWidget(box);
        // `Held` is enabled and is never told to hide itself; it is ruled out only because of its
        // parent, so a control's ancestors count as well.
        box->hide();
        button("Shown");
        return view;
    });
    QPushButton* focused = nullptr;
    // The search reaches nested buttons too, `Held` among them, so focus that landed on a wrong
    // button is found and fails the name check.
    for (auto* b : next->findChildren<QPushButton*>())
        if (b->hasFocus()) focused = b;
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->accessibleName(), QStringLiteral("Shown"));
}
