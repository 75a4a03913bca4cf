// The universal search over the stand-in's seed account, opened on the shell's pane: what each
// source finds for a text, the caps of guides and news, the hint and the empty answer, and where
// a click goes.

#include "shell_fixture.h"

#include "account/delete_account_screen.h"
#include "account/privacy_screen.h"
#include "account/profile_screen.h"
#include "account/security_screen.h"
#include "account/sign_in_scanner_screen.h"
#include "account/signed_in_devices_screen.h"
#include "billing/invoices_screen.h"
#include "billing/payment_methods_screen.h"
#include "billing/subscriptions_screen.h"
#include "billing/top_up_sheet.h"
#include "files/files_screen.h"
#include "phones/proxies_screen.h"
#include "support/accessible.h"
#include "support/article_screen.h"
#include "support/notification_settings_screen.h"
#include "support/preferences_screen.h"
#include "support/support_screen.h"
#include "support/support_tickets_screen.h"
#include "shell/shell_tab.h"
#include "shell/universal_search.h"
#include "state/catalogue_area.h"
#include "state/content_area.h"
#include "support/appearance_screen.h"
#include "support/scoped_time_zone.h"
#include "theme/surface_styles.h"
#include "util/detach.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/control_style_demo.h"
#include "widgets/page_opening.h"
#include "widgets/modal_route.h"
#include "widgets/search_field.h"
#include "widgets/shared_text.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/section_label.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

using namespace test;

namespace {

using Group = UniversalSearchScreen::Group;

class UniversalSearch : public ShellTest {
protected:
    // Tall enough that every row of a small group is in view.
    void openSearch(QSize size = QSize(1360, 1600)) {
        // Builds the shell on the phones' section first, so the search page lands at depth 2 of
        // the pane with the section below it. Tests that pop back rely on that and expect depth 1.
        open(ShellTab::devices, size);
        page = new UniversalSearchScreen;
        shell->pane()->push(page);
        drainEvents();
    }
    // Signed out, on a navigator of its own in a plain window.
    void openBare() {
        // Nothing here builds a shell, so the page has only this navigator to act on. The scope is
        // given the window before any page is pushed into it.
        window = std::make_unique<QWidget>();
        new AppScope(state, window.get());
        root = new Navigator(nullptr, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);
        // A page under the search gives popping somewhere to land: depth is 2 once the search is
        // pushed, and 1 with "Below" showing after it has gone.
        root->push(new NamedPage(QStringLiteral("Below")));
        page = new UniversalSearchScreen;
        root->push(page);
        window->resize(900, 1600);
        window->show();
        drainEvents();
    }
    // Replaces the text rather than adding to it, so a loop can call this once per case. The page
    // sees the emptied field and then each prefix of the new text in turn; callers judge only the
    // state after the last key.
    void type(const QString& text) {
        QLineEdit* editor = page->findChild<SearchField*>()->editor();
        editor->setFocus();
        editor->clear();
        QTest::keyClicks(editor, text);
        drainEvents();
    }
    // Finds a group by its accessible name, the same name a screen reader would get, and whether
    // it is visible or not. Callers that care about being shown must test that themselves, as
    // titles does.
    SearchResultGroup* group(Group which) const {
        for (auto* rows : page->findChildren<SearchResultGroup*>())
            if (rows->accessibleName() == UniversalSearchScreen::groupName(which)) return rows;
        return nullptr;
    }
    // Reads the results a group holds and not the rows made for them, so a long list is reported
    // whole even when few rows exist. A missing group and a hidden one both give an empty list,
    // which is how tests state that a source found nothing.
    QStringList titles(Group which) const {
        QStringList out;
        SearchResultGroup* rows = group(which);
        if (!rows || !rows->isVisible()) return out;
        for (const SearchResult& result : rows->results()) out << result.title;
        return out;
    }
    // The groups shown, top to bottom.
    QStringList shownGroups() const {
        // findChildren follows the object tree, which says nothing about the place on screen. The
        // groups are therefore sorted by their top edge.
        QList<SearchResultGroup*> shown;
        for (auto* rows : page->findChildren<SearchResultGroup*>())
            if (rows->isVisible()) shown << rows;
        // Both positions are mapped to the page before comparing, since y() alone is relative to a
        // widget's own parent.
        std::sort(shown.begin(), shown.end(),
                  [&](auto* a, auto* b) { return a->mapTo(page, QPoint()).y() < b->mapTo(page, QPoint()).y(); });
        QStringList names;
        for (auto* rows : shown) names << rows->accessibleName();
        return names;
    }
    QWidget* row(const QString& name) const { return findNamed(*page, name); }
    // A null target is reported here and ends only this helper, as a fatal assertion returns from
    // the function it stands in. The calling test carries on with the failure recorded, so
    // click(row(...)) on a missing row doesn't crash.
    void click(QWidget* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        drainEvents();
    }
    // Gives a check to be run later: it looks up the top page each time it is called, not when it
    // is made. A table of such checks can thus be built before the search is even open, and
    // waitUntil can poll it. An empty top counts as not arrived, since casting null gives null.
    template <class Page>
    std::function<bool()> topIs() {
        return [this] { return dynamic_cast<Page*>(shell->pane()->top()) != nullptr; };
    }
    int asked(const QString& path) { return standin().sentCount(QStringLiteral("GET"), path); }


