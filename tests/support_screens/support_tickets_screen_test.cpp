// The full list of support conversations: search, groups, paging and its empty states, against
// the stand-in's demo account.

#include "support_screens_fixture.h"

#include "state/phones_area.h"
#include "support/new_ticket_sheet.h"
#include "support/support_thread.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/press_scale.h"
#include "widgets/section_label.h"
#include "support/scoped_time_zone.h"
#include "support/support_screen.h"
#include "support/support_tickets_screen.h"
#include "support/test_clock.h"
#include "widgets/search_field.h"
#include "widgets/spinner.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace test;

namespace {

// Helpers that drive the list as a user would and read it back as plain strings. A test opens the
// screen with numbered tickets, types with search or moves with scrollToEnd, then compares shown
// with ids. The two that act on the screen drain events before returning, so the next check sees
// the list after it has reacted.
class TicketsList : public SupportScreensTest {
protected:
    // Replaces whatever the field holds: the old text is selected first, so the typed keys
    // overwrite it. Empty text needs its own branch, since typing no keys would leave the old
    // query standing; deleting the selection clears it instead.
    static void search(SupportTicketsScreen* screen, const QString& text) {
        QLineEdit* editor = screen->searchField()->editor();
        editor->setFocus();
        editor->selectAll();
        if (text.isEmpty()) editor->del();
        else QTest::keyClicks(editor, text);
        drainEvents();
    }
    // What the list shows, in order: "[label count]" for a header, the ticket id for a row.
    static QStringList shown(const SupportTicketsScreen* screen) {
        QStringList out;
        // A hidden list reads as empty, so an empty result means either no entries or a list not
        // shown. Visibility is taken relative to the screen, whatever the state of the widgets
        // above it.
        if (!screen->list()->isVisibleTo(screen)) return out;
        for (const SupportListEntry& entry : screen->list()->entries())
            out << (entry.isHeader() ? QStringLiteral("[%1 %2]").arg(entry.label).arg(entry.count) : entry.id);
        return out;
    }
    // Both ends are included: ids(3, 6) gives t-3, t-4, t-5, t-6.
    static QStringList ids(int from, int to) {
        QStringList out;
        for (int n = from; n <= to; ++n) out << QStringLiteral("t-%1").arg(n);
        return out;
    }
    static void scrollToEnd(SupportTicketsScreen* screen) {
        // Goes to the maximum as it stands at the call. When that loads a further page the maximum
        // moves away again, so a test calls this once for each page it wants.
        screen->scrollArea()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        drainEvents();
    }
};

TEST_F(TicketsList, SearchShowsFromSixConversations) {
    // 5 and 6 lie on either side of the limit: five conversations leave the field hidden, six show
    // it.
    for (const int count : {5, 6}) {
        SCOPED_TRACE(count);
        auto* screen = openWith<SupportTicketsScreen>(tickets(count));
        EXPECT_EQ(screen->searchField()->isVisibleTo(screen), count == 6);
        EXPECT_EQ(screen->searchField()->editor()->accessibleName(), SupportTexts::search);
        EXPECT_FALSE(screen->searchField()->editor()->hasFocus());
        EXPECT_EQ(shown(screen), ids(1, count));
        // Leaves the screen before the next round, so the second count is checked on a newly
        // opened one.
        navigator->pop();
        drainEvents();
    }
}

TEST_F(TicketsList, TheFieldStaysWhileAQueryIsTypedAfterTheListShrinks) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(6));
    search(screen, QStringLiteral("Ticket 2"));
    // Four tickets are too few for the field by themselves. It has to stay because a query is
    // still in it; otherwise the user could not clear the filter.
    answerTickets(tickets(4));
    run(state.support().loadSupportTickets());
    drainEvents();
    EXPECT_TRUE(screen->searchField()->isVisibleTo(screen));
    EXPECT_EQ(shown(screen), QStringList{QStringLiteral("t-2")});
    // With the query gone the number of tickets decides again, and four hide the field.
    search(screen, {});
    EXPECT_FALSE(screen->searchField()->isVisibleTo(screen));
}

