// The settings dialog over the signed-in shell: its sections, sizing, rail and tabs, and the
// sections built here, against the stand-in.

#include "shell/settings_dialog.h"

#include "shell_fixture.h"

#include "account/account_switcher.h"
#include "desktop/window_frame.h"
#include "platform/launcher.h"
#include "shell/settings_nav.h"
#include "shell/settings_sections.h"
#include "site.h"
#include "state/local_flags_area.h"
#include "state/preferences_area.h"
#include "support/support_screen.h"
#include "support/support_thread.h"
#include "viewer/viewer_tour.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/stock_style.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_button.h"
#include "widgets/app_theme.h"
#include "widgets/focus_wrap.h"
#include "widgets/info_button.h"
#include "widgets/modal_fixtures.h"
#include "widgets/navigator.h"
#include "widgets/select_box.h"
#include "widgets/setting_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast_card.h"
#include "widgets/toolbar_search.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

using test::drainEvents;
using test::waitUntil;

// Keeps the order of the list it is given, so a result of SettingsSections::shown can be compared
// whole with railRows() or tabs(), order included.
QStringList labels(const QList<SettingsSection>& sections) {
    QStringList out;
    for (SettingsSection section : sections) out << SettingsSections::label(section);
    return out;
}

// Each test starts signed in. Most go on with openDialog, which fills `route` and `outcome`; a
// test that opens the dialog by a key or a menu assigns `route` itself. The lookup helpers below
// read through `route`, so it has to be set before they are called.
class SettingsDialogTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        signIn();
    }
    // A dialog the test left open is closed first and its events are run while the shell still
    // stands. The self updater is emptied because one test installs its own, and the base class
    // tears down last.
    void TearDown() override {
        if (route) route->close();
        drainEvents();
        state.flags().setSelfUpdater({});
        ShellTest::TearDown();
    }

    // Opens the window at `size`, shows the dialog in it and runs the pending events before
    // looking the route up. The task's result goes to `outcome`, which a test waits on after
    // route->close(). Without a ticket the dialog just opens at `section`.
    SettingsDialogRoute& openDialog(QSize size = QSize(1400, 900), SettingsSection section = SettingsSection::appearance,
                                    std::optional<QString> ticket = std::nullopt) {
        open(0, size);
        outcome = watch(showSettingsDialog(shell, section, std::move(ticket)));
        drainEvents();
        route = window->findChild<SettingsDialogRoute*>();
        EXPECT_NE(route, nullptr);
        return *route;
    }

    // The search starts at the dialog's card, so a widget of the same name in the shell behind it
    // is not found.
    QWidget* inDialog(const QString& name) const { return test::findNamed(*route->card(), name); }
    // Matches the exact label among the visible rows only. A null result therefore means absent or
    // hidden alike, which is how the tests check that a row is not shown.
    SettingRow* row(const QString& label) const {
        for (auto* row : route->card()->findChildren<SettingRow*>())
            if (row->isVisible() && row->labelText()->text() == label) return row;
        return nullptr;
    }
    // Gives the row's control of the asked type, or null when no such row is shown or the row
    // holds no such control.
    template <typename Control>
    Control* controlIn(const QString& label) const {
        SettingRow* line = row(label);
        return line ? line->findChild<Control*>() : nullptr;
    }
    // An empty string stands both for a row without an info button and for a button with an empty
    // text.
    QString infoOf(const QString& label) const {
        auto* info = controlIn<InfoButton>(label);
        return info ? info->body() : QString();
    }
    // Every shown text in the dialog.
    QStringList texts() const {
        QStringList out;
        for (auto* text : route->card()->findChildren<StyledText*>())
            if (text->isVisible()) out << text->text();
        return out;
    }
    // A click where the pointer would land on `widget`'s centre: the deepest child there takes it.
    void click(QWidget* widget) {
        // A failed ASSERT in this helper leaves the helper only: googletest marks the test failed
        // and the calling test runs on from the next statement. The same goes for choose(),
        // typeSearch() and pickMenuEntry().
        ASSERT_NE(widget, nullptr);
        const QPoint at = widget->mapTo(window.get(), widget->rect().center());
        QWidget* target = window->childAt(at);
        ASSERT_NE(target, nullptr);
        // The child found may be the widget itself or something inside it, such as a label on a
        // button. Anything else means another widget covers the centre, and the click fails here
        // instead of landing elsewhere.
        ASSERT_TRUE(target == widget || widget->isAncestorOf(target)) << target->metaObject()->className();
        // The point is in the window's coordinates and has to be turned into the target's own,
        // which mouseClick expects.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), at));
        drainEvents();
    }
    void resizeTo(int width, int height) {
        resize(width, height);
        drainEvents();
    }
    // Opens the select box and picks the option at `index` (0 the first option).
    void choose(SelectBox* box, int index) {
        ASSERT_NE(box, nullptr);
        box->activate();
        // Once the box is activated its menu is the topmost modal route over the shell; a menu
        // that did not open leaves the dialog itself on top, and the cast gives null.
        auto* menu = qobject_cast<AppMenuRoute*>(ModalRoute::topOf(shell));
        ASSERT_NE(menu, nullptr);
        // The list's row 0 is not an option, so the options start at row 1: index 0 activates row
        // 1 and index 2 activates row 3.
        menu->list()->row(index + 1)->activate();
        // The menu has to be gone before the test goes on, or the next click or choose() would
        // meet it instead of the dialog.
        ASSERT_TRUE(waitUntil([&] { return ModalRoute::topOf(shell) == route; }));
        drainEvents();
    }
    void typeSearch(const QString& text) {
        auto* field = route->card()->findChild<ToolbarSearch*>()->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // Select all and Backspace clear the old text first, so each call replaces the search.
        // With an empty `text` nothing is typed afterwards and the call simply clears the field.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        drainEvents();
    }
    // Lists the visible rail rows by label. It is empty when the search matches nothing and also
    // when the dialog is narrow and shows tabs instead.
    QStringList railRows() const {
        QStringList out;
        for (auto* rail : route->card()->findChildren<SettingsRailRow*>())
            if (rail->isVisible()) out << SettingsSections::label(rail->section());
        return out;
    }
    // The narrow counterpart of railRows(): empty while the dialog is wide enough for the rail.
    QStringList tabs() const {
        QStringList out;
        for (auto* tab : route->card()->findChildren<SettingsTab*>())
            if (tab->isVisible()) out << SettingsSections::label(tab->section());
        return out;
    }
    // The count takes in saves made earlier in the same test, so a test that waits for one more
    // request notes the number first and waits for that number plus one.
    int preferencePatches() { return standin().sentCount(QStringLiteral("PATCH"), QStringLiteral("/v1/account/preferences")); }

    bool anyPreferencesPatch() { return preferencePatches() > 0; }
    // Picks `entry` in the open app or identity menu.
    void pickMenuEntry(const QString& entry) {
        auto* menu = window->findChild<AppMenuRoute*>();
        ASSERT_NE(menu, nullptr);
        AppMenuRow* chosen = nullptr;
        // Rows are told apart by their accessible name, the one a screen reader would get, and
        // hidden rows are passed over. Were two rows to share the name, the later one would be
        // taken.
        for (auto* row : menu->card()->findChildren<AppMenuRow*>())
            if (row->isVisible() && QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name) == entry)
                chosen = row;
        ASSERT_NE(chosen, nullptr) << entry.toStdString();
        chosen->activate();
    }
    // The tab stops inside `scope`, in Tab order.
    static QList<QWidget*> stopsIn(QWidget* scope) {
        QList<QWidget*> stops;
        // Qt's focus chain is a ring through the whole window, so the walk starts after `scope`
        // and ends when it comes round to it. Widgets outside `scope` are passed over on the way,
        // and `scope` itself is not counted.
        for (QWidget* w = scope->nextInFocusChain(); w && w != scope; w = w->nextInFocusChain())
            if (scope->isAncestorOf(w) && FocusWrap::isStop(w) && !stops.contains(w)) stops << w;
        return stops;
    }

    // The result of the dialog openDialog showed last. It is not done while the dialog is open,
    // which the support test uses to tell that Back left the dialog standing.
    std::shared_ptr<Outcome<bool>> outcome;
    // Turns null by itself when the route is deleted, so a test can wait for route.isNull() and
    // TearDown can skip a dialog that is already gone.
    QPointer<SettingsDialogRoute> route;
};

}  // namespace

