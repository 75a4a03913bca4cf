// The sidebar as the shell drives it: which row is chosen in each form, the fold control, the
// unread count, the phone search and rows, the states of the list without phones, the account
// at its foot and the calls it makes into other areas.

#include "widgets/app_sidebar.h"

#include "widget_fixtures.h"

#include "phones/device_groups.h"
#include "records/api_account.h"
#include "records/api_device.h"
#include "records/api_subscription.h"
#include "state/accounts_area.h"
#include "state/notifications_area.h"
#include "state/phones_area.h"
#include "state/sign_in_area.h"
#include "support/accessible.h"
#include "support/pixels.h"
#include "support/scoped_window_fixture.h"
#include "support/temp_app_data.h"
#include "theme/app_text.h"
#include "widgets/announce.h"
#include "widgets/app_theme.h"
#include "widgets/focus_handle.h"
#include "widgets/press_scale.h"
#include "widgets/shared_text.h"
#include "widgets/sidebar_group_tree.h"
#include "widgets/sidebar_identity.h"
#include "widgets/sidebar_phone_list.h"
#include "widgets/sidebar_phones.h"
#include "widgets/sidebar_rows.h"
#include "widgets/toolbar_search.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The label of the chosen row, "" when none is.
QString chosen(const AppSidebar& sidebar) {
    // Hidden rows are passed over, so only the form on screen counts. The selected state and the
    // label are both read from the accessibility node, which ties these tests to what a screen
    // reader is told.
    for (auto* row : sidebar.findChildren<PressScale*>()) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
        if (row->isVisible() && node->state().selected) return node->text(QAccessible::Name);
    }
    return {};
}

// Gives null when no such widget is found, and many tests rely on that to show that a control is
// absent.
QWidget* named(const QWidget& root, const QString& name) { return test::findNamed(root, name); }

// Only the id, name and state vary; the device code follows from the id, so "ph-1" gets "US-ph-1".
QJsonObject deviceJson(const QString& id, const QString& name, const char* state) {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"model", "Pixel 8"},
                       {"android_version", "14"},
                       {"device_code", "US-" + id},
                       {"region", "US"},
                       {"plan", "cloud"},
                       {"state", state},
                       {"created_at", "2025-01-10T08:15:30Z"}};
}

// Mounts a sidebar in the base fixture's window, over the base's state and clock. A test changes
// the state, notifies its listeners, drains the events and then looks at the widgets; without the
// notification and the draining it would still see the old rows.
class SidebarTest : public test::ScopedWindowTest {
protected:
    // The calls and the announcement sink are static and may hold lambdas that capture a test's
    // locals. Those locals are gone once the test body ends, so both are emptied before the base
    // is torn down.
    void TearDown() override {
        AppSidebar::setCalls({});
        Announcements::setSink({});
        test::ScopedWindowTest::TearDown();
    }

    void SetUp() override {
        test::ScopedWindowTest::SetUp();
        AppSidebarCalls calls;
        // The one call given by default. A test that sets its own calls replaces the whole set and
        // has to pass devicesInGroup again.
        calls.devicesInGroup = devicesInGroup;
        AppSidebar::setCalls(calls);
    }

    // Puts the fixture's search text and focus handle into its own copy of the inputs, so a test's
    // own AppSidebarInputs stay without them. Call it once per test and use setInputs() for later
    // changes.
    AppSidebar& mount(AppSidebarInputs in = {}) {
        in.search = &search;
        in.searchFocus = &searchFocus;
        sidebar = new AppSidebar(std::move(in));
        window.layout()->addWidget(sidebar);
        window.resize(AppSidebar::fullWidth, 760);
        window.show();
        // Showing and laying out take effect through events, so sizes and visibility are only
        // dependable after this.
        test::drainEvents();
        return *sidebar;
    }

    // A phone of the signed-out state, as a load would list it.
    RozorOdive& addPhone(const QString& id, const QString& name, const char* status = "online", const char* plan = "Cloud") {
        // Renewal lies 20 days after the test clock's now, which is why such a phone's time left
        // reads "20d".
        const QJsonObject subscription{{"term", "month"}, {"price_cents", 999},
                                       {"renews_on", clock.now().addDays(20).toString(Qt::ISODate)}};
        state.phones().upsert(ApiDevice(deviceJson(id, name, status)), ApiSubscription(subscription));
        // The reference points at the state's own record, so a test can change it further, but
        // each such change needs another notifyListeners() to be seen.
        RozorOdive& phone = *state.phones().findDevice(id);
        // Set after the upsert, so the plan's name can differ from the "cloud" in the JSON; the
        // search test finds a phone by it.
        phone.plan.name = QString::fromLatin1(plan);
        state.notifyListeners();
        return phone;
    }

    // The phone rows shown: the search results, else those under "All phones" in the tree.
    SidebarPhoneList* list() const {
        // Outside the tree, the area's flat list holds the rows. The same list is the fallback
        // when the tree has no list under "_ungrouped", so the result can be a list that is not
        // visible.
        SidebarPhones* area = sidebar->phoneArea();
        if (area->shown() != SidebarPhones::Shown::tree) return area->list();
        SidebarPhoneList* all = area->tree()->phonesOf(QStringLiteral("_ungrouped"));
        return all ? all : area->list();
    }
    QStringList rows() const {
        QStringList names;
        // A hidden list counts as empty, so rows left in its model are not mistaken for rows on
        // screen.
        if (!list()->isVisible()) return names;
        for (int row = 0; row < list()->model()->rowCount(); ++row) names << list()->model()->index(row, 0).data().toString();
        return names;
    }
    QLineEdit* field() const { return sidebar->findChild<QLineEdit*>(); }
    // Clears the field by keys before typing, so each call replaces the earlier text; an empty
    // text just clears it. Real key events take the same path as a user's typing, unlike
    // setText().
    void type(const QString& text) {
        field()->selectAll();
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClicks(field(), text);
        test::drainEvents();
    }

    test::TempAppData appData;   // sign-in keeps the account's card there
    SharedText search;
    FocusHandle searchFocus{QStringLiteral("device search")};
    // Null until mount(); from then on the window owns it through its layout.
    AppSidebar* sidebar = nullptr;
};

}  // namespace