    // Not owned here: the navigator deletes the page once it is popped, and the pointer then
    // dangles. Tests that outlive the page watch it through a QPointer taken before the click.
    UniversalSearchScreen* page = nullptr;
};

// Derives each slug from the title, so "Lumen guide 1" becomes "lumen-guide-1". The articles carry
// no summary, which leaves only their own title and the category's title to match on.
QJsonObject guideCategory(const QString& slug, const QString& title, const QStringList& articles) {
    QJsonArray list;
    for (const QString& article : articles)
        list.append(QJsonObject{{"slug", article.toLower().replace(' ', '-')}, {"title", article}});
    return {{"slug", slug}, {"title", title}, {"icon", "book"}, {"articles", list}};
}

// Both ends are included: numbered("Post ", 1, 6) gives the six strings "Post 1" to "Post 6". When
// from is above to the list is empty.
QStringList numbered(const QString& stem, int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << stem + QString::number(i);
    return out;
}

TEST_F(UniversalSearch, BlanksShowTheHintAndAMissShowsNothingMatches) {
    signIn();
    openSearch();
    // Typing has to work at once on opening, so the field must hold the focus before the test
    // touches it.
    EXPECT_EQ(QApplication::focusWidget(), page->findChild<SearchField*>()->editor());
    EXPECT_EQ(page->message(), UniversalSearchScreen::emptyText);
    const struct {
        const char* typed;
        QString message;
    } cases[] = {
        {"   ", UniversalSearchScreen::emptyText},
        {"zzz", QStringLiteral("Nothing matches \"zzz\".")},
        {"  zzz ", QStringLiteral("Nothing matches \"zzz\".")},
    };
    // Blanks trim to an empty query and so bring the hint, not a miss. The two zzz cases must give
    // the same message, which shows that the quoted text is the trimmed query and not what was
    // typed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(QString::fromLatin1(c.typed));
        EXPECT_EQ(page->query(), QString::fromLatin1(c.typed).trimmed());
        EXPECT_EQ(page->message(), c.message);
        EXPECT_NE(findNamed(*page, c.message), nullptr);
        EXPECT_EQ(shownGroups(), QStringList());
    }
}

TEST_F(UniversalSearch, GbListsEveryPlanWithItsMonthlyPriceAndNoSeedPhone) {
    // One plan without a month offer is priced as the billing term computes a month.
    const QJsonObject week{{"term", QJsonObject{{"id", "week"}, {"name", "1 week"}, {"days", 7}}}, {"price_cents", 450}};
    // The month offer of 777 differs on purpose from Lite's own price_cents of 599, so the
    // expected $7.77 can only come from the offer. Odd has just a week offer, and its expected
    // $9.99 is a computed figure found nowhere in the reply.
    const QJsonObject month{{"term", QJsonObject{{"id", "month"}, {"name", "1 month"}, {"days", 30}}}, {"price_cents", 777}};
    const QJsonArray plans{
        QJsonObject{{"id", "lite"}, {"name", "Lite"}, {"vcpu", 2}, {"ram_gb", 2}, {"storage_gb", 16}, {"price_cents", 599},
                    {"terms", QJsonArray{week, month}}},
        QJsonObject{{"id", "odd"}, {"name", "Odd"}, {"vcpu", 6}, {"ram_gb", 12}, {"storage_gb", 128}, {"price_cents", 1000},
                    {"terms", QJsonArray{week}}},
    };
    standin().script("GET", "/v1/plans", {QJsonObject{{"status", 200}, {"body", QJsonObject{{"plans", plans}}}}});
    signIn();
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    openSearch();
    type(QStringLiteral("GB"));
    // Only the Store group may show: this is where a seed phone or a settings place matching "GB"
    // would be noticed.
    EXPECT_EQ(shownGroups(), QStringList{"Store"});
    EXPECT_EQ(titles(Group::store), (QStringList{"Lite plan", "Odd plan"}));
    EXPECT_NE(row(QStringLiteral("Lite plan 2 vCPU · 2 GB · 16 GB storage $7.77/mo")), nullptr);
    EXPECT_NE(row(QStringLiteral("Odd plan 6 vCPU · 12 GB · 128 GB storage $9.99/mo")), nullptr);
    // The memory, the processors and the word "plan" are searched too.
    type(QStringLiteral("12 gb"));
    // Matches Odd's 12 GB of memory alone. Lite has 2 GB and 16 GB, and Odd's storage reads "128
    // GB", which doesn't contain "12 GB" either, so the hit comes from the memory.
    EXPECT_EQ(titles(Group::store), QStringList{"Odd plan"});
    type(QStringLiteral("6 VCPU"));
    // Upper case finds "6 vCPU", so case doesn't count. Lite has 2 processors and stays out.
    EXPECT_EQ(titles(Group::store), QStringList{"Odd plan"});
    type(QStringLiteral("plan"));
    EXPECT_EQ(titles(Group::store), (QStringList{"Lite plan", "Odd plan"}));
}