TEST_F(SettingsDialogTest, ListsElevenSectionsUntilDeveloperSettingsAreUnlocked) {
    openDialog();
    const QList<SettingsSection> locked = SettingsSections::shown(state);
    EXPECT_EQ(locked.size(), 11);
    EXPECT_EQ(SettingsSections::label(locked.last()), "Legal");
    EXPECT_FALSE(railRows().contains("Developer"));

    // The flag changes with the dialog open: the rail has to pick up the new row without being
    // reopened.
    test::run(state.flags().setDeveloperUnlocked(true));
    drainEvents();
    const QList<SettingsSection> unlocked = SettingsSections::shown(state);
    EXPECT_EQ(unlocked.size(), 12);
    EXPECT_EQ(SettingsSections::label(unlocked.last()), "Developer");
    EXPECT_EQ(railRows(), labels(unlocked));
    // A width of 690 lies below the 700 at which the dialog changes from tabs to the rail, so the
    // same sections are now read from the tabs.
    resizeTo(690, 800);
    EXPECT_EQ(tabs(), labels(unlocked));
    test::run(state.flags().setDeveloperUnlocked(false));
}

TEST_F(SettingsDialogTest, ASearchMatchesLabelsGroupsAndKeywords) {
    openDialog();
    struct Case {
        const char* text;
        QStringList matching;
    };
    // Unlocked so that Developer is among the sections searched; the first case expects it for
    // "help".
    test::run(state.flags().setDeveloperUnlocked(true));
    const QStringList all = labels(SettingsSections::shown(state));
    // The cases cover one rule each: "  HELP " matches in spite of its spaces and capitals, an
    // empty search matches every shown section, and "2FA" finds a section whose label does not
    // contain it. The results keep the order of the section list.
    const Case cases[] = {
        {"  HELP ", {"Help & status", "Support", "Legal", "Developer"}},
        {"privacy", {"Privacy", "Legal"}},
        {"", all},
        {"2FA", {"Sign-in & security"}},
        {"phones", {"Controls", "Behaviour"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QStringList found;
        for (SettingsSection section : SettingsSections::shown(state))
            if (SettingsSections::matches(section, QString::fromUtf8(c.text))) found << SettingsSections::label(section);
        EXPECT_EQ(found, c.matching);
    }
    test::run(state.flags().setDeveloperUnlocked(false));
}

// The viewer's tour ends by telling where its settings live: the way it names has to be the
// dialog's own, and the place it gives for haptics the section that holds them.
TEST(SettingsSectionsNamedElsewhere, TheTourPointsWhereTheDialogFilesTheControls) {
    // The last step of the tour for default preferences is the one that names the settings. Its
    // body must begin with the arrow path built from the dialog's own group and label, closed by a
    // colon, so renaming either in one place only fails here.
    const QString body = ViewerTour::stepsFor(Preferences()).last().body;
    const auto controls = SettingsSection::controls;
    EXPECT_TRUE(body.startsWith(QStringLiteral("Settings → ") + SettingsSections::group(controls) + QStringLiteral(" → ") +
                                SettingsSections::label(controls) + u':'))
        << body.toStdString();
    std::optional<SettingsSection> haptics;
    // Walks the enum by number from 0 to `developer`, so it relies on `developer` being the last
    // value and on there being no gaps. A section added after it would not be looked at.
    for (int i = 0; i <= int(SettingsSection::developer); ++i)
        if (SettingsSections::keywords(SettingsSection(i)).contains(QStringLiteral("haptics"))) haptics = SettingsSection(i);
    ASSERT_TRUE(haptics);
    EXPECT_TRUE(body.contains(QStringLiteral("Haptics are under ") + SettingsSections::label(*haptics))) << body.toStdString();
}

TEST_F(SettingsDialogTest, FollowsTheWindowSize) {
    struct Case {
        QSize window;
        QRect card;
        bool fills;
    };
    // The floating card is centred: in 1400 by 900 a card of 880 by 660 starts at (1400 - 880) / 2
    // = 260 and (900 - 660) / 2 = 120, and in 1000 by 700 one of 720 by 602 starts at 140 and 49.
    // Either side alone can make the dialog fill the window: 935 is too narrow though 800 is high
    // enough, and 615 is too low though 1400 is wide enough.
    const Case cases[] = {
        {{935, 800}, {0, 0, 935, 800}, true},
        {{1400, 900}, {260, 120, 880, 660}, false},
        {{1000, 700}, {140, 49, 720, 602}, false},
        {{1400, 615}, {0, 0, 1400, 615}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.width());
        openDialog(c.window);
        EXPECT_EQ(route->card()->geometry(), c.card);
        EXPECT_EQ(route->fillsWindow(), c.fills);
        // Square corners and no outline: the bottom right pixel is the dialog's ground.
        const QImage picture = route->card()->grab().toImage();
        // The corner is taken from the picture's own size, since a grab is in device pixels and on
        // a scaled screen is larger than the widget.
        const QColor corner = picture.pixelColor(picture.width() - 1, picture.height() - 1);
        if (c.fills) EXPECT_EQ(corner.rgb(), AppColors::bg().rgb());
        else EXPECT_NE(corner.rgb(), AppColors::bg().rgb());
        route->close();
        // The closed dialog's task has to end before the next pass, because openDialog replaces
        // both `outcome` and `route`.
        ASSERT_TRUE(settled(outcome));
    }
    // Open, it follows a resize.
    openDialog(QSize(1400, 900));
    resizeTo(1000, 700);
    EXPECT_EQ(route->card()->geometry(), QRect(140, 49, 720, 602));
    resizeTo(935, 800);
    EXPECT_TRUE(route->fillsWindow());
    EXPECT_EQ(route->card()->geometry(), QRect(0, 0, 935, 800));
}

TEST_F(SettingsDialogTest, ItsOwnWidthPicksRailOrTabsAndTheSwitchKeepsSectionAndSearch) {
    openDialog(QSize(1400, 900));
    // Appearance, where the dialog opened, does not match "privacy", so the section moves to the
    // first one listed that does. That makes a section and a search text other than the defaults,
    // which the resizes below must not lose.
    typeSearch("privacy");
    EXPECT_EQ(SettingsSections::label(route->section()), "Privacy");
    struct Case {
        int width;
        bool wide;
    };
    // 699 and 700 are the two sides of the switch. Coming back to 699 and then going to 1400
    // crosses it in both directions, more than once.
    const Case cases[] = {{699, false}, {700, true}, {699, false}, {1400, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        resizeTo(c.width, 800);
        // The two narrow widths fill the window, so the card is as wide as the window; at 1400 it
        // floats and stops at 880.
        EXPECT_EQ(route->card()->width(), std::min(c.width, 880));
        EXPECT_EQ(route->wide(), c.wide);
        EXPECT_EQ(inDialog("Search settings") != nullptr || !railRows().isEmpty(), c.wide);
        EXPECT_EQ(tabs().isEmpty(), c.wide);
        EXPECT_EQ(SettingsSections::label(route->section()), "Privacy");
        EXPECT_EQ(route->searchText(), "privacy");
    }
    // The last case was a wide one, so the rail is back, and it is still filtered by the search
    // typed before the first resize.
    EXPECT_EQ(railRows(), (QStringList{"Privacy", "Legal"}));
    EXPECT_EQ(route->card()->findChild<ToolbarSearch*>()->text(), "privacy");
}

TEST_F(SettingsDialogTest, TheRailSearchKeepsTheSectionUnlessItIsNoLongerListed) {
    openDialog();
    // Held to tell whether the body is the same object after the search: a search that matches
    // nothing must leave the page alone, not build it again.
    QPointer<SettingsBody> body = route->body();
    typeSearch("zzz");
    EXPECT_TRUE(railRows().isEmpty());
    EXPECT_TRUE(texts().contains("Nothing matches"));
    EXPECT_EQ(route->section(), SettingsSection::appearance);
    EXPECT_EQ(route->body(), body.data());
    EXPECT_NE(row("Theme"), nullptr);

    // Now something matches, but Appearance is not among it. The current section has to be one
    // that is listed, so it moves to the only match, and the body follows.
    typeSearch("password");
    EXPECT_EQ(SettingsSections::label(route->section()), "Sign-in & security");
    EXPECT_EQ(railRows(), QStringList{"Sign-in & security"});
    EXPECT_EQ(route->body()->section(), SettingsSection::security);

    // A tab or rail row makes its section current.
    typeSearch("");
    // Works only after the search is cleared, since Legal was not among the matches for "password"
    // and had no row to click.
    click(inDialog("Legal"));
    EXPECT_EQ(route->section(), SettingsSection::legal);
    EXPECT_NE(row("Terms of service"), nullptr);
}

// The rail keeps its one width and every label whole, its list scrolling or not: a bar that
// comes floats in the list's right inside, clear of the rows, which keep their width.
TEST_F(SettingsDialogTest, TheRailKeepsItsWidthAndEveryLabelWholeBesideItsScrollBar) {
    AppTheme::applyStock();   // as the palette binding does at start: the program's one scroll bar
    // With Developer unlocked there are twelve rows, one more than the list holds in a window 900
    // high, so the bar shows. With the eleven of a locked rail it does not.
    test::run(state.flags().setDeveloperUnlocked(true));
    openDialog(QSize(1360, 900), SettingsSection::sessions);
    auto* rail = route->card()->findChild<SettingsRail*>();
    ASSERT_NE(rail, nullptr);
    QScrollBar* bar = rail->list()->verticalScrollBar();
    const style::Stock& st = style::Stock::standard();
    struct Case {
        const char* search;
        bool scrolls;
    };
    const Case cases[] = {{"", true}, {"help", false}, {"", true}};
    int rowWidth = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        typeSearch(QString::fromUtf8(c.search));
        EXPECT_EQ(rail->width(), SettingsRail::leastWidth);
        EXPECT_EQ(bar->isVisible(), c.scrolls);
        // The left edge of the thumb in the rail's coordinates: the bar's right edge, less the gap
        // outside the thumb, less the thumb's width. The rows are measured against the thumb and
        // not the bar widget, because the thumb is the part that would be seen over them.
        const qreal thumbLeft =
            bar->mapTo(rail, QPoint(bar->width(), 0)).x() - st.scrollThumbOuterGap - st.scrollThumbWidth;
        // Without this an empty rail would pass, as the loop below would check nothing.
        ASSERT_FALSE(rail->rows().isEmpty());
        for (SettingsRailRow* row : rail->rows()) {
            SCOPED_TRACE(SettingsSections::label(row->section()).toStdString());
            EXPECT_GE(row->width(), SettingsRailRow::naturalWidth(row->section()));
            if (c.scrolls) EXPECT_LE(row->mapTo(rail, QPoint(row->width(), 0)).x(), thumbLeft);
            // The first row of the first case sets the width, and every later row in all three
            // cases is held to it. A row that grew when the bar went away for "help" would fail
            // here.
            if (rowWidth == 0) rowWidth = row->width();
            EXPECT_EQ(row->width(), rowWidth);
        }
    }
    test::run(state.flags().setDeveloperUnlocked(false));
}

// A click on a row's right edge picks its section, whether the list's floating bar shows or
// not: the bar lies only in the list's right inside, never over the rows.
TEST_F(SettingsDialogTest, ARowsRightEdgeTakesItsClickBesideTheScrollBar) {
    AppTheme::applyStock();
    for (const bool scrolls : {false, true}) {
        SCOPED_TRACE(scrolls ? "scrolling" : "fitting");
        test::run(state.flags().setDeveloperUnlocked(scrolls));   // one more row: the list scrolls
        openDialog(QSize(1360, 900), SettingsSection::appearance);
        auto* rail = route->card()->findChild<SettingsRail*>();
        ASSERT_NE(rail, nullptr);
        EXPECT_EQ(rail->list()->verticalScrollBar()->isVisible(), scrolls);
        // The dialog opens at Appearance, so neither click can pass by hitting the section that is
        // already current: the first moves to Profile and the second from there to Legal.
        for (const SettingsSection wanted : {SettingsSection::profile, SettingsSection::legal}) {
            SCOPED_TRACE(SettingsSections::label(wanted).toStdString());
            SettingsRailRow* row = nullptr;
            for (SettingsRailRow* one : rail->rows())
                if (one->section() == wanted) row = one;
            ASSERT_NE(row, nullptr);
            // The last column inside the row is width - 1; a point at the full width would already
            // lie outside it.
            const QPoint at = row->mapTo(window.get(), QPoint(row->width() - 1, row->height() / 2));
            QWidget* target = window->childAt(at);
            ASSERT_NE(target, nullptr);
            // If the scroll bar reached over the row, childAt would give the bar here, and the
            // message names the class that was hit.
            EXPECT_TRUE(target == row || row->isAncestorOf(target)) << target->metaObject()->className();
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), at));
            drainEvents();
            EXPECT_EQ(route->section(), wanted);
        }
        route->close();
        drainEvents();
    }
    test::run(state.flags().setDeveloperUnlocked(false));
}

