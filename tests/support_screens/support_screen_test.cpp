// The support page and the service-status pieces beside it, against the stand-in's demo account.

#include "support_screens_fixture.h"

#include "platform/launcher.h"
#include "shell/settings_host.h"
#include "site.h"
#include "state/catalogue_area.h"
#include "support/help_centre.h"
#include "support/new_ticket_sheet.h"
#include "support/support_screen.h"
#include "support/support_thread.h"
#include "support/support_tickets_screen.h"
#include "support/system_status.h"
#include "util/detach.h"
#include "widgets/back_chip.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/press_scale.h"
#include "widgets/toast.h"
#include "widgets/section_label.h"

#include <QVBoxLayout>

using namespace test;

namespace {

// Reads the support page as its user would: the helpers below look at visible widgets only, so a
// row or line that was built but stays hidden counts as absent.
class SupportPage : public SupportScreensTest {
protected:
    void TearDown() override {
        // The opener is static, and two tests install lambdas that capture their locals by
        // reference. Left in place, it could be called by a later test after those locals are
        // gone.
        Launcher::setOpener({});
        SupportScreensTest::TearDown();
    }
    // Conversation rows are told from the page's other rows by their icon. The "See all" row must
    // not count: with six tickets the expected number is 5 although that row shows as well.
    static QList<SettingsRow*> ticketRows(const QWidget* page) {
        QList<SettingsRow*> rows;
        for (SettingsRow* row : page->findChildren<SettingsRow*>())
            if (row->isVisibleTo(page) && row->hasIcon()) rows << row;
        return rows;
    }
    // Returns the first visible text sitting directly in a section label that is not the title
    // itself. With no such text the result is an empty string, so the comparison in the caller
    // fails plainly.
    static QString lineOf(const QWidget* page) {
        for (StyledText* text : page->findChildren<StyledText*>())
            if (text->isVisibleTo(page) && qobject_cast<SectionLabel*>(text->parentWidget()) &&
                text->text() != QStringLiteral("YOUR CONVERSATIONS"))
                return text->text();
        return {};
    }
};

// Five and six tickets lie on either side of the limit: five fit without a further row, while the
// sixth is left out and brings "See all 6".
TEST_F(SupportPage, ShowsTheFirstFiveConversationsAndTheWayToAll) {
    struct Case {
        int tickets;
        int rows;
        QString seeAll;
    };
    const Case cases[] = {{5, 5, {}}, {6, 5, QStringLiteral("See all 6")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tickets);
        // openWith waits for the support revision to grow, so the rows checked below come from
        // this round's answer and not from the list the previous round left in the state.
        auto* page = openWith<SupportScreen>(tickets(c.tickets));
        EXPECT_EQ(ticketRows(page).size(), c.rows);
        ASSERT_NE(rowShowing(page, QStringLiteral("#1 · Ticket 1")), nullptr);
        EXPECT_EQ(rowShowing(page, QStringLiteral("#6 · Ticket 6")), nullptr);
        // The searched text is fixed; seeAll only says, by being empty or not, whether the row is
        // expected in this round.
        EXPECT_EQ(rowShowing(page, QStringLiteral("See all 6")) != nullptr, !c.seeAll.isEmpty());
        navigator->pop();
        drainEvents();
    }
}

// Taps the last of three rows, so a handler that opened the first conversation regardless of the
// row would fail on the id "t-3".
TEST_F(SupportPage, TappingARowOpensThatConversation) {
    auto* page = openWith<SupportScreen>(tickets(3));
    SettingsRow* row = rowShowing(page, QStringLiteral("#3 · Ticket 3"));
    ASSERT_NE(row, nullptr);
    click(row->press());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SupportThreadScreen*>(navigator->top()) != nullptr; }, promptPatience));
    EXPECT_EQ(qobject_cast<SupportThreadScreen*>(navigator->top())->ticketId(), QStringLiteral("t-3"));
}

TEST_F(SupportPage, SeeAllOpensTheWholeList) {
    auto* page = openWith<SupportScreen>(tickets(7));
    SettingsRow* all = rowShowing(page, QStringLiteral("See all 7"));
    ASSERT_NE(all, nullptr);
    all->press()->activate();
    // Searches the whole window instead of asking for the navigator's top page, so the test does
    // not settle where the list is put.
    ASSERT_TRUE(waitUntil([&] { return window.findChild<SupportTicketsScreen*>() != nullptr; }, promptPatience));
}