TEST_F(UniversalSearch, BeforeTheCatalogueHasLoadedPlanShowsNoStoreAndTheStoreComesWithIt) {
    const QJsonArray plans{QJsonObject{{"id", "lite"}, {"name", "Lite"}, {"vcpu", 2}, {"ram_gb", 2}, {"storage_gb", 16},
                                       {"price_cents", 599}, {"terms", QJsonArray{}}}};
    standin().script("GET", "/v1/plans",
                     {QJsonObject{{"status", 200}, {"hold_ms", 1000}, {"body", QJsonObject{{"plans", plans}}}}});
    // Signing in waits for the catalogue, which is held: the page opens while it is on its way.
    detach(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")), QStringLiteral("test"));
    // Seeing the request go out proves that the load has begun, so what follows really runs while
    // the reply is pending.
    ASSERT_TRUE(waitUntil([&] { return asked("/v1/plans") == 1; }));
    openSearch();
    // Guards the premise: with the catalogue already here, the empty Store below would be a
    // failure for the wrong reason.
    ASSERT_FALSE(state.catalogue().catalogLoaded());
    type(QStringLiteral("plan"));
    EXPECT_EQ(titles(Group::store), QStringList());
    EXPECT_EQ(titles(Group::settings), (QStringList{"Subscriptions", "Store"}));   // by their keywords
    // One second equals the hold of 1000 ms, so this releases the plans.
    standin().advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    drainEvents();
    EXPECT_EQ(titles(Group::store), QStringList{"Lite plan"});   // without typing again
}

TEST_F(UniversalSearch, WalletWithNoShellOnlyPopsToTheFirstPage) {
    openBare();
    type(QStringLiteral("wallet"));
    click(row(QStringLiteral("Wallet")));
    // With no shell there is no wallet to show, so going back to the first page is all that can be
    // observed.
    EXPECT_EQ(root->depth(), 1);
    EXPECT_NE(findNamed(*root, QStringLiteral("Below")), nullptr);
}

TEST_F(UniversalSearch, BackPopsThePage) {
    signIn();
    openSearch();
    // Taken before the click, since the page is deleted by going back. The wait is needed because
    // the deletion may come after the click has returned.
    const QPointer<UniversalSearchScreen> gone(page);
    click(findNamed(*page, QStringLiteral("Back")));
    EXPECT_TRUE(waitUntil([&] { return !gone; }));
    EXPECT_EQ(shell->pane()->depth(), 1);
}

TEST_F(UniversalSearch, PhonesAreFoundByPlanAndRegionName) {
    signIn();
    openSearch();
    const struct {
        const char* typed;
        QStringList phones;
    } cases[] = {
        {"LITE", {"Shop"}},
        {"usa", {"Work phone", "Shop", "Gaming rig"}},
    };
    // Both lists are sorted before comparing: this test is about which phones match, and the order
    // in which they are listed is left open. "LITE" is the name of a plan and "usa" that of a
    // region; neither is part of a phone's title.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(QString::fromLatin1(c.typed));
        QStringList found = titles(Group::phones);
        std::sort(found.begin(), found.end());
        QStringList expected = c.phones;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
}

TEST_F(UniversalSearch, FailedLoadsAreIgnoredAndNoSearchIsEverAsked) {
    // Each failing reply is scripted once. A second request to either path would show up in the
    // request count at the end.
    standin().script("GET", "/v1/kb", {QJsonObject{{"status", 500}}});
    standin().script("GET", "/v1/news", {QJsonObject{{"status", 500}}});
    signIn();
    // Signing in must not ask for guides or news. Were these counts above zero, the wait for
    // exactly one request below would no longer speak of the search page.
    ASSERT_EQ(asked("/v1/kb"), 0);
    ASSERT_EQ(asked("/v1/news"), 0);
    openSearch();
    // newsLoaded is expected to turn true even after a 500, which marks the failure as dealt with.
    // Waiting for it, and not only for the requests, keeps the count below from being taken too
    // early.
    ASSERT_TRUE(waitUntil([&] { return asked("/v1/kb") == 1 && asked("/v1/news") == 1 && state.content().newsLoaded(); }));
    drainEvents();
    // Taken after the events are drained, so that requests set off by opening the page are already
    // counted. From here on the total must stand still: the typed texts are matched against what
    // is already held in memory.
    const auto before = standin().requests().size();
    for (const char* typed : {"lumen", "zzz", "plan"}) type(QString::fromLatin1(typed));
    type(QStringLiteral("shop"));
    EXPECT_EQ(titles(Group::phones), QStringList{"Shop"});
    type(QStringLiteral("wallet"));
    EXPECT_EQ(titles(Group::settings), QStringList{"Wallet"});
    EXPECT_EQ(findNamed(*page, QStringLiteral("Something went wrong")), nullptr);
    EXPECT_EQ(standin().requests().size(), before);   // no search, no second try
}

TEST_F(UniversalSearch, PlacesMatchTheirLabelAndKeywords) {
    signIn();
    openSearch();
    const struct {
        const char* typed;
        QStringList places;
    } cases[] = {
        {"account", {"Delete account"}},
        {"theme", {"Appearance"}},
        {"EMAIL", {"Personal details", "Sign-in & security", "Notifications"}},
        {"receipt", {"Invoices and receipts"}},
    };
    // The places are compared in order, so the "EMAIL" case also fixes the order in the list:
    // personal details, then sign-in, then notifications. "theme" and "receipt" show a keyword and
    // part of a label at work.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(QString::fromLatin1(c.typed));
        EXPECT_EQ(titles(Group::settings), c.places);
    }
    // The loop has left "receipt" in the field, so the text is typed again. "account" must bring
    // up no phone, plan, guide or news beside the one place.
    type(QStringLiteral("account"));
    EXPECT_EQ(shownGroups(), QStringList{"Settings"});
    EXPECT_NE(row(QStringLiteral("Delete account")), nullptr);
}