TEST_F(SettingsDialogTest, AHiddenControlButtonFixesTheBackButton) {
    openDialog(QSize(1400, 900), SettingsSection::controls);
    // The preferences are run in before any row is touched, so that the choices below change
    // settled values and not ones a late answer could replace.
    test::run(state.preferences().ensurePreferences());
    drainEvents();
    // Back leaves right away, as stored.
    choose(controlIn<SelectBox>("Back button"), 1);
    ASSERT_TRUE(waitUntil([&] { return state.preferences().preferences().backAction == BackAction::exit; }));
    drainEvents();
    EXPECT_EQ(controlIn<SelectBox>("Back button")->valueText(), "Leave right away");

    // The rows change in place: the boxes stay.
    const QPointer<SelectBox> styleBox = controlIn<SelectBox>("Control button");
    const QPointer<SelectBox> backBox = controlIn<SelectBox>("Back button");
    ASSERT_TRUE(styleBox && backBox);
    choose(styleBox, 2);
    ASSERT_TRUE(waitUntil([&] { return state.preferences().preferences().controlStyle == ControlStyle::hidden; }));
    drainEvents();
    ASSERT_FALSE(styleBox.isNull());
    EXPECT_EQ(controlIn<SelectBox>("Control button"), styleBox.data());
    EXPECT_EQ(controlIn<SelectBox>("Back button"), backBox.data());
    EXPECT_EQ(styleBox->valueText(), "Hidden");
    SettingRow* back = row("Back button");
    ASSERT_NE(back, nullptr);
    // The row shows what Back does while the button is hidden, not what is stored: its box is
    // locked at "Open controls, then leave" and the hint says why.
    auto* box = back->findChild<SelectBox*>();
    EXPECT_EQ(box->valueText(), "Open controls, then leave");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(back->hint(), "Fixed while the button is hidden");
    EXPECT_EQ(infoOf("Back button"), "Back opens the controls, then leaves. It has to while the control button is "
                                     "hidden, or nothing would open them.");
    EXPECT_EQ(infoOf("Control button"), "Hidden: Nothing over the stream; Back opens controls.");
    // The stored choice is still the one made at the start. The hidden button only overrides what
    // is shown, so the choice can come back once the button is visible again.
    EXPECT_EQ(state.preferences().preferences().backAction, BackAction::exit);

    // A change arriving while the box has the focus leaves it there.
    styleBox->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), styleBox.data());
    // Changed through the state and not through the box, like a change that reaches the open
    // dialog from elsewhere. The box must take the new value without being replaced, or it would
    // lose the focus.
    auto floating = [](Preferences& p) { p.controlStyle = ControlStyle::floating; };
    test::run(state.preferences().updatePreferences(floating));
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), styleBox.data());
    EXPECT_EQ(controlIn<SelectBox>("Control button"), styleBox.data());
    EXPECT_EQ(styleBox->valueText(), "Floating button");
    // With the button visible the override ends: the choice stored before it was hidden shows
    // again, and the box can be used.
    EXPECT_EQ(controlIn<SelectBox>("Back button")->valueText(), "Leave right away");
    EXPECT_EQ(infoOf("Back button"), "Leave right away: Back closes the phone immediately.");
    EXPECT_TRUE(controlIn<SelectBox>("Back button")->isEnabled());
    EXPECT_EQ(row("Back button")->hint(), "");
    // The checks above read the local state; this one makes sure that at least one save was also
    // sent to the server.
    EXPECT_TRUE(anyPreferencesPatch());
}