TEST_F(TicketsList, MatchesSubjectStatusCategoryAndThePhonesStillHere) {
    // The function receives each ticket's number, counted from 1, and changes its JSON before the
    // screen opens. Each ticket from 2 to 6 differs in one field, so a match points to the field
    // that caused it.
    auto* screen = openWith<SupportTicketsScreen>(tickets(6, [](int n, QJsonObject& t) {
        if (n == 2) t["status"] = "waiting_user";
        if (n == 3) t["category"] = "refund";
        if (n == 4) t["device_id"] = "ph-1001";        // "Work phone", on the account
        if (n == 5) t["device_id"] = "ph-2001";        // not on this account
        if (n == 6) t["subject"] = "Screen froze";
    }));
    struct Case {
        const char* query;
        QStringList expected;
    };
    // A query of blanks filters nothing and gives the whole list, with t-2 moved to the front by
    // its status. The others show that case is ignored and that the words shown for a status
    // count, not the stored "waiting_user". "Someone else" finds nothing, although t-5 names a
    // phone outside the account.
    const Case cases[] = {
        {"   ", QStringList{"t-2", "t-1"} + ids(3, 6)},   // who waits on the user first
        {"WAITING ON YOU", {"t-2"}},
        {"waiting on you", {"t-2"}},
        {"refund", {"t-3"}},
        {"work PHONE", {"t-4"}},
        {"Someone else", {}},
        {"froze", {"t-6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        search(screen, QString::fromUtf8(c.query));
        // Headers are dropped because the blank query shows two groups, and this test is about
        // which rows match and in what order.
        QStringList rows;
        for (const QString& entry : shown(screen))
            if (!entry.startsWith(u'[')) rows << entry;
        EXPECT_EQ(rows, c.expected);
    }
}

TEST_F(TicketsList, NoMatchSaysSoWithTheQueryAsTyped) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(6));
    // The leading blank is deliberate: the message has to repeat it inside the quotes, not a
    // trimmed query.
    search(screen, QStringLiteral(" zebra"));
    EXPECT_TRUE(shown(screen).isEmpty());
    EXPECT_TRUE(showsText(screen, QStringLiteral("Nothing matches “ zebra”.")));
    // Blanks alone count as no query, so the full list returns in place of the message.
    search(screen, QStringLiteral("   "));
    EXPECT_FALSE(showsText(screen, QStringLiteral("Nothing matches “   ”.")));
    EXPECT_EQ(shown(screen), ids(1, 6));
}

TEST_F(TicketsList, ConversationsWaitingOnTheUserComeFirstTheRestByPages) {
    // 1 is unread but solved, 2 waits on the user; 3 to 62 are the 60 others.
    auto* screen = openWith<SupportTicketsScreen>(tickets(62, [](int n, QJsonObject& t) {
        // Either reason alone is enough for the first group: t-1 is there for being unread
        // although solved, t-2 for its status.
        if (n == 1) {
            t["status"] = "solved";
            t["unread"] = true;
        }
        if (n == 2) t["status"] = "waiting_user";
    }));
    const QStringList attention{QStringLiteral("[%1 2]").arg(SupportTexts::attention), "t-1", "t-2"};
    // The count in this header follows the rows shown so far, not the total: 25, then 50, then 60,
    // though 60 tickets belong to the group from the start.
    const auto everythingElse = [](int count) { return QStringLiteral("[%1 %2]").arg(SupportTexts::everythingElse).arg(count); };
    // The page limit applies to the second group alone. With a limit of 25 the list holds 27 rows:
    // t-1 and t-2, then t-3 to t-27.
    EXPECT_EQ(screen->shownCount(), 25);
    EXPECT_EQ(shown(screen), attention + QStringList{everythingElse(25)} + ids(3, 27));
    scrollToEnd(screen);
    EXPECT_EQ(screen->shownCount(), 50);
    EXPECT_EQ(shown(screen), attention + QStringList{everythingElse(50)} + ids(3, 52));
    scrollToEnd(screen);
    // The limit grows in whole pages, so it reaches 75 while the group ends at 60 rows.
    EXPECT_EQ(screen->shownCount(), 75);
    EXPECT_EQ(shown(screen), attention + QStringList{everythingElse(60)} + ids(3, 62));
    // A limit of 75 already covers all 60, so reaching the end again must not raise it.
    scrollToEnd(screen);
    EXPECT_EQ(screen->shownCount(), 75);

    // A new query starts again at one page.
    search(screen, QStringLiteral("Ticket"));
    EXPECT_EQ(screen->shownCount(), 25);
    EXPECT_EQ(shown(screen), attention + QStringList{everythingElse(25)} + ids(3, 27));
}