TEST_F(UniversalSearch, GuidesStopAtEightAndNewsAtSixInSourceOrder) {
    // Fourteen hours ahead of UTC: the post's local day is the day after its UTC one.
    const ScopedTimeZone ahead("LINT-14");
    // Twelve guides that say "lumen" among others that do not, over two categories; the second
    // category's title matches, so all of its articles do.
    const QJsonArray categories{
        guideCategory("one", "Getting started", numbered("Lumen guide ", 1, 4) + QStringList{"Other guide"} +
                                                    numbered("Lumen guide ", 5, 7)),
        guideCategory("two", "Lumen corner", numbered("Corner guide ", 1, 5)),
    };
    // Both held until the text is typed: the results follow the state as the lists arrive.
    standin().script("GET", "/v1/kb",
                     {QJsonObject{{"status", 200}, {"hold_ms", 1000}, {"body", QJsonObject{{"categories", categories}}}}});
    // The first post says nothing of "lumen" and must be passed over without using up one of the
    // six places. The other ten have neutral titles, so they can only be found by their summary.
    QJsonArray posts;
    posts.append(QJsonObject{{"slug", "plain"}, {"kind", "notice"}, {"title", "Plain post"}});
    for (int i = 1; i <= 10; ++i) {
        QJsonObject post{{"slug", QStringLiteral("lumen-%1").arg(i)}, {"kind", "release"}, {"title", QStringLiteral("Post %1").arg(i)},
                         {"summary", QStringLiteral("More Lumen, part %1").arg(i)}};
        // 12:30 UTC plus fourteen hours is 02:30 on the following day, so the row has to read "Mar
        // 8" and not "Mar 7". Only this post gets a date; the second shows the row without one.
        if (i == 1) post.insert("published_at", "2026-03-07T12:30:00Z");
        posts.append(post);
    }
    standin().script("GET", "/v1/news",
                     {QJsonObject{{"status", 200}, {"hold_ms", 1000}, {"body", QJsonObject{{"items", posts}}}}});
    signIn();
    ASSERT_EQ(asked("/v1/kb"), 0);
    ASSERT_EQ(asked("/v1/news"), 0);
    openSearch();
    // Asked once the page has shown its first frame.
    ASSERT_TRUE(waitUntil([&] { return asked("/v1/kb") == 1 && asked("/v1/news") == 1; }));
    type(QStringLiteral("lumen"));
    // With both lists still held there is nothing to match, and the page says so rather than
    // waiting. The text isn't typed again, so the results further down must come from the page
    // following the state.
    EXPECT_EQ(page->message(), QStringLiteral("Nothing matches \"lumen\"."));
    // Both replies were held for 1000 ms, so a single step of the clock lets them through
    // together.
    standin().advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return state.content().helpCategories() && state.content().newsLoaded(); }));
    drainEvents();
    EXPECT_EQ(shownGroups(), (QStringList{"Guides", "News"}));
    // The first category gives seven matches, "Other guide" being skipped. One place is left under
    // the cap of eight, and it goes to "Corner guide 1", which matches through its category's
    // title. Corner guides 2 to 5 are cut off.
    EXPECT_EQ(titles(Group::guides), numbered("Lumen guide ", 1, 7) + QStringList{"Corner guide 1"});
    // Posts 1 to 10 all match, and the cap keeps the first six in the order the server sent them.
    EXPECT_EQ(titles(Group::news), numbered("Post ", 1, 6));
    EXPECT_NE(row(QStringLiteral("Lumen guide 5 Getting started")), nullptr);
    EXPECT_NE(row(QStringLiteral("Post 1 Mar 8")), nullptr);
    EXPECT_NE(row(QStringLiteral("Post 2")), nullptr);   // no date, no second line
}

TEST_F(UniversalSearch, AfterItsFirstFrameThePageAsksOnlyForWhatIsNotLoaded) {
    signIn();
    // Loads the guides ahead of the page, so that only the news is left to ask for.
    run(state.content().loadKb());
    // The counts are taken after the load and compared as differences, so requests made earlier
    // don't matter.
    const int kb = asked("/v1/kb");
    const int news = asked("/v1/news");
    openSearch();
    ASSERT_TRUE(waitUntil([&] { return asked("/v1/news") == news + 1; }));
    // Gives a needless request for the guides time to go out before the count is read; without it
    // the check could pass too soon.
    drainEvents();
    EXPECT_EQ(asked("/v1/kb"), kb);
}

TEST_F(UniversalSearch, GroupsComeInTheirFixedOrderEachOnlyWithRows) {
    signIn();
    openSearch();
    // "e" can only bring up guides and news once their lists have arrived, and the next check
    // expects all five groups at once.
    ASSERT_TRUE(waitUntil([&] { return state.content().helpCategories() && state.content().newsLoaded(); }));
    type(QStringLiteral("e"));
    EXPECT_EQ(shownGroups(), (QStringList{"Phones", "Settings", "Store", "Guides", "News"}));
    // These labels are read in the order of the object tree, unlike shownGroups, which sorts by
    // position. A hidden group's label must be hidden with it, or it would appear in this list.
    QStringList labels;
    for (auto* label : page->findChildren<SectionLabel*>())
        if (label->isVisible()) labels << label->shownText();
    EXPECT_EQ(labels, (QStringList{"PHONES", "SETTINGS", "STORE", "GUIDES", "NEWS"}));
    type(QStringLiteral("work phone"));
    EXPECT_EQ(shownGroups(), QStringList{"Phones"});
    EXPECT_NE(row(QStringLiteral("Work phone Cloud · USA")), nullptr);
}