// Unread conversations take the line over whenever there is at least one; only at zero does it
// give the total, with the singular for exactly one.
TEST_F(SupportPage, TheConversationsLineCountsWhatWaitsElseEverything) {
    struct Case {
        int tickets;
        int unread;
        const char* line;
    };
    const Case cases[] = {{3, 1, "1 waiting for you"}, {3, 2, "2 waiting for you"}, {3, 0, "3 conversations"}, {1, 0, "1 conversation"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Ticket numbers start at 1, so n <= unread marks the first `unread` tickets: 2 marks #1
        // and #2, and 0 marks none.
        auto* page = openWith<SupportScreen>(tickets(c.tickets, [&](int n, QJsonObject& t) { t["unread"] = n <= c.unread; }));
        EXPECT_EQ(page->conversationsLine(), QString::fromUtf8(c.line));
        // Checks the label on the page besides the computed value, so a line that is worked out
        // correctly but not shown is caught.
        EXPECT_EQ(lineOf(page), QString::fromUtf8(c.line));
        navigator->pop();
        drainEvents();
    }
}

// The second ticket is the unread one, so a dot placed by position instead of by the ticket's own
// flag would land on the wrong row.
TEST_F(SupportPage, AnUnreadConversationCarriesTheDot) {
    auto* page = openWith<SupportScreen>(tickets(2, [](int n, QJsonObject& t) { t["unread"] = n == 2; }));
    SettingsRow* unread = rowShowing(page, QStringLiteral("#2 · Ticket 2"));
    SettingsRow* read = rowShowing(page, QStringLiteral("#1 · Ticket 1"));
    ASSERT_TRUE(unread && read);
    EXPECT_NE(accessibleNamed(unread, SupportTexts::unread), nullptr);
    EXPECT_EQ(accessibleNamed(read, SupportTexts::unread), nullptr);
    // The press target repeats the unread words as its description, so the state is also told on
    // the element that is activated, and a read row leaves that description empty.
    EXPECT_EQ(unread->press()->accessibleDescription(), SupportTexts::unread);
    EXPECT_TRUE(read->press()->accessibleDescription().isEmpty());
}

// An empty list in a successful answer. The same words are expected further down when the service
// refuses the list with a 404.
TEST_F(SupportPage, WithoutConversationsItSaysNothingIsOpen) {
    auto* page = openWith<SupportScreen>({});
    EXPECT_TRUE(ticketRows(page).isEmpty());
    EXPECT_TRUE(showsText(page, QStringLiteral("Nothing open. A person reads every message and answers it here. Reporting "
                                               "a problem from the phone or the charge it is about tells us more than "
                                               "starting from scratch.")));
}

TEST_F(SupportPage, ARowChangedByTheStateIsUpdatedInPlaceOthersStay) {
    auto* page = openWith<SupportScreen>(tickets(3));
    // A QPointer turns null when its widget is deleted, so a rebuilt row fails the comparison
    // below instead of being mistaken for the old one at a reused address.
    const QPointer<SettingsRow> before = rowShowing(page, QStringLiteral("#1 · Ticket 1"));
    ASSERT_TRUE(before);
    // Nothing about the first five changed: the rows are the same widgets.
    answerTickets(tickets(3));
    // Each scripted list serves the next load only, which is why answerTickets comes before every
    // reload here.
    run(state.support().loadSupportTickets());
    drainEvents();
    EXPECT_EQ(rowShowing(page, QStringLiteral("#1 · Ticket 1")), before.data());
    answerTickets(tickets(3, [](int n, QJsonObject& t) { t["unread"] = n == 1; }));
    run(state.support().loadSupportTickets());
    drainEvents();
    SettingsRow* now = rowShowing(page, QStringLiteral("#1 · Ticket 1"));
    ASSERT_NE(now, nullptr);
    EXPECT_NE(accessibleNamed(now, SupportTexts::unread), nullptr);
    EXPECT_EQ(page->conversationsLine(), QStringLiteral("1 waiting for you"));
}

TEST_F(SupportPage, HasABackChipAsAPageButNotInsideTheSettingsDialog) {
    auto* pushed = openWith<SupportScreen>(tickets(1));
    EXPECT_NE(pushed->findChild<BackChip*>(), nullptr);

    // The embedded screen loads the list too, so a second answer has to be scripted before it is
    // built.
    answerTickets(tickets(1));
    auto* host = new SettingsHost;
    auto* layout = new QVBoxLayout(host);
    auto* embedded = new SupportScreen;
    layout->addWidget(embedded);
    navigator->push(host);
    drainEvents();
    // A missing back chip means something only once the embedded page is really on screen, hence
    // the assertion first.
    ASSERT_TRUE(embedded->isVisible());
    EXPECT_EQ(embedded->findChild<BackChip*>(), nullptr);
}

// The screen is the first page of an inner Navigator, which has nothing to go back to, whatever
// lies beneath the holder in the outer one.
TEST_F(SupportPage, AsTheFirstPageOfItsNavigatorItHasNoBackChip) {
    answerTickets(tickets(1));
    auto* holder = open<QWidget>();
    auto* layout = new QVBoxLayout(holder);
    auto* root = new SupportScreen;
    layout->addWidget(new Navigator(root));
    drainEvents();
    ASSERT_TRUE(root->isVisible());
    EXPECT_EQ(root->findChild<BackChip*>(), nullptr);
    EXPECT_TRUE(showsText(root, QStringLiteral("Support")));
}

// Opened from the page itself, the sheet has no phone or charge to refer to, so it falls back to
// the category `other` with both ids empty.
TEST_F(SupportPage, NewConversationOpensTheSheetWithNothingFilledIn) {
    auto* page = openWith<SupportScreen>(tickets(1));
    QWidget* compose = accessibleNamed(page, SupportTexts::compose);
    ASSERT_NE(compose, nullptr);
    click(compose);
    NewTicketSheet* sheet = openSheet<NewTicketSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->category(), SupportCategory::other);
    EXPECT_TRUE(sheet->deviceId().isEmpty());
    EXPECT_TRUE(sheet->invoiceId().isEmpty());
}