TEST_F(SettingsDialogTest, PushOffTurnsEveryPushSwitchOffAndKeepsTheChoices) {
    openDialog(QSize(1400, 900), SettingsSection::notifications);
    ASSERT_TRUE(waitUntil([&] { return state.preferences().notificationSettingsLoaded(); }));
    drainEvents();
    // Billing by push off beforehand: it comes back off, the others on.
    auto* billing = qobject_cast<PressScale*>(inDialog("Billing, push"));
    ASSERT_NE(billing, nullptr);
    click(billing);
    ASSERT_TRUE(waitUntil([&] { return !state.preferences().notificationSettings().pushFor(NotificationCategory::billing); }));

    click(controlIn<AppSwitch>("Push notifications"));
    ASSERT_TRUE(waitUntil([&] { return !state.preferences().notificationSettings().push; }));
    drainEvents();
    // With the main switch off, each category's push switch shows off and is locked, while its
    // email switch stays usable: the main switch governs push alone.
    for (NotificationCategory category : NotificationCategory::all) {
        SCOPED_TRACE(category.name().toStdString());
        QWidget* push = inDialog(category.label() + ", push");
        ASSERT_NE(push, nullptr);
        auto* pushSwitch = qobject_cast<AppSwitch*>(push);
        ASSERT_NE(pushSwitch, nullptr);
        EXPECT_FALSE(pushSwitch->value());
        EXPECT_FALSE(pushSwitch->isEnabled());
        auto* email = qobject_cast<AppSwitch*>(inDialog(category.label() + ", email"));
        ASSERT_NE(email, nullptr);
        EXPECT_TRUE(email->isEnabled());
    }
    // pushFor gives the category's own choice and not what is in force: Device still reads true
    // although push as a whole is off. Only the switches show the combination of the two.
    EXPECT_FALSE(state.preferences().notificationSettings().pushFor(NotificationCategory::billing));
    EXPECT_TRUE(state.preferences().notificationSettings().pushFor(NotificationCategory::device));

    click(controlIn<AppSwitch>("Push notifications"));
    ASSERT_TRUE(waitUntil([&] { return state.preferences().notificationSettings().push; }));
    drainEvents();
    // Turning push on again brings back the separate choices: Billing, switched off by hand
    // before, stays off, and Device status is on and can be used.
    EXPECT_FALSE(qobject_cast<AppSwitch*>(inDialog("Billing, push"))->value());
    EXPECT_TRUE(qobject_cast<AppSwitch*>(inDialog("Device status, push"))->value());
    EXPECT_TRUE(qobject_cast<AppSwitch*>(inDialog("Device status, push"))->isEnabled());
}