// The program's ways in: Ctrl+K and the app menu's "Search…" open it in the pane; asked again
// while it shows, its field takes the focus rather than a second page stacking up.
TEST_F(UniversalSearch, CtrlKAndTheAppMenuOpenItAndAResultOpensItsPage) {
    signIn();
    open(ShellTab::devices, QSize(1360, 1600));
    // Looks at the pane afresh on every call, because each way in opens a new page. It gives null
    // while another page is on top, which is what the wait below polls for.
    const auto searchOnTop = [&] { return qobject_cast<UniversalSearchScreen*>(shell->pane()->top()); };
    // The assertions end only this lambda, so a missing menu or entry leaves the search shut and
    // the wait after way.opens() reports it in the test itself.
    const auto openByMenu = [&] {
        ASSERT_TRUE(WindowFrame::actions());
        WindowFrame::actions()->onMenu(QPoint(4, 34));
        drainEvents();
        auto* menu = window->findChild<AppMenuRoute*>();
        ASSERT_NE(menu, nullptr);
        auto* entry = qobject_cast<AppMenuRow*>(test::findNamed(*menu->card(), QStringLiteral("Search…")));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->entry().shortcut, "Ctrl+K");
        entry->activate();
    };
    const struct {
        const char* way;
        std::function<void()> opens;
    } ways[] = {
        {"Ctrl+K", [&] { key(Qt::Key_K, Qt::ControlModifier); }},
        {"the app menu", openByMenu},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        way.opens();
        ASSERT_TRUE(waitUntil([&] { return searchOnTop() != nullptr; }));
        // The page was opened by the program and not by openSearch, so the shared pointer is set
        // by hand; type and row depend on it.
        page = searchOnTop();
        QLineEdit* editor = page->findChild<SearchField*>()->editor();
        EXPECT_EQ(QApplication::focusWidget(), editor);
        EXPECT_EQ(shell->pane()->depth(), 2);

        // This text serves twice: it is what must be found selected when the search is asked for
        // again, and it is a word that finds the Controls place further down.
        type(QStringLiteral("haptics"));
        key(Qt::Key_Tab);   // away from the field: asking again brings the focus back
        way.opens();
        drainEvents();
        // The very same page must still be on top, at the same depth. A new page would also have a
        // focused field, so the focus alone would prove little.
        EXPECT_EQ(searchOnTop(), page);
        EXPECT_EQ(shell->pane()->depth(), 2);
        EXPECT_EQ(QApplication::focusWidget(), editor);
        EXPECT_EQ(editor->selectedText(), QStringLiteral("haptics"));

        // The Controls place, whose control button row shows each style with its demo.
        click(row(QStringLiteral("Controls")));
        auto* controls = qobject_cast<PreferencesScreen*>(shell->pane()->top());
        ASSERT_NE(controls, nullptr);
        // The row is found from its label: starting at the text "Control button", the parents are
        // climbed until one is a SettingsRow. Once style is set, both loops stop looking further.
        SettingsRow* style = nullptr;
        for (StyledText* label : controls->findChildren<StyledText*>())
            for (QWidget* up = label; !style && label->text() == "Control button" && up; up = up->parentWidget())
                style = qobject_cast<SettingsRow*>(up);
        ASSERT_TRUE(style && style->press());
        style->press()->activate();
        ControlStyleSheet* styles = nullptr;
        // The wait stores what it finds, so styles is set as soon as it succeeds. The sheet is
        // looked for in the window because it opens over the page and not inside it.
        ASSERT_TRUE(waitUntil([&] { return (styles = window->findChild<ControlStyleSheet*>()) != nullptr; }));
        EXPECT_EQ(styles->findChildren<ControlStyleDemo*>().size(), 3);
        if (ModalRoute* sheet = ModalRoute::of(styles)) sheet->close();
        // The sheet must be gone before the next way is tried, or findChild could return this old
        // one in place of the new.
        ASSERT_TRUE(waitUntil([&] { return window->findChild<ControlStyleSheet*>() == nullptr; }));
        // Takes the pane back to depth 1, which the second way in expects before it opens the
        // search at depth 2.
        shell->pane()->popToFirst();
        drainEvents();
    }
}

// Ctrl+F is the phones' own search on their list; anywhere else it searches everything.
TEST_F(UniversalSearch, CtrlFSearchesThePhonesOnTheirListAndEverythingElsewhere) {
    signIn();
    open(ShellTab::devices, QSize(1360, 1600));
    // True only when a text field inside the phones' section has the focus and nothing lies over
    // the section. The depth check is what tells the phones' own search from the universal one,
    // whose page would make the depth 2.
    const auto phonesSearchFocused = [&] {
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return edit && shell->pane()->depth() == 1 && shell->sectionPage(ShellTab::devices)->isAncestorOf(edit);
    };
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(phonesSearchFocused());

    // Leaves the phones' list for a section where the key has to open the universal search.
    shell->select(ShellTab::store);
    drainEvents();
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(qobject_cast<UniversalSearchScreen*>(shell->pane()->top()), nullptr);

    // Back on the list, the key is the phones' again.
    shell->select(ShellTab::devices);
    drainEvents();
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(phonesSearchFocused());
}

// A page with a search of its own takes Ctrl+F for it: the keyboard goes to its field with the
// text selected, and the universal search stays shut. Off those pages the key searches
// everything again.
TEST_F(UniversalSearch, CtrlFOnAPageWithASearchOfItsOwnGoesToThatSearch) {
    signIn();
    open(ShellTab::devices, QSize(1360, 1600));
    // Detached, so the test goes on without waiting for the pushed screen's task to finish. The
    // parameter hides the fixture's page, which stays null throughout this test, so helpers such
    // as type and row can't be used here.
    const auto pushed = [&](QWidget* page) {
        detach(pushScreen(shell->pane(), page), QStringLiteral("test"));
        drainEvents();
        return page;
    };
    // Each case brings its page up and returns it. Learn is a section of the shell, while the
    // other two are pushed onto the pane, so both kinds of page are covered.
    const struct {
        const char* page;
        std::function<QWidget*()> show;
    } pages[] = {
        {"Learn", [&] {
             shell->select(ShellTab::learn);
             drainEvents();
             return shell->sectionPage(ShellTab::learn);
         }},
        {"Support tickets", [&] { return pushed(new SupportTicketsScreen); }},
        {"Files", [&] { return pushed(new FilesScreen(QStringLiteral("ph-1001"))); }},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.page);
        QWidget* page = c.show();
        ASSERT_NE(page, nullptr);
        SearchBox* box = nullptr;
        // The search box may come up only later, so the wait asks for it to exist and to be
        // visible, and keeps the pointer for the checks below.
        ASSERT_TRUE(waitUntil([&] { return (box = page->findChild<SearchBox*>()) && box->isVisible(); }));
        // Text is put in first, because an empty field couldn't show that the key selects what is
        // there.
        box->controller()->setText(QStringLiteral("vpn"));
        key(Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(qobject_cast<UniversalSearchScreen*>(shell->pane()->top()), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), box->editor());
        EXPECT_EQ(box->editor()->selectedText(), QStringLiteral("vpn"));
        // Clears the pane and moves to the Store, so that the same key can be seen to open the
        // universal search there. That page is popped in turn, which leaves a clean pane for the
        // next case.
        shell->pane()->popToFirst();
        shell->select(ShellTab::store);
        drainEvents();
        key(Qt::Key_F, Qt::ControlModifier);
        EXPECT_NE(qobject_cast<UniversalSearchScreen*>(shell->pane()->top()), nullptr);
        shell->pane()->popToFirst();
        drainEvents();
    }
}