TEST_F(TicketsList, PagingStartsWithin400PixelsOfTheEndHoweverTheListMoves) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(62));
    QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
    // The list must be well longer than the reach, or the positions below would be cut off at the
    // top and would not lie at the stated distance from the end.
    ASSERT_GT(bar->maximum(), 2 * SupportTicketsScreen::loadMoreReach);
    struct Case {
        int fromEnd;
        int shown;
    };
    // Set directly, as focus moving down the rows or a touch scroll would.
    const Case cases[] = {{401, 25}, {400, 50}};
    // The order matters: 401 pixels from the end loads nothing and leaves the maximum alone, then
    // 400 loads the second page. The other way round, the list would already have grown before the
    // outer position was tried.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromEnd);
        bar->setValue(bar->maximum() - c.fromEnd);
        drainEvents();
        EXPECT_EQ(screen->shownCount(), c.shown);
    }
    // A wheel turned one notch over the rows, from just outside the reach, pages on.
    bar->setValue(bar->maximum() - SupportTicketsScreen::loadMoreReach - 10);
    drainEvents();
    // Standing 10 pixels outside the reach must not load a page by itself, so that the third page
    // can be put down to the wheel.
    ASSERT_EQ(screen->shownCount(), 50);
    QWidget* viewport = screen->scrollArea()->viewport();
    const QPointF at = viewport->rect().center();
    // An angle delta of -120 is one notch downwards. The pixel delta is left empty, as with an
    // ordinary mouse wheel, so the scroll area works out the distance itself.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    drainEvents();
    EXPECT_EQ(screen->shownCount(), 75);
    // The newly shown last ticket has its row.
    EXPECT_NE(screen->list()->rowOf(QStringLiteral("t-62")), nullptr);
}

TEST_F(TicketsList, ANewQueryAtTheEndOfALongListStaysAtOnePage) {
    // Tickets 31 to 62 lose the word "Ticket" from their subject, which leaves 30 matches: more
    // than one page, fewer than two.
    auto* screen = openWith<SupportTicketsScreen>(tickets(62, [](int n, QJsonObject& t) {
        if (n > 30) t["subject"] = QStringLiteral("Other %1").arg(n);
    }));
    // Two pages are added, 25 to 50 to 75, so that the position is far down when the query
    // shortens the list.
    scrollToEnd(screen);
    scrollToEnd(screen);
    ASSERT_EQ(screen->shownCount(), 75);
    // 30 match: the list shortens and the position is pulled back to its new end.
    search(screen, QStringLiteral("Ticket"));
    // The pulled-back position lies within the reach of the new end. If that move counted as
    // scrolling, a second page would load at once and all 30 matches would show instead of 25.
    EXPECT_EQ(screen->shownCount(), 25);
    EXPECT_EQ(shown(screen), ids(1, 25));
}