TEST_F(SettingsDialogTest, QuietHoursShowTheirTimesAndTheUrgentRow) {
    openDialog(QSize(1400, 900), SettingsSection::notifications);
    ASSERT_TRUE(waitUntil([&] { return state.preferences().notificationSettingsLoaded(); }));
    drainEvents();
    // The click below flips the switch, so it turns quiet hours on only if they start off.
    ASSERT_FALSE(state.preferences().notificationSettings().quietHours);
    EXPECT_EQ(row("Still push urgent ones"), nullptr);
    EXPECT_EQ(row("Quiet hours")->hint(), "");

    click(controlIn<AppSwitch>("Quiet hours"));
    ASSERT_TRUE(waitUntil([&] { return state.preferences().notificationSettings().quietHours; }));
    drainEvents();
    // The hint is empty while quiet hours are off and names the times once they are on. The urgent
    // row comes and goes with them.
    EXPECT_EQ(row("Quiet hours")->hint(), "Pushes held between 22:00 and 07:00");
    EXPECT_NE(row("Still push urgent ones"), nullptr);
    EXPECT_NE(inDialog("Email notifications"), nullptr);
}

TEST_F(SettingsDialogTest, ARefusedSaveIsToldWhileTheDialogIsOpenOnly) {
    openDialog(QSize(1400, 900), SettingsSection::behaviour);
    test::run(state.preferences().ensurePreferences());
    drainEvents();
    // A refusal in the form the server gives: status 400 with a code and a message. The toast puts
    // the message after "Couldn't save: ", so "Nope" can be looked for.
    const QJsonObject refused{{"status", 400}, {"body", QJsonObject{{"error", QJsonObject{{"code", "invalid"}, {"message", "Nope"}}}}}};
    standin().script("PATCH", "/v1/account/preferences", QJsonArray{refused});
    const bool before = state.preferences().preferences().haptics;
    click(controlIn<AppSwitch>("Haptics"));
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Couldn't save: Nope"; }));
    // The refused value is taken back, so the setting is again what it was before the click.
    EXPECT_EQ(state.preferences().preferences().haptics, before);
    // Told as a warning, not as a success.
    auto* card = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->accent(), ColorRef(&AppColors::warning));
    EXPECT_EQ(&card->icon(), &AppIcons::exclaim);
    // Taken away so that the last check of the test, that no toast shows, is not answered by this
    // one.
    Toast::dismiss();

    // Refused once the dialog has closed: the answer is held until the dialog is gone, and
    // then nothing is said.
    QJsonObject late = refused;
    late.insert("delay_ms", 1000);
    standin().script("PATCH", "/v1/account/preferences", QJsonArray{late});
    // Noted before the click, as the first refused save is already in the count.
    const int sent = preferencePatches();
    click(controlIn<AppSwitch>("Haptics"));
    // The change applies at once, before the server has answered. That is what there is to take
    // back later.
    EXPECT_NE(state.preferences().preferences().haptics, before);
    // The request has to be on its way before the dialog closes, or the test would not be about an
    // answer that comes late.
    ASSERT_TRUE(waitUntil([&] { return preferencePatches() == sent + 1; }));
    route->close();
    ASSERT_TRUE(settled(outcome));
    standin().advance(std::chrono::milliseconds(1000));
    // The value is taken back even without the dialog. Waiting for it also shows that the refusal
    // has arrived; checking the toast any earlier would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return state.preferences().preferences().haptics == before; }));
    drainEvents();
    EXPECT_EQ(toastText(), "");
}