TEST_F(UniversalSearch, APhoneRowOpensThePhoneAsTheListDoes) {
    signIn();
    openSearch();
    type(QStringLiteral("shop"));
    EXPECT_EQ(titles(Group::phones), QStringList{"Shop"});
    // The row is picked by source and id, not by its text, so the click is sure to hit this phone.
    click(group(Group::phones)->rowOf(SearchResult::Source::phone, QStringLiteral("ph-1002")));
    ASSERT_TRUE(waitUntil([&] { return shell->shownPhone() == QStringLiteral("ph-1002"); }));
    // Opening from the search has to count as a use, just as from the list, so the phone moves to
    // the front of the recently used.
    EXPECT_EQ(state.phones().byRecentlyUsed().first().id, QStringLiteral("ph-1002"));
}

TEST_F(UniversalSearch, WalletFromASearchOverOtherPagesPopsThemAllAndShowsTheWallet) {
    signIn();
    const struct {
        const char* name;
        QSize size;
        bool beside;   // from 900 px the wallet opens beside the rail
    } cases[] = {{"wide", QSize(1360, 1600), true}, {"narrow", QSize(800, 1600), false}};
    // The shell is opened anew at each width, and an extra page goes under the search, which makes
    // the depth 3. Popping only the search would leave 2, so the expected depth of 1 shows that
    // both pages went.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(ShellTab::devices, c.size);
        shell->pane()->push(new NamedPage(QStringLiteral("Below")));
        page = new UniversalSearchScreen;
        shell->pane()->push(page);
        drainEvents();
        type(QStringLiteral("wallet"));
        const QPointer<UniversalSearchScreen> gone(page);
        click(row(QStringLiteral("Wallet")));
        EXPECT_TRUE(waitUntil([&] { return !gone; }));
        EXPECT_EQ(shell->pane()->depth(), 1);
        // At 1360 px the wallet shows through swap() beside the rail; at 800 px, below the limit
        // of 900, it is the selected tab instead.
        if (c.beside) EXPECT_EQ(shell->swap(), std::optional<int>(ShellTab::wallet));
        else EXPECT_EQ(shell->tab(), ShellTab::wallet);
    }
}

TEST_F(UniversalSearch, APlanRowGoesToTheStore) {
    signIn();
    // Plans can be found only once the catalogue is here, and nothing later in the test waits for
    // it.
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    openSearch();
    type(QStringLiteral("lite"));
    // "lite" finds a phone on that plan as well as the plan itself, so the row is taken from the
    // Store group by source and id.
    click(group(Group::store)->rowOf(SearchResult::Source::plan, QStringLiteral("lite")));
    EXPECT_EQ(shell->tab(), ShellTab::store);
    EXPECT_EQ(shell->pane()->depth(), 1);
}

TEST_F(UniversalSearch, InvoicesAndReceiptsListsPurchasesAndTopUpsAndKeysReachIt) {
    signIn();
    openSearch();
    type(QStringLiteral("receipt"));
    // From the field, Tab reaches the clear button, then the row; Enter opens it.
    key(Qt::Key_Tab);
    // The clear button exists as a stop because there is text in the field. It comes between the
    // field and the first result.
    ASSERT_EQ(QApplication::focusWidget(), row(QStringLiteral("Clear search")));
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row(QStringLiteral("Invoices and receipts")));
    key(Qt::Key_Return);
    auto* invoices = qobject_cast<InvoicesScreen*>(shell->pane()->top());
    ASSERT_NE(invoices, nullptr);
    // The kind alone would suggest purchases only; allKinds set beside it is what makes the list
    // take in top-ups too.
    EXPECT_EQ(invoices->options().kind, InvoiceKind::purchase);
    EXPECT_TRUE(invoices->options().allKinds);
    EXPECT_EQ(shell->pane()->pageAt(1), page);   // pushed over the search page

    // The search page stayed below the invoices, so after one pop the page pointer is still good
    // and can be typed into again.
    ASSERT_TRUE(shell->pane()->pop());
    drainEvents();
    type(QStringLiteral("theme"));
    click(row(QStringLiteral("Appearance")));
    EXPECT_NE(qobject_cast<AppearanceScreen*>(shell->pane()->top()), nullptr);
}

TEST_F(UniversalSearch, EveryPlaceGoesWhereItSays) {
    signIn();
    // Looks through all top-level windows, since the sheet isn't a page of the pane and can't be
    // found by asking for the top one. Only a visible sheet counts.
    const auto sheetShown = [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            for (auto* sheet : window->findChildren<TopUpSheet*>())
                if (sheet->isVisible()) return true;
        return false;
    };
    // Most places are told by the type of the page on top. Wallet and Store are sections, so there
    // the pane must be back at depth 1 with the section showing; Proxies must also be the
    // standalone form of its screen.
    const struct {
        QString place;
        std::function<bool()> arrived;
    } cases[] = {
        {"Personal details", topIs<ProfileScreen>()},
        {"Sign-in & security", topIs<SecurityScreen>()},
        {"Where you're signed in", topIs<SignedInDevicesScreen>()},
        {"Sign in on a computer", topIs<SignInScannerScreen>()},
        {"Proxies",
         [&] {
             auto* proxies = qobject_cast<ProxiesScreen*>(shell->pane()->top());
             return proxies && proxies->standalone();
         }},
        {"Appearance", topIs<AppearanceScreen>()},
        {"Controls", topIs<PreferencesScreen>()},
        {"Notifications", topIs<NotificationSettingsScreen>()},
        {"Privacy", topIs<PrivacyScreen>()},
        {"Support", topIs<SupportScreen>()},
        {"Wallet", [&] { return shell->pane()->depth() == 1 && shell->swap() == std::optional<int>(ShellTab::wallet); }},
        {"Add money", sheetShown},
        {"Subscriptions", topIs<SubscriptionsScreen>()},
        {"Invoices and receipts", topIs<InvoicesScreen>()},
        {"Cards", topIs<PaymentMethodsScreen>()},
        {"Store", [&] { return shell->pane()->depth() == 1 && shell->tab() == ShellTab::store; }},
        {"Delete account", topIs<DeleteAccountScreen>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place.toStdString());
        // Opened anew for each place, as the one before has left the shell on another page or
        // section.
        openSearch();
        type(c.place);
        click(row(c.place));
        EXPECT_TRUE(waitUntil(c.arrived));
        // A top-up sheet left open would lie over the next case and could take its click, so any
        // that exist are deleted here.
        for (QWidget* window : QApplication::topLevelWidgets())
            for (auto* sheet : window->findChildren<TopUpSheet*>()) delete sheet;
    }
}