TEST_F(TicketsList, HeadersAreRealLabelsAndTabReachesEveryRow) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(30, [](int n, QJsonObject& t) {
        if (n == 1) t["status"] = "waiting_user";
    }));
    // The label is found by its accessible name in normal case, while the text on screen is in
    // capitals.
    for (const QString& label : {SupportTexts::attention, SupportTexts::everythingElse}) {
        auto* header = qobject_cast<SectionLabel*>(accessibleNamed(screen, label));
        ASSERT_NE(header, nullptr) << label.toStdString();
        EXPECT_EQ(header->shownText(), label.toUpper());
    }
    EXPECT_TRUE(showsText(screen, QStringLiteral("25")));   // the count of "Everything else"

    // Every row is there to be reached, also those far below the window's end.
    QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
    // With t-1 in the first group, the first page of the rest runs from t-2 to t-26. These two are
    // therefore the last rows shown at the start.
    PressScale* last = screen->list()->rowOf(QStringLiteral("t-25"))->press();
    PressScale* next = screen->list()->rowOf(QStringLiteral("t-26"))->press();
    // The visible region is empty while the scroll area clips the row away completely. This makes
    // sure that Tab has to bring it into view.
    ASSERT_TRUE(next->visibleRegion().isEmpty()) << "t-26 starts out of view";
    last->setFocus(Qt::TabFocusReason);
    drainEvents();
    QTest::keyClick(last, Qt::Key_Tab);
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_FALSE(next->visibleRegion().isEmpty());
    // The focused row keeps its ticket as the list moves under it.
    bar->setValue(0);
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), next);
    // Compares widgets, not texts: scrolling to the top must not hand the focused widget to
    // another ticket, or Enter would open the wrong conversation.
    EXPECT_EQ(screen->list()->rowOf(QStringLiteral("t-26"))->press(), next);
}

TEST_F(TicketsList, RowsStayWholeWhenTheTicketsGoBeforeTheListHears) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(30));
    // Signing out empties the state's tickets and announces it only after the stored tokens
    // are cleared; meanwhile the list is scrolled and resized.
    state.support().resetForSessionEnd();
    // Without this the test would prove nothing: the rows must already have lost their tickets in
    // the state when the list is moved.
    ASSERT_TRUE(state.support().supportTickets().isEmpty());
    screen->scrollArea()->verticalScrollBar()->setValue(100);
    screen->window()->resize(screen->window()->size() + QSize(40, 60));
    drainEvents();
    SettingsRow* row = screen->list()->rowOf(QStringLiteral("t-3"));
    ASSERT_NE(row, nullptr);
    // The row still has its full text, so drawing it again cannot depend on looking the ticket up
    // in the state.
    EXPECT_EQ(row->press()->faceText(), QStringLiteral("#3 · Ticket 3 Open"));
}

TEST_F(TicketsList, TappingARowOpensThatConversation) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(3));
    click(screen->list()->rowOf(QStringLiteral("t-2"))->press());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SupportThreadScreen*>(navigator->top()) != nullptr; }, promptPatience));
    EXPECT_EQ(qobject_cast<SupportThreadScreen*>(navigator->top())->ticketId(), QStringLiteral("t-2"));
}

TEST_F(TicketsList, ASearchNoLongerFindsAPhoneThatLeftTheAccount) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(6, [](int n, QJsonObject& t) {
        if (n == 4) t["device_id"] = "ph-1001";   // "Work phone"
    }));
    // The ticket carries just the phone's id; the name has to come from the account's phones.
    search(screen, QStringLiteral("work phone"));
    EXPECT_EQ(shown(screen), QStringList{QStringLiteral("t-4")});
    run(state.phones().deleteDevice(QStringLiteral("ph-1001")));
    drainEvents();
    // Typing the same words again replaces the old query, so the match is worked out anew, now
    // without the deleted phone.
    search(screen, QStringLiteral("work phone"));
    EXPECT_TRUE(shown(screen).isEmpty());
}

TEST_F(TicketsList, WithoutAttentionOnlyOnePageShowsWithoutHeaders) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(30));
    EXPECT_EQ(shown(screen), ids(1, 25));
}

TEST_F(TicketsList, WhenEveryMatchNeedsTheUserOneGroupHoldsThemAll) {
    // The 30 rows exceed a page and still all show, because the group that needs the user is not
    // paged. With no second group there is nothing to tell apart, so no header appears either.
    auto* screen = openWith<SupportTicketsScreen>(tickets(30, [](int, QJsonObject& t) { t["status"] = "waiting_user"; }));
    EXPECT_EQ(shown(screen), ids(1, 30));
}