TEST_F(SupportPage, TheSheetClosedUnsentOpensNothing) {
    auto* page = openWith<SupportScreen>(tickets(1));
    click(accessibleNamed(page, SupportTexts::compose));
    ASSERT_NE(openSheet<NewTicketSheet>(), nullptr);
    // Held in a QPointer because the route can be deleted once it closes; the wait below asks
    // topOf again instead of using this pointer.
    const QPointer<ModalRoute> route = ModalRoute::topOf(page);
    ASSERT_TRUE(route);
    route->close();
    ASSERT_TRUE(waitUntil([&] { return ModalRoute::topOf(page) == nullptr; }, promptPatience));
    // Lets whatever follows the closing of the sheet run first; otherwise a conversation opened a
    // moment later would go unnoticed.
    drainEvents();
    EXPECT_EQ(window.findChild<SupportThreadScreen*>(), nullptr);
}

// The first load succeeds with an empty list, and the 404 is scripted only afterwards so that it
// meets the page's own load. openWith would script a success, so the page is opened directly and
// the wait is for supportAvailable to turn false.
TEST_F(SupportPage, WithoutSupportOnTheServerNothingIsOpen) {
    answerTickets({});
    run(state.support().loadSupportTickets());
    standin().script("GET", ticketsPath, QJsonArray{refusedWith(404, "unknown")});
    auto* page = open<SupportScreen>();
    ASSERT_TRUE(waitUntil([&] { return !state.support().supportAvailable(); }, promptPatience));
    drainEvents();
    EXPECT_TRUE(ticketRows(page).isEmpty());
    EXPECT_TRUE(showsText(page, QStringLiteral("Nothing open. A person reads every message and answers it here. Reporting "
                                               "a problem from the phone or the charge it is about tells us more than "
                                               "starting from scratch.")));
}