TEST_F(UniversalSearch, AGuideOrAPostFoundByAnyOfItsTextsOpensItsArticle) {
    // "quokka" stands only in the summary and "network" only in the category's title, so each case
    // can match through one text alone.
    QJsonObject guide{{"slug", "port-guide"}, {"title", "Port forwarding"}, {"summary", "Reach a quokka service"}};
    standin().script("GET", "/v1/kb",
                     {QJsonObject{{"status", 200},
                                  {"body", QJsonObject{{"categories", QJsonArray{QJsonObject{
                                                           {"slug", "net"}, {"title", "Network"}, {"icon", "book"},
                                                           {"articles", QJsonArray{guide}}}}}}}}});
    standin().script("GET", "/v1/news",
                     {QJsonObject{{"status", 200},
                                  {"body", QJsonObject{{"items", QJsonArray{QJsonObject{{"slug", "wombat-post"}, {"kind", "release"},
                                                                                         {"title", "Wombat arrives"}}}}}}}});
    signIn();
    const struct {
        const char* typed;
        ArticleKind kind;
        const char* slug;
    } cases[] = {
        {"QUOKKA", ArticleKind::guide, "port-guide"},   // its summary
        {"network", ArticleKind::guide, "port-guide"},  // its category
        {"wombat", ArticleKind::news, "wombat-post"},   // its title
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        openSearch();
        // From the second case on the lists are already loaded and this passes at once.
        ASSERT_TRUE(waitUntil([&] { return state.content().helpCategories() && state.content().newsLoaded(); }));
        type(QString::fromLatin1(c.typed));
        SearchResultGroup* rows = group(c.kind == ArticleKind::guide ? Group::guides : Group::news);
        // Exactly one hit makes the first row in view the right one to click.
        ASSERT_EQ(rows->results().size(), 1);
        // value(0) gives null when no row has been made, and click then reports that instead of
        // reading past the end.
        click(rows->rowsInView().value(0));
        auto* article = qobject_cast<ArticleScreen*>(shell->pane()->top());
        ASSERT_NE(article, nullptr);
        EXPECT_EQ(article->kind(), c.kind);
        EXPECT_EQ(article->slug(), QString::fromLatin1(c.slug));
    }
}

// Adds a list far longer than the window to the search, to test rows that are made only where they
// are needed. SetUp leaves "-" typed, all the phones found and the focus in the field; the tests
// start from there.
class UniversalSearchManyPhones : public UniversalSearch {
protected:
    void SetUp() override {
        UniversalSearch::SetUp();
        const QJsonObject added = standin().control("phones/generate", QJsonObject{{"account", "demo@orvane.example"}, {"count", 300}});
        // The phones must be there before signing in, so that the sign-in loads them. A fatal
        // failure in SetUp keeps the test body from running at all.
        ASSERT_EQ(added["added"].toInt(), 300);
        signIn();
        // 300 made phones and the 3 of the seed account give 303.
        ASSERT_TRUE(waitUntil([&] { return state.phones().devices().size() == 303; }));
        // The lower window makes the list overflow many times over, which the scrolling tests
        // need.
        openSearch(QSize(1360, 900));
        type(QStringLiteral("-"));   // every device code
        phones = group(Group::phones);
        ASSERT_EQ(phones->results().size(), 303);
        scroll = page->findChild<QScrollArea*>();
    }
    // Goes by id, because titles may repeat or change. It gives -1 when the row's result is no
    // longer in the group.
    int indexOf(const SearchResultRow* row) const {
        const auto& results = phones->results();
        for (qsizetype i = 0; i < results.size(); ++i)
            if (results[i].id == row->result().id) return int(i);
        return -1;
    }
    // The made rows show consecutive results, each at its own place under the one before, and
    // together they cover the part of the group in view.
    void expectRowsMatchTheirResults() const {
        const QList<SearchResultRow*> rows = phones->rowsInView();
        ASSERT_FALSE(rows.isEmpty());
        // Only the first row is looked up; each later one must hold the next result after it. A
        // gap, a repeat or a swap in the rows therefore shows at its own k.
        const int first = indexOf(rows.first());
        for (qsizetype k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(rows[k]->result(), phones->results()[first + k]) << k;
            // QRect's bottom() is the last pixel inside, hence the + 1, and a hairline lies
            // between two rows. With a row at y 0 and 60 high, bottom is 59 and the next row
            // starts at 60 plus the hairline's thickness.
            if (k > 0) EXPECT_EQ(rows[k]->y(), rows[k - 1]->geometry().bottom() + 1 + style::Hairline::standard().thickness) << k;
        }
        // The viewport's rectangle in the group's own coordinates, cut to the group. The rows'
        // positions are in those coordinates too, so they can be compared directly.
        const QRect seen = QRect(phones->mapFrom(scroll->viewport(), QPoint()), scroll->viewport()->size()).intersected(phones->rect());
        EXPECT_LE(rows.first()->y(), std::max(seen.top(), rows.first()->y()));
        // The first row has to begin at or above the top of the visible part, give or take one
        // pixel.
        EXPECT_LE(rows.first()->y(), seen.top() + 1);
        // The last row has to reach the lower edge of the view, or the group's own end where that
        // comes first, with 40 px allowed.
        EXPECT_GE(rows.last()->geometry().bottom(), std::min(seen.bottom(), phones->height() - 1) - 40);
    }