TEST_F(SidebarTest, TheRailChoosesBySwapAndTheFullFormByTab) {
    struct Case {
        bool rail;
        int tab;
        // Holds a section number, -1 for the notifications, or nothing. Only the rail heeds it,
        // and falls back to the tab when it is empty.
        std::optional<int> swapped;
        const char* row;
    };
    // With tab 4 and 6 swapped in, the rail marks "Proxies" but the full form "Wallet". With tab 0
    // and -1, the rail marks "Notifications" but the full form "Devices".
    const Case cases[] = {
        {true, 4, 6, "Proxies"}, {true, 4, std::nullopt, "Wallet"}, {false, 4, 6, "Wallet"},
        {true, 0, -1, "Notifications"}, {false, 5, std::nullopt, "Learn"}, {false, 0, -1, "Devices"},
    };
    // One sidebar goes through all the cases, so each also tests the change from the case before
    // it, including switches between rail and full form.
    mount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        AppSidebarInputs in;
        in.tab = c.tab;
        in.swapped = c.swapped;
        in.rail = c.rail;
        sidebar->setInputs(in);
        test::drainEvents();
        EXPECT_EQ(sidebar->width(), c.rail ? AppSidebar::railWidth : AppSidebar::fullWidth);
        EXPECT_EQ(chosen(*sidebar), c.row);
    }
}

TEST_F(SidebarTest, RowsRunTheSectionAndTheFoldOnlyWhereOneIsGiven) {
    QList<int> sections;
    int folds = 0;
    AppSidebarInputs full;
    full.onSection = [&](int section) { sections << section; };
    mount(full);
    // Without onFold the full form leaves the fold control out altogether, whereas the rail below
    // keeps it and lets the click do nothing.
    EXPECT_EQ(named(*sidebar, "Collapse sidebar"), nullptr);
    for (const char* label : {"Devices", "Store", "Wallet", "Proxies", "Learn"})
        QTest::mouseClick(named(*sidebar, label), Qt::LeftButton);
    // The numbers are section ids and not positions: "Learn" is drawn last but is section 5, after
    // "Proxies" with 6.
    EXPECT_EQ(sections, (QList<int>{0, 1, 4, 6, 5}));
    EXPECT_EQ(QList<int>(AppSidebar::order.begin(), AppSidebar::order.end()), sections);

    AppSidebarInputs rail;
    rail.rail = true;
    sidebar->setInputs(rail);
    test::drainEvents();
    ASSERT_NE(named(*sidebar, "Expand sidebar"), nullptr);
    QTest::mouseClick(named(*sidebar, "Expand sidebar"), Qt::LeftButton);   // no fold: nothing happens
    rail.onFold = [&] { ++folds; };
    sidebar->setInputs(rail);
    test::drainEvents();
    QTest::mouseClick(named(*sidebar, "Expand sidebar"), Qt::LeftButton);
    EXPECT_EQ(folds, 1);
    // The same inputs with only the form changed: onFold is still set, so the full form now has
    // its control.
    rail.rail = false;
    sidebar->setInputs(rail);
    test::drainEvents();
    QTest::mouseClick(named(*sidebar, "Collapse sidebar"), Qt::LeftButton);
    EXPECT_EQ(folds, 2);
}

TEST_F(SidebarTest, UnreadNotificationsShowAPillInTheFullFormAndADotInTheRail) {
    AppSidebarInputs in;
    mount(in);
    // The accent pixels at the right end of the row (the pill) or at the item's corner (the dot).
    const auto accentAt = [](QWidget* widget, const QRect& area) {
        const QImage image = widget->grab().toImage();
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += colorDistance(image.pixelColor(x, y), AppColors::accent()) < 40 ? 1 : 0;
        return count;
    };
    QWidget* row = named(*sidebar, "Notifications");
    ASSERT_NE(row, nullptr);
    // Taken before any notification exists. It stays valid later because the same row widget is
    // kept and only its name and count change.
    const QRect pillArea(row->width() - 40, 0, 40, row->height());
    EXPECT_EQ(accentAt(row, pillArea), 0);
    EXPECT_EQ(static_cast<SidebarRow*>(row)->countText(), QString());

    // Twelve gives a count of two digits, which has to appear in full both in the pill and in the
    // accessible name.
    for (int i = 0; i < 12; ++i) {
        state.notificationsArea().addLocalNotification(AppNotification{.title = QStringLiteral("Screenshot saved"), .unread = true});
    }
    test::drainEvents();
    EXPECT_EQ(named(*sidebar, "Notifications"), nullptr);
    // Compared with the earlier pointer: the row is updated in place, so it keeps its focus and
    // position when the count changes.
    ASSERT_EQ(named(*sidebar, "Notifications, 12 unread"), row);
    EXPECT_EQ(static_cast<SidebarRow*>(row)->countText(), QStringLiteral("12"));
    EXPECT_GT(accentAt(row, pillArea), 20);

    in.rail = true;
    sidebar->setInputs(in);
    test::drainEvents();
    QWidget* item = named(*sidebar, "Notifications, 12 unread");
    ASSERT_NE(item, nullptr);
    // The upper right quarter without the 6 pixels next to the middle, which keeps the item's own
    // icon from counting as the dot.
    const QRect dotArea(item->width() / 2 + 6, 0, item->width() / 2 - 6, item->height() / 2);
    EXPECT_GT(accentAt(item, dotArea), 5);
    // Clearing the unread count has to remove both the dot and the number in the name, on the same
    // item.
    state.notificationsArea().markAllNotificationsRead();
    test::drainEvents();
    EXPECT_EQ(named(*sidebar, "Notifications"), item);
    EXPECT_EQ(accentAt(item, dotArea), 0);
}