TEST_F(SettingsDialogTest, TheUpdatesRowTellsTheLastCheck) {
    openDialog(QSize(1400, 900), SettingsSection::legal);
    struct Case {
        const char* name;
        QJsonValue release;
        bool offline;
        const char* hint;
        const char* button;
    };
    const QJsonObject newer{{"min_version", ""}, {"latest_version", "1.12.74"}, {"url", "https://www.orvane.example/d/setup.exe"}};
    const QJsonObject same{{"min_version", ""}, {"latest_version", "1.12.73"}};
    // One case for each answer: a newer version, the same version, no release at all and no
    // server. Only a newer version changes the button to "Get it"; the other three leave it at
    // "Check now".
    const Case cases[] = {
        {"available", newer, false, "Version 1.12.74 is out", "Get it"},
        {"current", same, false, "This is the newest version", "Check now"},
        {"unpublished", QJsonValue::Null, false, "Nothing published for this platform yet", "Check now"},
        {"unreachable", same, true, "The server could not be reached", "Check now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().control(QStringLiteral("release"), QJsonObject{{"release", c.release}});
        if (c.offline) ApiConfig::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:9"));
        // Starts the check without waiting for it, so the row can be read while the question is
        // still open. The hint and the locked button must already show when this returns, as no
        // events are run in between.
        auto check = watch(state.flags().checkForUpdate());
        auto* button = controlIn<AppTextButton>("Updates");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(row("Updates")->hint(), "Asking the server...");
        EXPECT_EQ(button->label(), "Checking...");
        EXPECT_FALSE(button->isEnabled());
        ASSERT_TRUE(settled(check));
        drainEvents();
        if (c.offline) ApiConfig::setBaseUrlOverride(standin().url().toString());
        EXPECT_EQ(row("Updates")->hint(), c.hint);
        // The same button is read before and after the check: it is relabelled in place, not
        // replaced.
        EXPECT_EQ(button->label(), c.button);
        EXPECT_TRUE(button->isEnabled());
    }
}

TEST_F(SettingsDialogTest, RowsThatDependOnTheInstallation) {
    struct Case {
        bool selfUpdating;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.selfUpdating);
        LocalFlagsArea::SelfUpdater updater;
        // Without canInstall the updater counts as unable to install, and the row for automatic
        // updates is left out. The updater is set before the dialog opens, and TearDown empties it
        // again.
        if (c.selfUpdating) updater.canInstall = [](const QString&) { return true; };
        state.flags().setSelfUpdater(updater);
        openDialog(QSize(1400, 900), SettingsSection::legal);
        EXPECT_EQ(row("Install updates automatically") != nullptr, c.selfUpdating);
        EXPECT_NE(controlIn<AppTextButton>("Version"), nullptr);
        EXPECT_NE(inDialog("Open the refund policy"), nullptr);
        route->close();
        ASSERT_TRUE(settled(outcome));
    }
    // The tests write no log file.
    openDialog(QSize(1400, 900), SettingsSection::behaviour);
    auto* open = controlIn<AppTextButton>("Diagnostics");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->label(), "Open log");
    // With no log file there is nothing to open, so the button keeps its place and label but is
    // disabled.
    EXPECT_FALSE(open->isEnabled());
    EXPECT_EQ(infoOf("Diagnostics"), "A log of what the app did, kept while it runs.");
}

TEST_F(SettingsDialogTest, ATicketOpensItsConversationInsideTheSupportSection) {
    openDialog(QSize(1400, 900), SettingsSection::support, QStringLiteral("T-42"));
    Navigator* stack = route->body()->supportStack();
    ASSERT_NE(stack, nullptr);
    // A ticket puts two pages on the section's stack: the support page at the bottom and the
    // conversation over it. The second may come later, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 2; }));
    drainEvents();
    EXPECT_NE(dynamic_cast<SupportScreen*>(stack->pageAt(0)), nullptr);
    auto* conversation = qobject_cast<SupportThreadScreen*>(stack->top());
    ASSERT_NE(conversation, nullptr);
    EXPECT_EQ(conversation->ticketId(), "T-42");
    // Looked up in the top page only, so that it is the conversation's own Back button and not
    // another one in the dialog.
    click(test::findNamed(*stack->top(), "Back"));
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));
    // Back took one page off the section's stack and nothing more: the dialog's task is still
    // running and the dialog is still the top route.
    EXPECT_FALSE(outcome->done);
    EXPECT_EQ(ModalRoute::topOf(shell), route.data());
}

TEST_F(SettingsDialogTest, CtrlCommaOpensItAndEscapeClosesIt) {
    open(0, QSize(1400, 900));
    key(Qt::Key_Comma, Qt::ControlModifier);
    // Opened by the key and not by openDialog, so the route is looked up here for row() and
    // TearDown to use.
    route = window->findChild<SettingsDialogRoute*>();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->section(), SettingsSection::appearance);
    EXPECT_NE(row("Theme"), nullptr);
    key(Qt::Key_Escape);
    // Either state will do: the route may be on its way out or already deleted, in which case the
    // guarded pointer is null and isClosing() is not called.
    ASSERT_TRUE(waitUntil([&] { return route.isNull() || route->isClosing(); }));
}

