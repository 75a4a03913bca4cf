/*
 * Runs the API's notification, support-ticket and public content calls against a scripted local
 * server and checks both directions of the traffic. A table pins what each call sends. The other
 * tests queue an answer for a path, run the call to its end and check the decoded value or the
 * DecodingFault it raises. Each answer has to be queued before its call, since the call fetches it
 * while it runs. The last test covers a path that is refused before any request leaves.
 */
#include "ops_fixture.h"

#include "records/api_app_release.h"
#include "records/api_legal_document.h"
#include "records/api_news_item.h"
#include "records/api_notification_settings.h"
#include "records/api_ticket.h"
#include "records/api_ticket_message.h"
#include "records/api_ticket_thread.h"
#include "records/notification_page.h"
#include "records/wire_rules.h"

namespace test {
namespace {

using ContentOps = OpsTest;

// The slash is deliberate: the id has to reach the URL as t%2F1. Unescaped, it would split into
// two path segments and address another route.
const QString ticket = QStringLiteral("t/1");

// Each row gives a name, the call, and the method, target and body expected from it, with nullptr
// where no body is expected. List calls made without arguments still carry a limit, 50 for
// notifications and 20 for news. The public path row passes a%2Fb and expects a%2Fb, so a path
// that is already escaped must not be escaped again into a%252Fb.
TEST_F(ContentOps, EveryNotificationSupportAndContentOperationGoesOutInItsShape) {
    const OpShape cases[] = {
        {"notifications", [](PipelineApi& a) { return discard(a.notifications()); }, "GET", "/v1/notifications?limit=50",
         nullptr},
        {"all read", [](PipelineApi& a) { return discard(a.markNotificationsRead(true, {QStringLiteral("n1")})); }, "POST",
         "/v1/notifications/read", R"({"all":true})"},
        {"some read", [](PipelineApi& a) {
             // With the flag false the ids are sent. With it true, as in the row above, the id n1
             // is dropped and only "all" goes out. An empty list still goes out as [], so it can't
             // be mistaken for marking everything.
             return discard(a.markNotificationsRead(false, {QStringLiteral("n1"), QStringLiteral("n2")}));
         },
         "POST", "/v1/notifications/read", R"({"ids":["n1","n2"]})"},
        {"none read", [](PipelineApi& a) { return discard(a.markNotificationsRead(false, {})); }, "POST",
         "/v1/notifications/read", R"({"ids":[]})"},
        {"push token", [](PipelineApi& a) { return discard(a.registerPushToken(QStringLiteral("windows"), QStringLiteral("pt"))); },
         "POST", "/v1/push-tokens", R"({"platform":"windows","token":"pt"})"},
        {"notification settings", [](PipelineApi& a) { return discard(a.notificationSettings()); }, "GET",
         "/v1/account/notification-settings", nullptr},
        {"notification settings saved", [](PipelineApi& a) {
             // Only the changed switch is sent, nested as the caller built it. Nothing is filled
             // in for the settings left out.
             return discard(a.updateNotificationSettings({{"email", QJsonObject{{"billing", false}}}}));
         },
         "PATCH", "/v1/account/notification-settings", R"({"email":{"billing":false}})"},
        {"tickets", [](PipelineApi& a) { return discard(a.supportTickets()); }, "GET", "/v1/support/tickets", nullptr},
        {"ticket", [](PipelineApi& a) { return discard(a.supportTicket(ticket)); }, "GET", "/v1/support/tickets/t%2F1",
         nullptr},
        {"ticket read", [](PipelineApi& a) { return discard(a.markSupportTicketRead(ticket)); }, "POST",
         "/v1/support/tickets/t%2F1/read", nullptr},
        {"ticket solved", [](PipelineApi& a) { return discard(a.solveSupportTicket(ticket)); }, "POST",
         "/v1/support/tickets/t%2F1/solve", nullptr},
        {"ticket reopened", [](PipelineApi& a) { return discard(a.reopenSupportTicket(ticket)); }, "POST",
         "/v1/support/tickets/t%2F1/reopen", nullptr},
        {"ticket rated", [](PipelineApi& a) { return discard(a.rateSupportTicket(ticket, 5)); }, "POST",
         "/v1/support/tickets/t%2F1/rate", R"({"score":5})"},
        {"news", [](PipelineApi& a) { return discard(a.news()); }, "GET", "/v1/news?limit=20", nullptr, false, false},
        {"incidents", [](PipelineApi& a) { return discard(a.liveIncidents()); }, "GET", "/v1/news/live", nullptr, false,
         false},
        {"help index", [](PipelineApi& a) { return discard(a.kbIndex()); }, "GET", "/v1/kb", nullptr, false, false},
        {"legal", [](PipelineApi& a) { return discard(a.legalDocuments()); }, "GET", "/v1/legal", nullptr, false, false},
        {"release", [](PipelineApi& a) { return discard(a.appRelease()); }, "GET", "/v1/app/release?platform=windows",
         nullptr, false, false},
        {"public path as given", [](PipelineApi& a) { return discard(a.requestPublic(QStringLiteral("/v1/kb/a%2Fb"))); },
         "GET", "/v1/kb/a%2Fb", nullptr, false, false},
    };
    expectShapes(cases);
}

// The service's own unread_count wins over counting the list, and the list is counted only when
// that number is absent or null.
TEST_F(ContentOps, TheUnreadCountIsTheServicesOrTheUnreadListed) {
    struct Case {
        const char* answer;
        qint64 unread;
    };
    // In the first answer, id 1 has no read_at and id 3 has one that isn't a date, so both count
    // as unread and the result is 2. In the second, 4.0 is accepted as the whole number 4 although
    // just one item is listed. In the third, null counts as absent, which leaves the one listed
    // item.
    const Case cases[] = {
        {R"({"notifications":[{"id":"1"},{"id":"2","read_at":"2025-03-01T12:00:00Z"},{"id":"3","read_at":"soon"}]})", 2},
        {R"({"notifications":[{"id":"1"}],"unread_count":4.0})", 4},
        {R"({"notifications":[{"id":"1"}],"unread_count":null})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        server.enqueue("/v1/notifications", ScriptedResponse::json(200, c.answer));
        EXPECT_EQ(run(api.notifications()).unreadCount, c.unread);
    }
    // A number written as a string is an error. It is neither converted to 4 nor replaced by a
    // count of the list.
    server.enqueue("/v1/notifications", ScriptedResponse::json(200, R"({"unread_count":"4"})"));
    EXPECT_THROW(run(api.notifications()), DecodingFault);
}

// News and help categories skip elements that aren't objects, while legal documents fail as a
// whole, so a missing legal text can't go unnoticed.
TEST_F(ContentOps, PublicListsKeepObjectsOnlyWhereTheyMay) {
    server.enqueue("/v1/news", ScriptedResponse::json(200, R"({"items":[{"slug":"a"},"b",{"slug":"c"}]})"));
    EXPECT_EQ(run(api.news()).size(), 2);
    // A null list reads as an empty one and raises nothing.
    server.enqueue("/v1/news/live", ScriptedResponse::json(200, R"({"items":null})"));
    EXPECT_TRUE(run(api.liveIncidents()).isEmpty());
    server.enqueue("/v1/kb", ScriptedResponse::json(200, R"({"categories":[{"slug":"start"},3]})"));
    const QList<QJsonObject> categories = run(api.kbIndex());
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories[0].value("slug").toString(), "start");
    server.enqueue("/v1/legal", ScriptedResponse::json(200, R"({"documents":[{"slug":"terms"},"privacy"]})"));
    EXPECT_THROW(run(api.legalDocuments()), DecodingFault);
}

// The wrapper key is optional for a release: without "release" the whole answer is read as the
// record.
TEST_F(ContentOps, WrappedAnswersFallBackToTheWholeAnswer) {
    server.enqueue("/v1/app/release", ScriptedResponse::json(200, R"({"latest_version":"1.13.0"})"));
    EXPECT_EQ(run(api.appRelease()).latest(), "1.13.0");
    server.enqueue("/v1/app/release", ScriptedResponse::json(200, R"({"release":{"latest_version":"1.14.0"}})"));
    EXPECT_EQ(run(api.appRelease()).latest(), "1.14.0");

    server.enqueue("/v1/support/tickets/t1/rate", ScriptedResponse::json(200, R"({"ticket":{"id":"t1"}})"));
    EXPECT_EQ(run(api.rateSupportTicket(QStringLiteral("t1"), 4)).id(), "t1");
    // The fallback applies to a missing key only. Here "ticket" is present but holds an array, so
    // decoding fails and the outer object isn't tried.
    server.enqueue("/v1/support/tickets/t1/solve", ScriptedResponse::json(200, R"({"ticket":["t1"]})"));
    EXPECT_THROW(run(api.solveSupportTicket(QStringLiteral("t1"))), DecodingFault);

    // The messages sit beside the ticket, not inside it, so the thread is put together from two
    // keys of one answer.
    server.enqueue("/v1/support/tickets/t1",
                   ScriptedResponse::json(200, R"({"ticket":{"id":"t1"},"messages":[{"id":"m1"},{"id":"m2"}]})"));
    const ApiTicketThread thread = run(api.supportTicket(QStringLiteral("t1")));
    EXPECT_EQ(thread.ticket.id(), "t1");
    EXPECT_EQ(thread.messages.size(), 2);
}

TEST_F(ContentOps, APublicPathMustStayOnTheServicesHost) {
    // A standing answer is set so that a request which did go out would succeed, and the expected
    // exception could then come only from the check on the path.
    server.setDefault("/v1/kb/start", ScriptedResponse::json(200, R"({"title":"Start"})"));
    // Text after "@" would become the host, with the base URL as its user name.
    const QString elsewhere = QStringLiteral("@127.0.0.1:%1/v1/kb/start").arg(server.port());
    EXPECT_THROW(run(api.requestPublic(elsewhere)), ApiException);
    // The address built above names this same server, so a request that slipped through would be
    // recorded here.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(run(api.requestPublic(QStringLiteral("/v1/kb/start"))).value("title").toString(), "Start");
}

}  // namespace
}  // namespace test