TEST_F(TicketsList, RowsInViewSpeakTheirTitleLineAndUnreadMark) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(2, [](int n, QJsonObject& t) {
        t["unread"] = n == 1;
        // A null number stands for a ticket without one; its title then starts with the subject,
        // with no "#" or dot before it.
        if (n == 2) t["number"] = QJsonValue();
    }));
    SettingsRow* first = screen->list()->rowOf(QStringLiteral("t-1"));
    SettingsRow* second = screen->list()->rowOf(QStringLiteral("t-2"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->press()->faceText(), QStringLiteral("#1 · Ticket 1 Open"));
    EXPECT_EQ(first->press()->accessibleDescription(), SupportTexts::unread);
    EXPECT_EQ(second->press()->faceText(), QStringLiteral("Ticket 2 Open"));
    EXPECT_TRUE(second->press()->accessibleDescription().isEmpty());
    // The mark is checked twice: in the description of the pressable part and as a named element
    // inside the row.
    EXPECT_NE(accessibleNamed(first, SupportTexts::unread), nullptr);
    EXPECT_EQ(accessibleNamed(second, SupportTexts::unread), nullptr);
}

TEST_F(TicketsList, TheLineTellsSinceTheLastChangeInLocalTime) {
    // The zone and the clock are set before the screen opens, so its lines are built from them.
    // The zone object needs a name, since a temporary would be gone at the end of this statement.
    const ScopedTimeZone berlin(ScopedTimeZone::berlin);
    TestClock clock;
    clock.setNow(QDateTime::fromString(QStringLiteral("2026-12-16T12:00:00Z"), Qt::ISODate));
    auto* screen = openWith<SupportTicketsScreen>(tickets(3, [](int n, QJsonObject& t) {
        t["status"] = "waiting_admin";
        t["created_at"] = "2026-11-01T10:00:00Z";
        if (n == 1) t["updated_at"] = "2026-12-16T09:00:00Z";
        // Berlin is one hour ahead of UTC in winter, so 23:30 on November 30 is 00:30 on December
        // 1 there. A date taken in UTC would read Nov 30.
        if (n == 2) t["updated_at"] = "2026-11-30T23:30:00Z";   // already December in Berlin
    }));
    struct Case {
        const char* id;
        const char* line;
    };
    // From 09:00 to the clock's 12:00 is three hours, hence "3h ago"; older changes show a date.
    // t-3 is given no update time here and shows the day it was created.
    const Case cases[] = {{"t-1", "Waiting on us · 3h ago"}, {"t-2", "Waiting on us · Dec 1, 2026"}, {"t-3", "Waiting on us · Nov 1, 2026"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SettingsRow* row = screen->list()->rowOf(QString::fromUtf8(c.id));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(showsText(row, QString::fromUtf8(c.line)));
    }
}

TEST_F(TicketsList, NewConversationOpensTheSheetWithNothingFilledIn) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(2));
    click(accessibleNamed(screen, SupportTexts::compose));
    NewTicketSheet* sheet = openSheet<NewTicketSheet>();
    ASSERT_NE(sheet, nullptr);
    // Started from the list, the conversation is about no particular phone or charge, so the
    // category is the general one and no phone is chosen.
    EXPECT_EQ(sheet->category(), SupportCategory::other);
    EXPECT_TRUE(sheet->deviceId().isEmpty());
}

TEST_F(TicketsList, TheSheetClosedUnsentOpensNothing) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(2));
    click(accessibleNamed(screen, SupportTexts::compose));
    ASSERT_NE(openSheet<NewTicketSheet>(), nullptr);
    // The guarded pointer turns null if the route is deleted, so the test holds no dangling
    // pointer after closing it.
    const QPointer<ModalRoute> route = ModalRoute::topOf(screen);
    ASSERT_TRUE(route);
    route->close();
    ASSERT_TRUE(waitUntil([&] { return ModalRoute::topOf(screen) == nullptr; }, promptPatience));
    drainEvents();
    // Searches the whole window, so a conversation opened anywhere in it would be noticed.
    EXPECT_EQ(window.findChild<SupportThreadScreen*>(), nullptr);
}