// Tokyo is unavailable while Frankfurt is up: the list must tell them apart, yet one region
// without servers does not change the summary.
TEST_F(SupportPage, RegionsShowTheirStateWhileTheSummaryStaysNormal) {
    standin().script("GET", "/v1/regions",
                     QJsonArray{QJsonObject{{"status", 200},
                                            {"body", QJsonObject{{"regions", QJsonArray{QJsonObject{{"code", "eu"}, {"name", "Europe"}, {"zone", "Frankfurt"}, {"available", true}},
                                                                                        QJsonObject{{"code", "ap"}, {"name", "Asia"}, {"zone", "Tokyo"}, {"available", false}}}}}}}});
    run(state.catalogue().refreshRegions());
    ASSERT_EQ(state.catalogue().regions().size(), 2);
    auto* holder = open<QWidget>();
    auto* layout = new QVBoxLayout(holder);
    QWidget* summary = systemStatusSummary();
    auto* list = new SystemStatusList;
    layout->addWidget(summary);
    layout->addWidget(list);
    drainEvents();

    EXPECT_TRUE(showsText(summary, SystemStatus::normal));
    SettingsRow* europe = rowShowing(list, QStringLiteral("Europe"));
    SettingsRow* asia = rowShowing(list, QStringLiteral("Asia"));
    ASSERT_TRUE(europe && asia);
    EXPECT_TRUE(showsText(europe, QStringLiteral("Frankfurt")));
    EXPECT_TRUE(showsText(europe, QStringLiteral("Normal")));
    EXPECT_TRUE(showsText(asia, QStringLiteral("No servers")));
    // Gives the colour of the first text that matches exactly, or an invalid QColor when nothing
    // matches, so a missing text fails the colour check too.
    const auto colorOf = [](const QWidget* root, const QString& text) {
        for (StyledText* shown : root->findChildren<StyledText*>())
            if (shown->text() == text) return shown->textStyle().color;
        return QColor();
    };
    EXPECT_EQ(colorOf(asia, QStringLiteral("No servers")), AppColors::textMuted());
    EXPECT_EQ(colorOf(europe, QStringLiteral("Normal")), AppColors::online());
    EXPECT_TRUE(showsText(list, SystemStatus::note));
}

// A successful answer with no regions is an ordinary state: there are no rows, but the note still
// stands.
TEST_F(SupportPage, WithNoRegionsTheListIsAnEmptyGroupAndTheNote) {
    standin().script("GET", "/v1/regions", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"regions", QJsonArray{}}}}}});
    run(state.catalogue().refreshRegions());
    ASSERT_TRUE(state.catalogue().regions().isEmpty());
    auto* list = open<SystemStatusList>();
    EXPECT_TRUE(list->findChildren<SettingsRow*>().isEmpty());
    EXPECT_TRUE(showsText(list, SystemStatus::note));
}

TEST_F(SupportPage, TheHelpCentreOpensItsPageElseTheToastGivesTheAddress) {
    const QString address = Site::webPage(QStringLiteral("/kb"));
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens);
        // A toast left from the previous round would be read as this round's result, so it is
        // dismissed and the events drained first.
        Toast::dismiss();
        drainEvents();
        QStringList opened;
        // Captures this round's locals by reference; the next round replaces it and TearDown
        // clears it.
        Launcher::setOpener([&](const std::string& url, std::string& error) {
            opened << QString::fromStdString(url);
            if (!opens) error = "no browser";
            return opens;
        });
        run(openHelpCentre(page));
        drainEvents();
        // Comparing the whole list also proves that the launcher was asked exactly once. If it
        // fails, the toast carries the bare address so the user can still get there.
        EXPECT_EQ(opened, QStringList{address});
        EXPECT_EQ(toast(), opens ? QString() : address);
    }
}

// Two contexts for the same failure: a hidden widget still gets the toast, while one deleted
// during the launch gets none and must not be touched afterwards.
TEST_F(SupportPage, TheHelpCentreToastNeedsItsContextStillThereNotShown) {
    const QString address = Site::webPage(QStringLiteral("/kb"));
    auto* hidden = new QWidget(page);
    hidden->hide();
    QPointer<QWidget> gone = new QWidget(page);
    Launcher::setOpener([&](const std::string&, std::string& error) {
        error = "no browser";
        return false;
    });
    Toast::dismiss();
    drainEvents();
    run(openHelpCentre(hidden));
    drainEvents();
    EXPECT_EQ(toast(), address);

    Toast::dismiss();
    drainEvents();
    Launcher::setOpener([&](const std::string&, std::string& error) {
        // Deleting the context inside the opener puts the loss between the launch and the toast,
        // so openHelpCentre has to check its context again after the launcher returns.
        delete gone.data();   // the context goes while the launcher answers
        error = "no browser";
        return false;
    });
    run(openHelpCentre(gone));
    drainEvents();
    // Shows that the opener really ran and deleted the widget, so the empty toast below is due to
    // the lost context and not to a launch that did not happen.
    EXPECT_FALSE(gone);
    EXPECT_EQ(toast(), QString());
}

}  // namespace