TEST_F(SidebarTest, ThePhoneTreeLiesOnTheSidebarsGroundAndLeavesItsRightBorderWhole) {
    addPhone(QStringLiteral("ph-1"), QStringLiteral("Work phone"));
    addPhone(QStringLiteral("ph-2"), QStringLiteral("Shop"));
    mount();
    ASSERT_EQ(sidebar->phoneArea()->shown(), SidebarPhones::Shown::tree);
    QWidget* tree = sidebar->phoneArea()->tree();
    // Both palettes are tried, since a child that fills itself with a default colour might match
    // the ground in one of them by chance.
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        SCOPED_TRACE(palette->dark ? "dark" : "light");
        // Lives for one pass of the loop and puts the former palette back at its end.
        PaletteGuard guard(*palette);
        const QImage image = sidebar->grab().toImage();
        // The ground is navSurface under a faint vertical sheen.
        const QColor ground = AppColors::navSurface();
        // The sheen's first stop gives the furthest shade allowed from the plain ground, and 2
        // more leaves room for rounding. A tree painting its own background would differ by more.
        const int sheen = colorDistance(AppColors::sheen(ground, 0.02).stops().first().second, ground) + 2;
        const int edge = sidebar->width() - 1;
        // The border colour is sampled from the same image, so the check below compares drawn
        // pixels with each other and needs no border colour of its own.
        const QColor border = image.pixelColor(edge, 10);   // beside the header, above the tree
        // Left of the rows, halfway down the tree and below its last row.
        for (const int y : {tree->height() / 2, tree->height() - 4}) {
            // Four pixels from the tree's left edge is outside the rows' boxes, so only the ground
            // can show there.
            const QPoint blank = tree->mapTo(sidebar, QPoint(4, y));
            SCOPED_TRACE(blank.y());
            EXPECT_LE(colorDistance(image.pixelColor(blank), ground), sheen) << image.pixelColor(blank).name().toStdString();
            EXPECT_LE(colorDistance(image.pixelColor(edge, blank.y()), border), 6)
                << image.pixelColor(edge, blank.y()).name().toStdString() << " " << border.name().toStdString();
        }
    }
}

TEST_F(SidebarTest, APhoneLessAccountShowsShimmerWhileLoadingThenTheNoPhonesNote) {
    QStringList announced;
    Announcements::setSink([&](QWidget*, const QString& message) { announced << message; });
    mount();
    // The first load of the phones takes a moment.
    standin().script("GET", "/v1/devices",
                     QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"devices", QJsonArray()}}}, {"delay_ms", 800}}});
    // The two-step account is used so that signing in stops at a challenge; the loading that this
    // test watches begins with the second step.
    const auto challenge = test::run(state.signInArea().signIn(QStringLiteral("twofactor@orvane.example"),
                                                               QStringLiteral("demo-password")));
    ASSERT_TRUE(challenge);
    // The task is kept and not awaited yet. A QCoro task starts at once and goes on while events
    // are handled, so the test can look at the sidebar halfway through.
    auto signingIn = state.signInArea().verifyTwoFactor(challenge->challenge(), QStringLiteral("123456"));
    // The state in between: the account has arrived while the phones are still held back by the
    // 800 ms delay. Without that delay, loading could end before this condition was ever seen.
    ASSERT_TRUE(test::waitUntil([&] { return state.devicesLoading() && state.accounts().accountLoaded(); }));
    test::drainEvents();
    EXPECT_EQ(sidebar->phoneArea()->shown(), SidebarPhones::Shown::loading);
    EXPECT_NE(named(*sidebar, "Loading phones"), nullptr);
    EXPECT_TRUE(announced.contains(QStringLiteral("Loading phones")));
    EXPECT_FALSE(field()->isVisible());   // no phones, no search

    // Lets the kept task finish before the end state is checked, so no sign-in is still running
    // when the test ends.
    test::run(std::move(signingIn));
    ASSERT_TRUE(test::waitUntil([&] { return state.devicesLoaded(); }));
    test::drainEvents();
    // An empty answer must lead to the note and not leave the shimmer up: loaded with no phones
    // differs from not loaded.
    EXPECT_EQ(sidebar->phoneArea()->shown(), SidebarPhones::Shown::noPhones);
    EXPECT_NE(named(*sidebar, "No phones yet. The Store has them."), nullptr);
    EXPECT_FALSE(field()->isVisible());
    EXPECT_EQ(sidebar->identity()->shownName(), QStringLiteral("Two Factor"));

    // A name of blanks shows the e-mail address instead.
    state.accounts().applyAccount(ApiAccount(QJsonObject{
        {"id", "acc_2fa"}, {"email", "twofactor@orvane.example"}, {"name", "   "}, {"email_verified", true}}));
    state.notifyListeners();
    test::drainEvents();
    EXPECT_EQ(sidebar->identity()->shownName(), QStringLiteral("twofactor@orvane.example"));
}

