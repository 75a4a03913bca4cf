// The full list of support conversations: search, groups, paging and its empty states, against
// the stand-in's demo account.

#include "support_screens_fixture.h"

#include "support/new_ticket_sheet.h"
#include "support/scoped_time_zone.h"
#include "support/support_tickets_screen.h"
#include "support/test_clock.h"
#include "widgets/search_field.h"
#include "widgets/spinner.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace test;

namespace {

class TicketsList : public SupportScreensTest {
protected:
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
        if (!screen->list()->isVisibleTo(screen)) return out;
        for (const SupportListEntry& entry : screen->list()->entries())
            out << (entry.isHeader() ? QStringLiteral("[%1 %2]").arg(entry.label).arg(entry.count) : entry.ticket->id);
        return out;
    }
    static QStringList ids(int from, int to) {
        QStringList out;
        for (int n = from; n <= to; ++n) out << QStringLiteral("t-%1").arg(n);
        return out;
    }
    static void scrollToEnd(SupportTicketsScreen* screen) {
        screen->scrollArea()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        drainEvents();
    }
};

TEST_F(TicketsList, SearchShowsFromSixConversations) {
    for (const int count : {5, 6}) {
        SCOPED_TRACE(count);
        auto* screen = openWith<SupportTicketsScreen>(tickets(count));
        EXPECT_EQ(screen->searchField()->isVisibleTo(screen), count == 6);
        EXPECT_EQ(screen->searchField()->editor()->accessibleName(), SupportTexts::search);
        EXPECT_EQ(shown(screen), ids(1, count));
        navigator->pop();
        drainEvents();
    }
}

TEST_F(TicketsList, TheFieldStaysWhileAQueryIsTypedAfterTheListShrinks) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(6));
    search(screen, QStringLiteral("Ticket 2"));
    answerTickets(tickets(4));
    run(state.support().loadSupportTickets());
    drainEvents();
    EXPECT_TRUE(screen->searchField()->isVisibleTo(screen));
    EXPECT_EQ(shown(screen), QStringList{QStringLiteral("t-2")});
    search(screen, {});
    EXPECT_FALSE(screen->searchField()->isVisibleTo(screen));
}

TEST_F(TicketsList, MatchesSubjectStatusCategoryAndThePhonesStillHere) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(6, [](int n, QJsonObject& t) {
        if (n == 2) t["status"] = "waiting_user";
        if (n == 3) t["category"] = "refund";
        if (n == 4) t["device_id"] = "ph-1001";        // "Work phone", on the account
        if (n == 5) t["device_id"] = "ph-2001";        // "Someone else's": not on this account
        if (n == 6) t["subject"] = "Screen froze";
    }));
    struct Case {
        const char* query;
        QStringList expected;
    };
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
        QStringList rows;
        for (const QString& entry : shown(screen))
            if (!entry.startsWith(u'[')) rows << entry;
        EXPECT_EQ(rows, c.expected);
    }
}

TEST_F(TicketsList, NoMatchSaysSoWithTheQueryAsTyped) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(6));
    search(screen, QStringLiteral(" zebra"));
    EXPECT_TRUE(shown(screen).isEmpty());
    EXPECT_TRUE(showsText(screen, QStringLiteral("Nothing matches “ zebra”.")));
    search(screen, QStringLiteral("   "));
    EXPECT_FALSE(showsText(screen, QStringLiteral("Nothing matches “   ”.")));
    EXPECT_EQ(shown(screen), ids(1, 6));
}

TEST_F(TicketsList, ConversationsWaitingOnTheUserComeFirstTheRestByPages) {
    // 1 is unread but solved, 2 waits on the user; 3 to 62 are the 60 others.
    auto* screen = openWith<SupportTicketsScreen>(tickets(62, [](int n, QJsonObject& t) {
        if (n == 1) {
            t["status"] = "solved";
            t["unread"] = true;
        }
        if (n == 2) t["status"] = "waiting_user";
    }));
    const QStringList attention{QStringLiteral("[%1 2]").arg(SupportTexts::attention), "t-1", "t-2"};
    const auto everythingElse = [](int count) { return QStringLiteral("[%1 %2]").arg(SupportTexts::everythingElse).arg(count); };
    EXPECT_EQ(screen->shownCount(), 25);
    EXPECT_EQ(shown(screen), attention + QStringList{everythingElse(25)} + ids(3, 27));
    scrollToEnd(screen);
    EXPECT_EQ(screen->shownCount(), 50);
    EXPECT_EQ(shown(screen), attention + QStringList{everythingElse(50)} + ids(3, 52));
    scrollToEnd(screen);
    EXPECT_EQ(screen->shownCount(), 75);
    EXPECT_EQ(shown(screen), attention + QStringList{everythingElse(60)} + ids(3, 62));
    scrollToEnd(screen);
    EXPECT_EQ(screen->shownCount(), 75);

    // A new query starts again at one page.
    search(screen, QStringLiteral("Ticket"));
    EXPECT_EQ(screen->shownCount(), 25);
    EXPECT_EQ(shown(screen), attention + QStringList{everythingElse(25)} + ids(3, 27));
}