TEST_F(SettingsDialogTest, TheAppMenuOpensItAtSettingsOrSupport) {
    struct Case {
        const char* entry;
        SettingsSection section;
    };
    const Case cases[] = {{"Settings", SettingsSection::appearance}, {"Contact support", SettingsSection::support}};
    open(0, QSize(1400, 900));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_TRUE(WindowFrame::actions());
        WindowFrame::actions()->onMenu(QPoint(4, 34));
        drainEvents();
        pickMenuEntry(QString::fromUtf8(c.entry));
        // Looks the route up afresh at each try, since it may not exist yet. It must also be on
        // top, because the menu can still be above it for a moment.
        ASSERT_TRUE(waitUntil([&] { return (route = window->findChild<SettingsDialogRoute*>()) && route->isTop(); }));
        EXPECT_EQ(route->section(), c.section);
        route->close();
        // Waits until the route is deleted and not just closing, or the next pass could find this
        // one instead of the dialog it opened.
        ASSERT_TRUE(waitUntil([&] { return route.isNull(); }));
    }
}

TEST_F(SettingsDialogTest, LegalLinksOpenTheSitesPagesAndNameTheAddressWhenThatFails) {
    openDialog(QSize(1400, 900), SettingsSection::legal);
    QStringList opened;
    bool works = true;
    // Stands in for the system's opener: it notes each address and reports success or failure as
    // `works` says, so no browser starts.
    Launcher::setOpener([&](const std::string& url, std::string&) {
        opened << QString::fromStdString(url);
        return works;
    });
    struct Case {
        const char* button;
        QString address;
    };
    const Case cases[] = {
        {"Open the terms of service", Site::webBase() + "/terms"},
        {"Open the acceptable use", Site::webBase() + "/acceptable-use"},
        {"Tarvell", Site::studioSite()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        opened.clear();
        works = true;
        click(inDialog(QString::fromUtf8(c.button)));
        ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
        // Only the beginning is compared, so an address may carry more after the page's path.
        EXPECT_TRUE(opened.first().startsWith(c.address));
        EXPECT_EQ(toastText(), "");
        works = false;
        click(inDialog(QString::fromUtf8(c.button)));
        ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
        // When the page cannot be opened the toast is the address itself, so the user can still go
        // there by hand. A success says nothing.
        EXPECT_EQ(toastText(), c.address);
        // The next button's first click expects no toast, so this one must not be left standing.
        Toast::dismiss();
    }
    Launcher::setOpener({});

    // The version names this copy; unlocked developer settings say so under it.
    EXPECT_EQ(controlIn<AppTextButton>("Version")->label(), Site::appVersion());
    EXPECT_EQ(row("Version")->hint(), "");
    test::run(state.flags().setDeveloperUnlocked(true));
    drainEvents();
    EXPECT_EQ(row("Version")->hint(), "Developer settings are on");
    test::run(state.flags().setDeveloperUnlocked(false));
}

TEST_F(SettingsDialogTest, TheIdentityMenuOpensItAtAccountSettingsOrSupport) {
    struct Case {
        const char* entry;
        SettingsSection section;
    };
    const Case cases[] = {{"Account", SettingsSection::profile},
                          {"Settings", SettingsSection::appearance},
                          {"Support", SettingsSection::support}};
    open(0, QSize(1400, 900));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The menu is a task of its own, watched apart from the dialog it leads to; both have to
        // end before the next pass opens the menu again.
        auto shown = watch(showIdentityMenu(shell, QPoint(20, 20)));
        drainEvents();
        pickMenuEntry(QString::fromUtf8(c.entry));
        ASSERT_TRUE(waitUntil([&] { return (route = window->findChild<SettingsDialogRoute*>()) && route->isTop(); }));
        EXPECT_EQ(route->section(), c.section);
        route->close();
        ASSERT_TRUE(waitUntil([&] { return route.isNull(); }));
        ASSERT_TRUE(settled(shown));
    }
}

// The rail shows the current section's row: opened at a row below the list's fold, or moved to
// one, the list scrolls to it; a scroll of the user's stays while the section does.
TEST_F(SettingsDialogTest, TheRailKeepsTheCurrentRowInView) {
    AppTheme::applyStock();
    test::run(state.flags().setDeveloperUnlocked(true));
    openDialog(QSize(1360, 900), SettingsSection::developer);
    auto* rail = route->card()->findChild<SettingsRail*>();
    ASSERT_NE(rail, nullptr);
    QScrollArea* list = rail->list();
    // A row counts as in view only when its whole rectangle lies inside the viewport, so one cut
    // off at the edge does not.
    const auto inView = [&](SettingsSection section) {
        for (SettingsRailRow* row : rail->rows())
            if (row->section() == section)
                return list->viewport()->rect().contains(QRect(row->mapTo(list->viewport(), QPoint(0, 0)), row->size()));
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return list->verticalScrollBar()->maximum() > 0; }));   // the rows need more than the height
    ASSERT_TRUE(waitUntil([&] { return inView(SettingsSection::developer); }));
    // The first section being out of view shows that the list really scrolled and does not simply
    // have room for both ends.
    EXPECT_FALSE(inView(SettingsSection::profile));

    route->setSection(SettingsSection::profile);
    ASSERT_TRUE(waitUntil([&] { return inView(SettingsSection::profile); }));
    // The user's scroll stays through the same section asked again and through a resize.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    // At the bottom the current row, Profile, is out of view again. A rail that went back to it on
    // either of the next two steps would change this value.
    const int scrolled = list->verticalScrollBar()->value();
    route->setSection(SettingsSection::profile);
    // Forty pixels less in height lays the list out again without changing the section, the way a
    // smaller window would.
    rail->resize(rail->width(), rail->height() - 40);
    drainEvents();
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    test::run(state.flags().setDeveloperUnlocked(false));
}