TEST_F(SidebarTest, TheSearchListsWhatItFindsFlatInTheOrderOfThePhones) {
    addPhone("ph-1", "Work 2");
    addPhone("ph-2", "Shop", "offline", "Pro");
    addPhone("ph-3", "Gaming rig", "offline", "Gaming");
    addPhone("ph-4", "Work phone");
    mount();
    ASSERT_TRUE(field()->isVisible());
    EXPECT_EQ(rows(), (QStringList{"Work 2", "Shop", "Gaming rig", "Work phone"}));
    struct Case {
        const char* typed;
        QStringList shown;
    };
    // " WORK " matches as "work" does, since case and outer blanks are ignored. "rk 2" matches
    // inside a name, "pro" finds "Shop" by its plan, and blanks alone count as no search.
    const Case cases[] = {
        {"work", {"Work 2", "Work phone"}},
        {" WORK ", {"Work 2", "Work phone"}},
        {"rk 2", {"Work 2"}},
        {"pro", {"Shop"}},
        {"   ", {"Work 2", "Shop", "Gaming rig", "Work phone"}},
        {"zz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(QString::fromLatin1(c.typed));
        // The shared text keeps what was typed, blanks included; trimming happens only when
        // matching.
        EXPECT_EQ(search.text(), QString::fromLatin1(c.typed));   // the shell's search follows the field
        EXPECT_EQ(rows(), c.shown);
        // The note must appear exactly when nothing matches, so a note left over from an earlier
        // case fails as well.
        EXPECT_EQ(named(*sidebar, "No phones match") != nullptr, c.shown.isEmpty());
    }
    QWidget* clear = named(*sidebar, "Clear search");
    ASSERT_NE(clear, nullptr);
    QTest::mouseClick(clear, Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(search.text(), QString());
    EXPECT_EQ(field()->text(), QString());
    // The clear button is there only while there is text, so it has to vanish with its own click.
    EXPECT_EQ(named(*sidebar, "Clear search"), nullptr);
    EXPECT_EQ(rows().size(), 4);

    // The pane's search field shares the text: the sidebar follows it, clear button and all.
    search.setText(QStringLiteral("shop"));
    test::drainEvents();
    EXPECT_EQ(field()->text(), QStringLiteral("shop"));
    EXPECT_NE(named(*sidebar, "Clear search"), nullptr);
    EXPECT_EQ(rows(), QStringList{"Shop"});
}

TEST_F(SidebarTest, ARowOpensItsPhoneAsksForItsMenuAndShowsTheChosenOne) {
    addPhone("ph-1", "Work phone");
    addPhone("ph-2", "Shop", "offline");
    QStringList opened;
    QList<std::pair<QString, QPoint>> menus;
    AppSidebarInputs in;
    in.onOpenPhone = [&](const RozorOdive& phone) { opened << phone.name; };
    in.onPhoneMenu = [&](const RozorOdive& phone, QPoint at) -> QCoro::Task<> {
        menus << std::pair{phone.name, at};
        co_return;
    };
    mount(in);
    // Rows are painted by the list and are no widgets of their own, so a click has to aim at the
    // row's rectangle within the viewport.
    const QRect second = list()->visualRect(list()->model()->index(1, 0));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(opened, QStringList{"Shop"});
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, second.center());
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0].first, QStringLiteral("Shop"));
    // The menu position is handed over in screen coordinates, so the receiver does not need to
    // know the list's viewport.
    EXPECT_EQ(menus[0].second, list()->viewport()->mapToGlobal(second.center()));

    // Up and Enter from the keyboard.
    list()->setFocus(Qt::TabFocusReason);
    // The clicks left "Shop" in row 1 as the current row, so Up leads to "Work phone" in row 0.
    QTest::keyClick(list(), Qt::Key_Up);
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(opened, (QStringList{"Shop", "Work phone"}));
    QTest::keyClick(list(), Qt::Key_Space);
    // Space opens the phone just as Enter does, which makes three: "Shop" by mouse, then "Work
    // phone" twice.
    EXPECT_EQ(opened.size(), 3);

    // The phone the pane shows is the selected row, and the window it is open in is named.
    in.selectedPhoneId = QStringLiteral("ph-2");
    in.phonesInWindows = {QStringLiteral("ph-1")};
    sidebar->setInputs(in);
    test::drainEvents();
    QAccessibleInterface* phones = QAccessible::queryAccessibleInterface(list());
    QStringList names;
    QStringList selected;
    for (int i = 0; i < phones->childCount(); ++i) {
        QAccessibleInterface* child = phones->child(i);
        // Children with another role are skipped, so only the phone rows are compared.
        if (child->role() != QAccessible::ListItem) continue;
        names << child->text(QAccessible::Name);
        if (child->state().selected) selected << child->text(QAccessible::Name);
    }
    // The name joins phone, status and window in that order, so a screen reader gets what sighted
    // users read from the row's marks.
    EXPECT_EQ(names, (QStringList{"Work phone, Online, open in a window", "Shop, Offline"}));
    EXPECT_EQ(selected, QStringList{"Shop, Offline"});
}

TEST_F(SidebarTest, APhoneInAWindowShowsTheWindowMarkAfterItsTimeLeft) {
    addPhone("ph-1", "Work phone");
    addPhone("ph-2", "Shop");
    AppSidebarInputs in;
    in.phonesInWindows = {QStringLiteral("ph-1")};
    mount(in);
    const QImage image = list()->viewport()->grab().toImage();
    // The last 30 pixels of each row's box, where the window mark sits: the time left is grey,
    // the mark in the (warm) accent.
    ASSERT_GT(AppColors::accent().red() - AppColors::accent().blue(), 80);
    const auto accentInRowEnd = [&](int row) {
        const QRectF box = SidebarPhoneList::rowBox(list()->visualRect(list()->model()->index(row, 0)));
        int count = 0;
        // A grey pixel has nearly equal red and blue and adds nothing, so the time left does not
        // count although it lies close to the mark.
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.right()) - 30; x < int(box.right()); ++x)
                count += image.pixelColor(x, y).red() - image.pixelColor(x, y).blue() > 40 ? 1 : 0;
        return count;
    };
    EXPECT_GT(accentInRowEnd(0), 5);
    // The second phone is in no window, and its row proves that the count does not come from
    // something that every row draws.
    EXPECT_EQ(accentInRowEnd(1), 0);
}

TEST_F(SidebarTest, ALargerTextScaleLaysTheRowsOutAgain) {
    addPhone("ph-1", "Work phone");
    addPhone("ph-2", "Shop");
    mount({});
    const int before = list()->visualRect(list()->model()->index(1, 0)).height();
    // Ties the measured height to rowHeight() at scale 1, so the later comparison starts from a
    // known layout.
    ASSERT_EQ(before, SidebarPhoneList::rowHeight());
    ASSERT_TRUE(AppText::setScale(1.3));
    refreshTextScale();
    QCoreApplication::processEvents();
    const int after = list()->visualRect(list()->model()->index(1, 0)).height();
    // The scale is static and would carry over into later tests, so it is put back as soon as the
    // larger height has been measured.
    AppText::setScale(1);
    refreshTextScale();
    QCoreApplication::processEvents();
    EXPECT_GT(after, before);
    // Going back must lay the rows out again too, not only the step up.
    EXPECT_EQ(list()->visualRect(list()->model()->index(1, 0)).height(), before);
}