    // Kept from SetUp on: typing changes the group's results but leaves the group itself in place.
    SearchResultGroup* phones = nullptr;
    QScrollArea* scroll = nullptr;
};

TEST_F(UniversalSearchManyPhones, RowsAreMadeOnlyForThePartInViewAndShowTheirResultsThere) {
    // Counts every row object that exists, shown or not, so rows made and then merely hidden would
    // be caught as well.
    EXPECT_LT(phones->findChildren<SearchResultRow*>().size(), 30);
    expectRowsMatchTheirResults();
    const QString last = phones->results().last().id;
    // rowOf finds only rows that have been made, so null here means the last phone has none yet.
    // After scrolling to the end the same call must find one.
    EXPECT_EQ(phones->rowOf(SearchResult::Source::phone, last), nullptr);
    for (const int value : {scroll->verticalScrollBar()->maximum() / 2, scroll->verticalScrollBar()->maximum()}) {
        SCOPED_TRACE(value);
        scroll->verticalScrollBar()->setValue(value);
        drainEvents();
        expectRowsMatchTheirResults();
        EXPECT_LT(phones->findChildren<SearchResultRow*>().size(), 30);
    }
    EXPECT_NE(phones->rowOf(SearchResult::Source::phone, last), nullptr);
    // Typing on keeps the rows and hands them the new results.
    const auto made = phones->findChildren<SearchResultRow*>().size();
    type(QStringLiteral("work"));
    EXPECT_EQ(titles(Group::phones), QStringList{"Work phone"});
    // One result needs one row, yet the count stays the same: the rows left over are kept for
    // reuse, not deleted.
    EXPECT_EQ(phones->findChildren<SearchResultRow*>().size(), made);
}

TEST_F(UniversalSearchManyPhones, TabReachesEveryRowInOrderAsTheListScrollsAndEnterOpensIt) {
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row(QStringLiteral("Clear search")));
    // A copy, so that the order to compare against stays fixed while the page goes on working.
    const QList<SearchResult> results = phones->results();
    // Forty steps go beyond the fewer than 30 rows that exist at one time, so Tab has to bring
    // rows into being as it moves on.
    for (int k = 0; k < 40; ++k) {
        key(Qt::Key_Tab);
        auto* focused = qobject_cast<SearchResultRow*>(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr) << k;
        ASSERT_EQ(focused->result().id, results[k].id) << k;
        // Brought wholly into view.
        const QRect inView = QRect(focused->mapTo(scroll->viewport(), QPoint()), focused->size());
        // The whole row must lie inside the viewport, not just a part of it, so that the keyboard
        // user sees what has the focus.
        EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << k;
        expectRowsMatchTheirResults();
    }
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    // And back again, to the first running phone from row 30 on: Enter opens it as a click does.
    int target = 30;
    while (state.phones().deviceOrNull(results[target].id)->status != DeviceStatus::online) ++target;
    // The focus stands on row 39, so a target below it leaves at least one step back to take. With
    // a target of 31, Shift+Tab is pressed eight times, for rows 38 down to 31.
    ASSERT_LT(target, 39);
    for (int k = 38; k >= target; --k) {
        key(Qt::Key_Tab, Qt::ShiftModifier);
        auto* focused = qobject_cast<SearchResultRow*>(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr) << k;
        ASSERT_EQ(focused->result().id, results[k].id) << k;
    }
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shell->shownPhone() == results[target].id; }));
}

TEST_F(UniversalSearchManyPhones, TheFocusedRowKeepsItsResultWhenScrolledAwayAndWhenThePhonesChange) {
    const QList<SearchResult> results = phones->results();
    // The first press goes to the clear button and the next three to rows 0, 1 and 2, which is why
    // results[2] is expected.
    for (int k = 0; k < 4; ++k) key(Qt::Key_Tab);   // the clear button, then three rows
    auto* focused = qobject_cast<SearchResultRow*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    ASSERT_EQ(focused->result().id, results[2].id);

    // Takes the focused row far out of view. Reusing it for another phone at the bottom would lose
    // the user's place, so it must keep both its focus and its result.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(focused->result().id, results[2].id);
    scroll->verticalScrollBar()->setValue(0);
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(focused->result().id, results[2].id);

    // A phone above it goes and its own is renamed: the focused row follows its own phone.
    run(state.phones().deleteDevice(results[0].id));
    // The new name contains the typed "-", so the phone still matches. With the phone above it
    // gone, its result moves from index 2 to 1, and the row must follow the id rather than the
    // index.
    run(state.phones().rename(results[2].id, QStringLiteral("Renamed - phone")));
    drainEvents();
    ASSERT_EQ(phones->results().size(), 302);
    // The same widget must still have the focus: a new row with the right phone would not be
    // enough.
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(focused->result().id, results[2].id);
    EXPECT_EQ(focused->result().title, QStringLiteral("Renamed - phone"));
    expectRowsMatchTheirResults();
    // Enter acts on the result the row holds at that moment, so it must open the renamed phone and
    // not the one that has taken index 2.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shell->shownPhone() == results[2].id; }));
}

}  // namespace