TEST_F(SettingsDialogTest, NarrowTabsKeepTheCurrentOneInView) {
    openDialog(QSize(690, 800), SettingsSection::legal);
    auto* bar = route->card()->findChild<SettingsTitleBar*>();
    ASSERT_NE(bar, nullptr);
    QScrollArea* strip = bar->strip();
    // Gives null when the section has no tab, which inView below takes as not in view.
    const auto tabOf = [&](SettingsSection section) -> SettingsTab* {
        for (SettingsTab* tab : bar->tabs())
            if (tab->section() == section) return tab;
        return nullptr;
    };
    const auto inView = [&](SettingsSection section) {
        SettingsTab* tab = tabOf(section);
        if (!tab) return false;
        const QRect at(tab->mapTo(strip->viewport(), QPoint(0, 0)), tab->size());
        return strip->viewport()->rect().contains(at);
    };
    ASSERT_TRUE(strip->isVisible());
    ASSERT_GT(strip->horizontalScrollBar()->maximum(), 0);   // the tabs need more than the width
    ASSERT_TRUE(waitUntil([&] { return inView(SettingsSection::legal); }));
    EXPECT_FALSE(inView(SettingsSection::profile));

    // A plain wheel turns the strip sideways.
    const QPointF at = strip->viewport()->rect().center();
    // Qt counts 120 to a wheel notch, so 2400 is twenty notches towards the start, enough to bring
    // the strip from the last tab to 0. Only the vertical delta is set, as on a mouse with one
    // wheel.
    QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 2400), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &wheel);
    EXPECT_EQ(strip->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(inView(SettingsSection::profile));

    // Going narrow again, and a change of section, bring the current tab back.
    resizeTo(1400, 900);
    resizeTo(690, 800);
    // The wheel had left Legal out of view, so it can be back only because going narrow again
    // scrolled to the current tab.
    ASSERT_TRUE(waitUntil([&] { return inView(SettingsSection::legal); }));
    route->setSection(SettingsSection::profile);
    ASSERT_TRUE(waitUntil([&] { return inView(SettingsSection::profile); }));
}

TEST_F(SettingsDialogTest, TheBodyStaysInsideTheRoundedCorners) {
    openDialog(QSize(1000, 700), SettingsSection::notifications);
    ASSERT_TRUE(waitUntil([&] { return state.preferences().notificationSettingsLoaded(); }));
    drainEvents();
    ASSERT_FALSE(route->fillsWindow());
    // The body may hold several scroll areas; the one whose vertical bar shows is the one that
    // runs down to the card's bottom corner.
    QScrollBar* scrollBar = nullptr;
    for (auto* scroll : route->body()->findChildren<QScrollArea*>())
        if (scroll->verticalScrollBar()->isVisible()) scrollBar = scroll->verticalScrollBar();
    ASSERT_NE(scrollBar, nullptr);   // the section scrolls, its bar down the right edge
    // The body is clipped a pixel inside the card's outline: its bottom corners' curve stays clear.
    QWidget* holder = route->body()->parentWidget();
    const QRegion clip = holder->mask();
    // In Qt an empty mask means that none is set, so the widget would be drawn whole. The same
    // reading serves the last check, where an empty mask is what is wanted.
    ASSERT_FALSE(clip.isEmpty());
    const QRect card = route->card()->rect();
    // The mask is in the holder's coordinates while the points are chosen on the card, so each is
    // mapped before it is tested.
    const auto inClip = [&](QPoint inCard) { return clip.contains(holder->mapFrom(route->card(), inCard)); };
    // At this window size the card is 720 by 602, so its last pixel is (719, 601). The points
    // (717, 599) and (715, 598) fall in the corner's curve and must be cut off, while (699, 581)
    // lies well inside and must stay.
    EXPECT_FALSE(inClip(card.bottomRight() - QPoint(2, 2)));
    EXPECT_FALSE(inClip(card.bottomRight() - QPoint(4, 3)));
    EXPECT_FALSE(inClip(QPoint(card.right(), card.center().y())));   // the outline itself
    EXPECT_TRUE(inClip(card.bottomRight() - QPoint(20, 20)));
    // The clip must not cost the scroll bar its place: the middle of the bar is still inside it.
    EXPECT_TRUE(inClip(scrollBar->mapTo(route->card(), scrollBar->rect().center())));

    // Filling the window, with square corners, it is not clipped.
    resizeTo(935, 800);
    ASSERT_TRUE(route->fillsWindow());
    EXPECT_TRUE(route->body()->parentWidget()->mask().isEmpty());
}

TEST_F(SettingsDialogTest, TabWrapsInsideTheSupportPages) {
    openDialog(QSize(1400, 900), SettingsSection::support);
    Navigator* stack = route->body()->supportStack();
    ASSERT_NE(stack, nullptr);
    // A page of two buttons over the support page: Tab goes round them, never out to the
    // dialog's own controls.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* first = new QPushButton(QStringLiteral("First"));
    auto* last = new QPushButton(QStringLiteral("Last"));
    column->addWidget(first);
    column->addWidget(last);
    // Puts the page on the support section's stack the way its own pages go there, so the Tab
    // handling under test is the one of the stack.
    settingsPage(stack, page);
    ASSERT_TRUE(waitUntil([&] { return stack->top() == page && first->isVisible(); }));
    drainEvents();
    // The support page underneath must add no stops: of everything in the stack only the two
    // buttons can take Tab, in the order they were added.
    EXPECT_EQ(stopsIn(stack), (QList<QWidget*>{first, last}));
    last->setFocus(Qt::TabFocusReason);
    // From the last stop Tab goes to the first, and Shift+Tab from the first goes back to the
    // last. Both ends are tried because each could let the focus out into the dialog.
    QTest::keyClick(last, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), last);
}

TEST_F(SettingsDialogTest, OpenedAtLockedDeveloperSettingsItShowsTheLastSection) {
    ASSERT_FALSE(state.flags().developerUnlocked());
    openDialog(QSize(1400, 900), SettingsSection::developer);
    // Developer is not among the shown sections while locked, so the dialog falls back to the last
    // one that is, which is Legal. The route and its body have to agree on it.
    EXPECT_EQ(route->section(), SettingsSection::legal);
    EXPECT_EQ(route->body()->section(), SettingsSection::legal);
    // The fallback uses the existing row: Legal is listed once, not a second time in Developer's
    // place.
    EXPECT_EQ(railRows().filter("Legal").size(), 1);
    EXPECT_NE(row("Terms of service"), nullptr);
}