TEST_F(SidebarTest, TabWalksTheFullFormInTheOrderDrawnRowByRow) {
    addPhone("ph-1", "Work phone");
    addPhone("ph-2", "Shop", "offline");
    addPhone("ph-3", "Spare");
    AppSidebarInputs in;
    in.onFold = [] {};
    mount(in);
    // Qt gives keyboard focus only within the active window; without this, focusWidget() could be
    // null and the walk would have nothing to send keys to.
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    // What has the keyboard: a control by its name, a phone row by what it is called.
    const auto focusedName = [&] {
        QWidget* focused = QApplication::focusWidget();
        if (!focused) return QStringLiteral("(none)");
        if (focused == list()) return QStringLiteral("row ") + list()->currentIndex().data(Qt::AccessibleTextRole).toString();
        return QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name);
    };
    // Sends the key to whatever has focus until `to` is reached, but at most 20 times, so a broken
    // order ends in a readable list and not in an endless loop. The starting name is part of the
    // result.
    const auto walk = [&](const QString& from, const QString& to, Qt::Key key) {
        QStringList order{focusedName()};
        for (int i = 0; i < 20 && order.last() != to; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            order << focusedName();
        }
        EXPECT_EQ(order.first(), from);
        return order;
    };
    named(*sidebar, "Collapse sidebar")->setFocus(Qt::TabFocusReason);
    // The phone list is one widget, yet Tab stops at each of its rows before it leaves. "New
    // group" comes up twice: once above the search and once in the hint after the rows.
    EXPECT_EQ(walk("Collapse sidebar", "Switch account", Qt::Key_Tab),
              (QStringList{"Collapse sidebar", "Devices", "Store", "Wallet", "Proxies", "Learn", "Notifications", "New group",
                           "Search phones", "All phones, 3 phones", "Fold All phones", "row Work phone, Online",
                           "row Shop, Offline", "row Spare, Online", "New group", "Account and settings", "Switch account"}));
    // And back, from the account area into the last row in view.
    named(*sidebar, "Account and settings")->setFocus(Qt::TabFocusReason);
    // Going backwards, the list must be entered at its last row and not at the row that was
    // current before.
    EXPECT_EQ(walk("Account and settings", "Search phones", Qt::Key_Backtab),
              (QStringList{"Account and settings", "New group", "row Spare, Online", "row Shop, Offline",
                           "row Work phone, Online", "Fold All phones", "All phones, 3 phones", "Search phones"}));
}

TEST_F(SidebarTest, TabStepsOnlyThroughTheRowsInView) {
    for (int i = 0; i < 60; ++i) addPhone(QStringLiteral("ph-%1").arg(i), QStringLiteral("Phone %1").arg(i));
    mount();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    const auto [first, last] = list()->rowsInView();
    // These three checks make sure the setup fits the test: the view starts at the top, shows
    // several rows and cannot show all 60.
    ASSERT_EQ(first, 0);
    ASSERT_GT(last, 3);
    ASSERT_LT(last, 59);
    field()->setFocus(Qt::TabFocusReason);
    int rowsVisited = 0;
    // Past the field: the "All phones" row and its chevron, then the phone rows.
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The bound of 60 stops the loop if Tab should ever stay on the last row.
    while (QApplication::focusWidget() == list() && rowsVisited < 60) {
        EXPECT_EQ(list()->currentIndex().row(), rowsVisited);
        ++rowsVisited;
        // Rows count from 0, so after last + 1 visits the current row is the one at index `last`,
        // which may be cut off by the view's lower edge.
        if (rowsVisited == last + 1) {
            // At most the part of the last row that was out of view came into it.
            EXPECT_LT(sidebar->phoneArea()->tree()->verticalScrollBar()->value(), SidebarPhoneList::rowHeight());
        }
        QTest::keyClick(list(), Qt::Key_Tab);
    }
    // If rows 0 to 9 are in view, `last` is 9 and ten rows are visited. Tab then leaves the list,
    // so nobody has to step through all 60 to get past it.
    EXPECT_EQ(rowsVisited, last + 1);
    // Then the hint's button after the rows, scrolled into view.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Name),
              QStringLiteral("New group"));
}

TEST_F(SidebarTest, TheRailIsWalkedByTabAndItsItemsAnswerEnterAndSpace) {
    QList<int> sections;
    int folds = 0;
    AppSidebarInputs in;
    in.rail = true;
    in.onFold = [&] { ++folds; };
    in.onSection = [&](int section) { sections << section; };
    mount(in);
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    named(*sidebar, "Expand sidebar")->setFocus(Qt::TabFocusReason);
    QStringList order;
    // Nine stops are expected; twelve leaves room for a surplus one to show up in the compared
    // list while still ending the loop.
    for (int i = 0; i < 12; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        order << QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name);
        if (order.last() == "Account and settings") break;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // At the foot, the rail has the switch button before the account item, the reverse of the full
    // form's order.
    EXPECT_EQ(order, (QStringList{"Expand sidebar", "Devices", "Store", "Wallet", "Proxies", "Learn", "Notifications",
                                  "Switch account", "Account and settings"}));
    // The keys go straight to each item. Return, Space and the keypad's Enter are three different
    // keys in Qt, and each is tried on one item.
    QTest::keyClick(named(*sidebar, "Expand sidebar"), Qt::Key_Return);
    QTest::keyClick(named(*sidebar, "Wallet"), Qt::Key_Space);
    QTest::keyClick(named(*sidebar, "Learn"), Qt::Key_Enter);
    EXPECT_EQ(folds, 1);
    EXPECT_EQ(sections, (QList<int>{4, 5}));
}