TEST_F(TicketsList, WithoutTicketsItInvitesAFirstOneOrSaysTheServerLacksThem) {
    auto* screen = openWith<SupportTicketsScreen>({});
    EXPECT_TRUE(showsText(screen, QStringLiteral("Nothing here yet")));
    EXPECT_TRUE(showsText(
        screen, QStringLiteral("Start one from here, or from the phone or charge it is about, so we already know what you mean.")));
    navigator->pop();
    drainEvents();

    // The 404 must be scripted before the screen opens, since it answers the load that marks
    // support as unavailable. That state, not an empty list, selects the other message.
    standin().script("GET", ticketsPath, QJsonArray{refusedWith(404, "unknown")});
    auto* missing = open<SupportTicketsScreen>();
    ASSERT_TRUE(waitUntil([&] { return !state.support().supportAvailable(); }, promptPatience));
    drainEvents();
    EXPECT_TRUE(showsText(missing, QStringLiteral("Not on this server yet")));
    EXPECT_TRUE(showsText(missing, QStringLiteral("This server does not keep support conversations yet.")));
    EXPECT_FALSE(missing->searchField()->isVisibleTo(missing));
}

// Signed in while the first ticket load failed: nothing is known yet.
class TicketsLoading : public SettingsPageTest {
protected:
    void signInWithTheLoadHeld() {
        standin().script("GET", ticketsPath,
                         QJsonArray{refusedWith(400, "bad_request"),
                                    QJsonObject{{"status", 200}, {"body", QJsonObject{{"tickets", QJsonArray{}}}}, {"hold_ms", 60'000}}});
        signIn(demoEmail);
        // Waits for the sign-in load to use up the refusal, so the held answer is left for the
        // screen a test opens next.
        ASSERT_TRUE(waitUntil([&] { return requestsOf("GET", ticketsPath).size() == 1; }, promptPatience));
        drainEvents();
        ASSERT_FALSE(state.support().supportTicketsLoaded());
    }
    void release() {
        // The screen's own load must wait at the stand-in before its clock moves, or the hold
        // would start after the move and never end.
        ASSERT_TRUE(waitUntil([&] { return requestsOf("GET", ticketsPath).size() >= 2; }, promptPatience));
        // Two minutes are well past the 60-second hold, so the answer goes out without the test
        // waiting in real time.
        standin().advance(std::chrono::minutes(2));
        ASSERT_TRUE(waitUntil([&] { return state.support().supportTicketsLoaded(); }, promptPatience));
    }
};

TEST_F(TicketsLoading, ThePageShowsOnlyItsSpinnerBeforeTheFirstLoad) {
    signInWithTheLoadHeld();
    auto* page = open<SupportScreen>();
    ASSERT_TRUE(waitUntil([&] { return page->findChild<Spinner*>()->isVisible(); }, promptPatience));
    EXPECT_FALSE(showsText(page, QStringLiteral("YOUR CONVERSATIONS")));
    // The search also finds hidden children, so this shows that no rows exist yet, not merely that
    // they are out of sight.
    EXPECT_TRUE(page->findChildren<SettingsRow*>().isEmpty());
    release();
    drainEvents();
    EXPECT_FALSE(page->findChild<Spinner*>()->isVisibleTo(page));
}

TEST_F(TicketsLoading, BeforeTheFirstLoadOnlyTheHeaderAndTheSpinnerShow) {
    signInWithTheLoadHeld();
    auto* screen = open<SupportTicketsScreen>();
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<Spinner*>()->isVisible(); }, promptPatience));
    EXPECT_FALSE(screen->searchField()->isVisibleTo(screen));
    EXPECT_FALSE(screen->list()->isVisibleTo(screen));
    EXPECT_TRUE(showsText(screen, QStringLiteral("Your conversations")));
    // An empty state here would claim that the user has no conversations before the server has
    // said so.
    EXPECT_FALSE(showsText(screen, QStringLiteral("Nothing here yet")));
    // Lets the held load finish before the test ends, so that no request is left waiting.
    release();
}

}  // namespace
