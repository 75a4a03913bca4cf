#include "stream/stream_ticket_keeper.h"

#include "viewer_screen_probe.h"
#include "viewer_test_fixture.h"

using namespace std::chrono_literals;
using test::waitUntil;

// Answers and frames the viewer cannot read: each ends with a message where the user looks, or
// is passed over quietly, and the viewer still answers.

namespace {

class ViewerUnreadableAnswersTest : public ViewerScreenTest {};

// A stream session without its ticket is a problem shown on the viewer's card; its retry,
// answered properly, streams.
TEST_F(ViewerUnreadableAnswersTest, ASessionWithoutATicketShowsTheProblemCardWhoseRetryStreams) {
    signIn();
    QJsonObject session = fakeSession(QStringLiteral("ss-1"), QStringLiteral("ws://127.0.0.1:1"));
    QJsonObject body = session.value("body").toObject();
    body.remove("ticket");
    session.insert("body", body);
    answerSessions({session});
    open();
    ASSERT_TRUE(waitUntil([&] { return viewer->message().has_value(); })) << log.lines().join('\n').toStdString();
    // The stage's text with the first line of the fault as its cause.
    EXPECT_TRUE(viewer->message()->startsWith(u"Could not reach the gateway (")) << viewer->message()->toStdString();
    EXPECT_FALSE(viewer->loading());
    QWidget* retry = shownButton(QStringLiteral("Try again"));
    ASSERT_NE(retry, nullptr);
    click(retry);
    streaming();
    EXPECT_FALSE(viewer->message());
}

// A ticket re-issue answered with an HTML error page is retried quietly: the stream goes on.
TEST_F(ViewerUnreadableAnswersTest, AReissueAnsweredWithAnHtmlPageLeavesTheStreamAlone) {
    signIn();
    open();
    streaming();
    const QString session = *viewer->sessionId();
    standin().script(QStringLiteral("POST"), QStringLiteral("/v1/sessions/") + session + QStringLiteral("/ticket"),
                     {QJsonObject{{"status", 500}, {"raw", "<html><body>Internal error</body></html>"}, {"content_type", "text/html"}}});
    passTime(StreamTicketKeeper::refreshPeriod);
    ASSERT_TRUE(waitUntil([&] { return count(ticketOf(session)) == 1; })) << log.lines().join('\n').toStdString();
    test::drainEvents();
    EXPECT_EQ(count(sessionsOf(work)), 1);
    EXPECT_FALSE(viewer->message());
    EXPECT_TRUE(viewer->pictureShown());
}

// Gateway frames that are not JSON are passed over; the stream and its input go on.
TEST_F(ViewerUnreadableAnswersTest, GatewayFramesThatAreNotJsonArePassedOver) {
    signIn();
    open();
    streaming();
    for (const char* raw : {"not json at all", "{\"type\":", "[1,2]", "\"text\""}) {
        standin().control("gateway/send", QJsonObject{{"raw", raw}});
    }
    // A frame the viewer reads, sent after them, arrives: the link is still up.
    standin().control("gateway/send", QJsonObject{{"message", QJsonObject{{"type", "viewers"}, {"payload", QJsonObject{{"count", 2}}}}}});
    ASSERT_TRUE(waitUntil([&] { return ViewerScreenProbe(*viewer).gateway()->viewerCount() == 2; })) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(viewer->message());
    EXPECT_TRUE(viewer->pictureShown());
    EXPECT_FALSE(viewer->reconnecting());
}

}  // namespace