TEST_F(TicketsList, WithoutAttentionOnlyOnePageShowsWithoutHeaders) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(30));
    EXPECT_EQ(shown(screen), ids(1, 25));
}

TEST_F(TicketsList, WhenEveryMatchNeedsTheUserOneGroupHoldsThemAll) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(30, [](int, QJsonObject& t) { t["status"] = "waiting_user"; }));
    EXPECT_EQ(shown(screen), ids(1, 30));
}

TEST_F(TicketsList, RowsInViewSpeakTheirTitleLineAndUnreadMark) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(2, [](int n, QJsonObject& t) {
        t["unread"] = n == 1;
        if (n == 2) t["number"] = QJsonValue();
    }));
    SupportTicketRow* first = screen->list()->rowOf(QStringLiteral("t-1"));
    SupportTicketRow* second = screen->list()->rowOf(QStringLiteral("t-2"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->faceText(), QStringLiteral("#1 · Ticket 1, Open, ") + SupportTexts::unread);
    EXPECT_EQ(second->faceText(), QStringLiteral("Ticket 2, Open"));
    EXPECT_NE(accessibleNamed(first, SupportTexts::unread), nullptr);
}

TEST_F(TicketsList, TheLineTellsSinceTheLastChangeInLocalTime) {
    const ScopedTimeZone berlin(ScopedTimeZone::berlin);
    TestClock clock;
    clock.setNow(QDateTime::fromString(QStringLiteral("2026-12-16T12:00:00Z"), Qt::ISODate));
    auto* screen = openWith<SupportTicketsScreen>(tickets(3, [](int n, QJsonObject& t) {
        t["status"] = "waiting_admin";
        t["created_at"] = "2026-11-01T10:00:00Z";
        if (n == 1) t["updated_at"] = "2026-12-16T09:00:00Z";
        if (n == 2) t["updated_at"] = "2026-11-30T23:30:00Z";   // already December in Berlin
    }));
    struct Case {
        const char* id;
        const char* line;
    };
    const Case cases[] = {{"t-1", "Waiting on us · 3h ago"}, {"t-2", "Waiting on us · Dec 1, 2026"}, {"t-3", "Waiting on us · Nov 1, 2026"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SupportTicketRow* row = screen->list()->rowOf(QString::fromUtf8(c.id));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->line(), QString::fromUtf8(c.line));
    }
}

TEST_F(TicketsList, NewConversationOpensTheSheetWithNothingFilledIn) {
    auto* screen = openWith<SupportTicketsScreen>(tickets(2));
    click(accessibleNamed(screen, SupportTexts::compose));
    NewTicketSheet* sheet = openSheet<NewTicketSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->category(), SupportCategory::other);
    EXPECT_TRUE(sheet->deviceId().isEmpty());
}

TEST_F(TicketsList, WithoutTicketsItInvitesAFirstOneOrSaysTheServerLacksThem) {
    auto* screen = openWith<SupportTicketsScreen>({});
    EXPECT_TRUE(showsText(screen, QStringLiteral("Nothing here yet")));
    navigator->pop();
    drainEvents();

    standin().script("GET", ticketsPath, QJsonArray{refusedWith(404, "unknown")});
    auto* missing = open<SupportTicketsScreen>();
    ASSERT_TRUE(waitUntil([&] { return !state.support().supportAvailable(); }, promptPatience));
    drainEvents();
    EXPECT_TRUE(showsText(missing, QStringLiteral("Not on this server yet")));
    EXPECT_TRUE(showsText(missing, QStringLiteral("This server does not keep support conversations yet.")));
    EXPECT_FALSE(missing->searchField()->isVisibleTo(missing));
}

// Signed in while the first ticket load failed: nothing is known yet.
class TicketsLoading : public SettingsPageTest {};

TEST_F(TicketsLoading, BeforeTheFirstLoadOnlyTheHeaderAndTheSpinnerShow) {
    standin().script("GET", ticketsPath,
                     QJsonArray{refusedWith(400, "bad_request"),
                                QJsonObject{{"status", 200}, {"body", QJsonObject{{"tickets", QJsonArray{}}}}, {"hold_ms", 60'000}}});
    signIn(demoEmail);
    ASSERT_TRUE(waitUntil([&] { return requestsOf("GET", ticketsPath).size() == 1; }, promptPatience));
    drainEvents();
    ASSERT_FALSE(state.support().supportTicketsLoaded());
    auto* screen = open<SupportTicketsScreen>();
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<Spinner*>()->isVisible(); }, promptPatience));
    EXPECT_FALSE(screen->searchField()->isVisibleTo(screen));
    EXPECT_FALSE(screen->list()->isVisibleTo(screen));
    EXPECT_TRUE(showsText(screen, QStringLiteral("Your conversations")));
    EXPECT_FALSE(showsText(screen, QStringLiteral("Nothing here yet")));
    standin().advance(std::chrono::minutes(2));
    ASSERT_TRUE(waitUntil([&] { return state.support().supportTicketsLoaded(); }, promptPatience));
}

}  // namespace