TEST_F(SidebarTest, RailTooltipsShowBesideTheRailAboveTheItemsMiddle) {
    // Placement inside a 1000 × 800 window at (100, 50).
    const QRect bounds(100, 50, 1000, 800);
    struct Case {
        const char* trace;
        QPoint target;
        QSize size;
        QPoint expected;
    };
    // The tip is centred on the target and ends above it: 600 - 40 = 560 and 300 - 24 = 276. It
    // keeps 56 from both sides of the window: 92 becomes 100 + 56 = 156, and 1050 becomes 1100 -
    // 56 - 80 = 964. A 950 wide tip does not fit between those margins, so it is centred: 100 +
    // (1000 - 950) / 2 = 125.
    const Case cases[] = {
        {"beside the rail, above", {132, 300}, {80, 24}, {156, 276}},
        {"room on the left: centred", {600, 300}, {80, 24}, {560, 276}},
        {"no room above: below", {132, 110}, {80, 24}, {156, 110}},
        {"near the right edge", {1090, 300}, {80, 24}, {964, 276}},
        {"wider than the room: centred in the window", {132, 300}, {950, 24}, {125, 276}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_EQ(SidebarRailItem::tooltipPlace(c.target, c.size, bounds), QRect(c.expected, c.size));
    }

    AppSidebarInputs in;
    in.rail = true;
    mount(in);
    // The window is as narrow as the sidebar after mount(); the tip needs room to the right of the
    // rail.
    window.resize(800, 700);
    test::drainEvents();
    QWidget* item = named(*sidebar, "Wallet");
    ASSERT_NE(item, nullptr);
    // Sending the help event directly stands for the pointer resting on the item, without waiting
    // for Qt's hover delay.
    QHelpEvent help(QEvent::ToolTip, item->rect().center(), item->mapToGlobal(item->rect().center()));
    QApplication::sendEvent(item, &help);
    test::drainEvents();
    QWidget* tip = nullptr;
    // QTipLabel is private to Qt, so the visible tip can only be found by its class name among the
    // top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
    ASSERT_NE(tip, nullptr);
    const QPoint middle = item->mapToGlobal(item->rect().center());
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge that
    // meets the item's middle.
    EXPECT_EQ(tip->frameGeometry().bottom() + 1, middle.y());
    EXPECT_EQ(tip->frameGeometry().left(), window.mapToGlobal(QPoint()).x() + SidebarRailItem::tooltipMargin);
    QToolTip::hideText();
}

TEST_F(SidebarTest, APhoneBeforeTheCurrentRowGoingLeavesTheKeyboardOnItsPhone) {
    addPhone("ph-a", "Alpha");
    addPhone("ph-b", "Bravo");
    addPhone("ph-c", "Charlie");
    mount();
    list()->setFocus(Qt::OtherFocusReason);
    // The current row is "Bravo" at index 1. With "Alpha" gone it must become index 0, because the
    // keyboard follows the phone and not the row number.
    list()->setCurrentIndex(list()->model()->index(1, 0));
    int resets = 0;
    QObject::connect(list()->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    state.phones().forget(QStringLiteral("ph-a"));
    state.notifyListeners();
    test::drainEvents();
    EXPECT_EQ(rows(), (QStringList{"Bravo", "Charlie"}));
    EXPECT_EQ(list()->currentIndex().data().toString(), QStringLiteral("Bravo"));
    // A model reset would make the view drop its current index, so the change has to arrive as a
    // removal of rows.
    EXPECT_EQ(resets, 0);
}

TEST_F(SidebarTest, ARemovalThatEmptiesTheResultsWhileARowIsCurrentShowsNoMatch) {
    addPhone("ph-1", "Work 2");
    addPhone("ph-2", "Shop");
    mount();
    type(QStringLiteral("work"));
    ASSERT_EQ(rows(), QStringList{"Work 2"});
    list()->setFocus(Qt::OtherFocusReason);
    // A valid current index on the only row is the point of the setup: the removal takes away the
    // very row that the keyboard is on.
    list()->setCurrentIndex(list()->model()->index(0, 0));
    int removed = 0;
    QObject::connect(list()->model(), &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    state.phones().forget(QStringLiteral("ph-1"));
    state.notifyListeners();
    test::drainEvents();
    // Exactly one removal: the list is told of the change once, and the page then switches to the
    // note with no stale index left behind.
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(list()->model()->rowCount(), 0);
    EXPECT_FALSE(list()->currentIndex().isValid());
    EXPECT_EQ(sidebar->phoneArea()->shown(), SidebarPhones::Shown::noMatch);
    EXPECT_NE(named(*sidebar, "No phones match"), nullptr);
}

TEST_F(SidebarTest, ATimeLeftThatReadsDifferentlyNowIsDrawnAgain) {
    RozorOdive& soon = addPhone("ph-1", "Soon over");
    // With no whole days left, the label is made from paidUntil and counts in hours and minutes.
    soon.daysLeft = 0;
    soon.paidUntil = clock.now().addSecs(3600 + 10);   // "1h" for 10 more seconds
    state.notifyListeners();
    // The control row: its label does not change during the test, so any repaint of it would show
    // that more was drawn than needed.
    addPhone("ph-2", "Long paid");                      // "20d" all along
    mount();
    ASSERT_EQ(sidebarRowNote(*state.phones().deviceOrNull("ph-1"), false)->text, QStringLiteral("1h"));
    // The rows the view paints from here on.
    struct PaintWatch : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } watch;
    list()->viewport()->installEventFilter(&watch);
    // Both rectangles are taken once and stay valid, as no row is added, removed or moved after
    // this.
    const QRect soonRow = list()->visualRect(list()->model()->index(0, 0));
    const QRect longRow = list()->visualRect(list()->model()->index(1, 0));

    // The state tells of a change elsewhere after the label moved on: the row is drawn again.
    clock.advance(20s);
    // 3610 seconds minus 20 leaves 3590, which is 59 whole minutes; the label drops the remaining
    // 50 seconds.
    EXPECT_EQ(sidebarRowNote(*state.phones().deviceOrNull("ph-1"), false)->text, QStringLiteral("59m"));
    state.notifyListeners();
    test::drainEvents();
    EXPECT_TRUE(watch.painted.intersects(soonRow));
    EXPECT_FALSE(watch.painted.intersects(longRow));

    // Without any change of the state, the view's own check finds the next minute within
    // one period of the check.
    watch.painted = {};
    // From 3590 seconds, the step has to take more than 50 and at most 110 for the label to read
    // "58m". A change to timeLeftCheck must keep three periods within that range.
    clock.advance(SidebarPhoneList::timeLeftCheck * 3);
    test::drainEvents();
    EXPECT_EQ(sidebarRowNote(*state.phones().deviceOrNull("ph-1"), false)->text, QStringLiteral("58m"));
    EXPECT_TRUE(watch.painted.intersects(soonRow));
    EXPECT_FALSE(watch.painted.intersects(longRow));
}

TEST_F(SidebarTest, TheSelectedRowsGroundFadesUnlessMotionIsReduced) {
    addPhone("ph-1", "Work phone");
    addPhone("ph-2", "Shop");
    AppSidebarInputs in;
    in.selectedPhoneId = QStringLiteral("ph-1");
    mount(in);
    // Waits for the fade of the first selection to end, so the next change starts from a full 1 on
    // "ph-1".
    ASSERT_TRUE(test::waitUntil([&] { return list()->selectedLook("ph-1") == 1; }));
    in.selectedPhoneId = QStringLiteral("ph-2");
    sidebar->setInputs(in);
    // Read straight after setInputs(), before any events are handled: the new row has not reached
    // its full look and the old one has not lost its own yet.
    EXPECT_LT(list()->selectedLook("ph-2"), 1);
    EXPECT_GT(list()->selectedLook("ph-1"), 0);
    EXPECT_TRUE(test::waitUntil([&] { return list()->selectedLook("ph-2") == 1 && list()->selectedLook("ph-1") == 0; }));

    ReducedMotionGuard reduced(true);
    in.selectedPhoneId = QStringLiteral("ph-1");
    sidebar->setInputs(in);
    // With motion reduced, both rows must have their final look at once, so nothing is waited for
    // here.
    EXPECT_EQ(list()->selectedLook("ph-1"), 1);
    EXPECT_EQ(list()->selectedLook("ph-2"), 0);
}

TEST_F(SidebarTest, TheAccountAreaAndTheNewGroupButtonCallIntoTheirAreas) {
    QStringList calls;
    QPoint menuAt(-1, -1);
    QList<QWidget*> anchors;
    // Replaces the calls from SetUp(), which is why devicesInGroup is passed again; the empty ones
    // are areas that this test does not enter.
    AppSidebar::setCalls({
        .openNotifications = [&](QWidget*) -> QCoro::Task<> {
            calls << "notifications";
            co_return;
        },
        .showIdentityMenu = [&](QWidget*, QPoint at) -> QCoro::Task<> {
            calls << "identity";
            menuAt = at;
            co_return;
        },
        .showAccountSwitcher = [&](QWidget* anchor) -> QCoro::Task<> {
            calls << "switcher";
            anchors << anchor;
            co_return;
        },
        .createGroupInline = [&](QWidget*) -> QCoro::Task<> {
            calls << "new group";
            co_return;
        },
        .devicesInGroup = devicesInGroup,
        .canDropOnGroup = {},
        .dropDeviceOnGroup = {},
        .showDeviceGroupMenu = {},
        .renameGroup = {},
    });
    addPhone("ph-1", "Work phone");
    AppSidebarInputs in;
    mount(in);
    for (const char* name : {"Notifications", "New group", "Account and settings", "Switch account"})
        QTest::mouseClick(named(*sidebar, name), Qt::LeftButton);
    // Each handler notes itself before it ends. A QCoro task runs at once up to its first
    // suspension, so the notes are there as soon as the clicks return.
    EXPECT_EQ(calls, (QStringList{"notifications", "new group", "identity", "switcher"}));
    // The menu opens at the whole area's corner, margins included; the switch button lies
    // inside the area's box, within its inset.
    EXPECT_EQ(menuAt, sidebar->identity()->mapTo(&window, QPoint()));
    // value() gives null for a missing entry, so a switcher that was never called fails this check
    // and does not read outside the list.
    EXPECT_EQ(anchors.value(0), sidebar->identity()->switchButton());
    const QRect area = sidebar->identity()->area()->geometry();
    const QRect button = sidebar->identity()->switchButton()->geometry();
    EXPECT_TRUE(area.adjusted(8, 8, -8, -8).contains(button)) << area.x() << "," << area.y() << " " << area.width() << "x"
                                                              << area.height();

    // In the rail, the same two controls must reach the same calls but hand over another anchor.
    in.rail = true;
    sidebar->setInputs(in);
    test::drainEvents();
    QTest::mouseClick(named(*sidebar, "Switch account"), Qt::LeftButton);
    EXPECT_EQ(anchors.value(1), sidebar);   // the whole rail: the switcher opens at its lower left
    QTest::mouseClick(named(*sidebar, "Account and settings"), Qt::LeftButton);
    EXPECT_EQ(calls.last(), QStringLiteral("identity"));
    EXPECT_NE(menuAt, QPoint());
}

TEST_F(SidebarTest, APhoneComingOrGoingKeepsTheCurrentRowAndTheScroll) {
    for (int i = 0; i < 60; ++i) addPhone(QStringLiteral("ph-%1").arg(i), QStringLiteral("Phone %1").arg(i));
    mount();
    search.setText(QStringLiteral(" "));   // every phone, as the search's flat list
    test::drainEvents();
    list()->setFocus(Qt::TabFocusReason);
    list()->setCurrentIndex(list()->model()->index(40, 0));
    list()->scrollTo(list()->currentIndex(), QAbstractItemView::PositionAtCenter);
    test::drainEvents();
    const int scroll = list()->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    // The free space after the last row scrolls in with the rows.
    QScrollBar* bar = list()->verticalScrollBar();
    // For 60 rows the range is their total height plus the end space, less what the viewport shows
    // at once.
    EXPECT_EQ(bar->maximum(), 60 * SidebarPhoneList::rowHeight() + SidebarPhoneList::endSpace - list()->viewport()->height());
    bar->setValue(bar->maximum());
    EXPECT_EQ(list()->visualRect(list()->model()->index(59, 0)).bottom() + 1,
              list()->viewport()->height() - SidebarPhoneList::endSpace);
    // Back to where row 40 was centred, so the check after the new phone compares with the same
    // position.
    bar->setValue(scroll);

    addPhone(QStringLiteral("ph-new"), QStringLiteral("A new one"));
    test::drainEvents();
    EXPECT_EQ(list()->model()->rowCount(), 61);
    // The current index must still name the same phone after the list grew to 61 rows, and the
    // view must not jump.
    EXPECT_EQ(list()->currentIndex().data().toString(), QStringLiteral("Phone 40"));
    EXPECT_EQ(list()->verticalScrollBar()->value(), scroll);

    // A new search shows its results from the top (all but the new one: still more than fit).
    search.setText(QStringLiteral("phone"));
    test::drainEvents();
    // "A new one" does not contain "phone", so the 60 original phones remain and the list can
    // still scroll; without that, a value of 0 would prove nothing.
    ASSERT_EQ(list()->model()->rowCount(), 60);
    EXPECT_GT(list()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(list()->verticalScrollBar()->value(), 0);
}

// Whether the rows fit with or without the free space after the last one decides the scroll
// bar, once: a phone leaving rows that then fit only without that space settles in one pass.
TEST_F(SidebarTest, APhoneLeavingRowsThatFitOnlyWithoutTheEndSpaceSettlesTheScrollBarOnce) {
    // Builds bare phones with ids and names only. The ids repeat from call to call, so going from
    // four to three is the removal of the last phone.
    const auto phones = [](int count) {
        QList<RozorOdive> list;
        for (int i = 0; i < count; ++i) {
            RozorOdive phone;
            phone.id = QStringLiteral("ph-%1").arg(i);
            phone.name = QStringLiteral("Phone %1").arg(i);
            list << phone;
        }
        return list;
    };
    const int rows = 3 * SidebarPhoneList::rowHeight();
    struct Case {
        int height;
        bool bar;
    };
    // The heights leave a scroll range of the whole end space, then of a single pixel, then of
    // none. Only at rows + endSpace may the bar go away.
    for (const Case c : {Case{rows, true}, Case{rows + SidebarPhoneList::endSpace - 1, true},
                         Case{rows + SidebarPhoneList::endSpace, false}}) {
        SCOPED_TRACE(c.height - rows);
        // Declared before the host, so it is destroyed after the list that reads from it.
        SidebarPhoneModel model;
        model.setPhones(phones(4));
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* list = new SidebarPhoneList(&model);
        layout->addWidget(list);
        host.resize(AppSidebar::fullWidth, c.height);
        host.show();
        test::drainEvents();
        ASSERT_EQ(list->viewport()->height(), c.height);
        // Four rows are too high for every case, so each one starts with the bar shown, and the
        // removal has to decide whether it stays.
        ASSERT_TRUE(list->verticalScrollBar()->isVisible());

        model.setPhones(phones(3));
        test::drainEvents();
        const QScrollBar& bar = *list->verticalScrollBar();
        EXPECT_EQ(bar.isVisible(), c.bar);
        EXPECT_EQ(bar.maximum(), std::max(0, rows + SidebarPhoneList::endSpace - c.height));
        // Rows must have the viewport's final width. A row laid out before the bar went or stayed
        // would be off by the bar's width.
        for (int row = 0; row < 3; ++row) EXPECT_EQ(list->visualRect(model.index(row)).width(), list->viewport()->width());
    }
}

TEST_F(SidebarTest, AChangeOfWhatTheSidebarDoesNotShowLeavesItsRowsAlone) {
    addPhone("ph-1", "Work phone");
    mount();
    int resets = 0;   // the phones handed to the list
    // Counts the times that phones are handed to the model, whether or not they differ, so
    // needless work shows even where the rows look the same.
    QObject::connect(sidebar->phoneArea()->model(), &SidebarPhoneModel::phonesSet, sidebar, [&resets] { ++resets; });
    for (const StatePart part : {StatePart::wallet, StatePart::support, StatePart::proxies, StatePart::files})
        state.notifyListeners(part);
    test::drainEvents();
    EXPECT_EQ(resets, 0);

    // The record is changed directly and then named in the notification, which is how a change to
    // a single phone is told. It proves that the counter does react to a change that matters.
    state.phones().findDevice(QStringLiteral("ph-1"))->name = QStringLiteral("Renamed");
    state.notifyListeners(StateChange::phones({QStringLiteral("ph-1")}));
    test::drainEvents();
    EXPECT_GT(resets, 0);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Renamed")});
}

TEST_F(SidebarTest, AChangeOfSomeRecordsReachesOnlyTheirRowsInTheTreeAndInTheSearch) {
    addPhone("ph-1", "Work phone");
    addPhone("ph-2", "Shop");
    mount();
    ASSERT_EQ(rows(), (QStringList{"Work phone", "Shop"}));
    const auto rename = [this](const char* id, const char* name) { state.phones().findDevice(QString::fromLatin1(id))->name = QString::fromLatin1(name); };
    // The empty text shows the tree and "o" the flat search list. Every name used here contains an
    // "o", so the search never filters a row out.
    for (const char* search : {"", "o"}) {
        SCOPED_TRACE(search);
        type(QString::fromLatin1(search));
        rename("ph-1", "Door");
        rename("ph-2", "Shop floor");   // behind the sidebar's back: nobody names it
        state.notifyListeners(StateChange::phones({QStringLiteral("ph-1")}));
        test::drainEvents();
        // Only "ph-1" was named, so "ph-2" must still show its old name: the sidebar reads the
        // named records again and no others.
        EXPECT_EQ(rows(), (QStringList{"Door", "Shop"}));
        // A change of the list as a whole reads every record again.
        state.notifyListeners(StatePart::phones);
        test::drainEvents();
        EXPECT_EQ(rows(), (QStringList{"Door", "Shop floor"}));
        // Puts the names back for the next pass, with a change of the whole list so that the rows
        // read both of them.
        rename("ph-1", "Work phone");
        rename("ph-2", "Shop");
        state.notifyListeners(StatePart::phones);
        test::drainEvents();
    }
}

TEST_F(SidebarTest, ARenameThatBringsAPhoneIntoTheSearchOrTakesItOutChangesThePage) {
    addPhone("ph-1", "Work phone");
    mount();
    type(QStringLiteral("door"));
    ASSERT_NE(named(*sidebar, "No phones match"), nullptr);
    struct Case { const char* name; QStringList shown; };
    // The order matters: the first rename brings the phone into the results for "door", and the
    // second starts from there and takes it out again.
    const Case cases[] = {{"Door", {"Door"}}, {"Work phone", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.phones().findDevice(QStringLiteral("ph-1"))->name = QString::fromLatin1(c.name);
        // Names just the one record, yet the page itself has to change, so the search must be
        // matched anew and not only the row redrawn.
        state.notifyListeners(StateChange::phones({QStringLiteral("ph-1")}));
        test::drainEvents();
        EXPECT_EQ(rows(), c.shown);
        EXPECT_EQ(named(*sidebar, "No phones match") != nullptr, c.shown.isEmpty());
    }
}
