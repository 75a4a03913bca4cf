/*
 * Exercises the link's line protocol from both ends. Raw bytes fed through a pipe must surface as
 * one handoff or as theme, focus and token signals, and handoffs must encode to exact lines and
 * parse back. Waiting coroutines write into optionals owned by the test, so an empty optional
 * means the wait has not finished. Where a test feeds input, it starts listening first and polls
 * the event loop until the outcome arrives.
 */
#include "desktop/viewer_link.h"

#include "link_pipe.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <optional>

namespace {

using test::LinkPipe;

// Both references are used after the suspension, so the link and the optional must outlive the
// task. `into` is written only once the handoff completes.
QCoro::Task<> takeHandoff(ViewerLink& link, std::optional<ViewerHandoff>& into) { into = co_await link.handoff(); }

TEST(ViewerLink, OnlyTheFirstOpenIsTheHandoffAndBadLinesAreIgnored) {
    LinkPipe pipe;
    auto link = pipe.makeLink();
    bool done = false;
    QStringList themes;
    QObject::connect(link.get(), &ViewerLink::themeArrived, [&](const QString& theme) { themes << theme; });
    std::optional<ViewerHandoff> handoff;
    auto waiting = takeHandoff(*link, handoff);
    link->listen([&] { done = true; });
    // Split across writes and line ends of every kind; a CR LF cut between two reads is one end.
    pipe.feed("\n   \nnot json\n[1,2]\n\"text\"\r\n{\"type\":\"theme\",\"theme\":null}\r");
    // The leading LF completes the CR that ended the previous write. The fractional cascade, 2.7,
    // is expected as 2 in the handoff.
    pipe.feed("\n{\"type\":\"open\",\"deviceId\":\"ph-1\",\"baseUrl\":\"http://h\",\"accessToken\":\"t1\",\"theme\":\"light\",\"cascade\":2.7}\r");
    pipe.feed("{\"type\":\"open\",\"deviceId\":\"ph-2\",\"baseUrl\":\"\",\"accessToken\":\"t2\",\"cascade\":1}\n");
    // The second theme message is cut inside its value, so its halves must be joined before
    // parsing.
    pipe.feed("{\"type\":\"theme\",\"theme\":\"dark\"}\n{\"type\":\"theme\",\"theme\":\"li");
    pipe.feed("ght\"}");
    pipe.closeInput();
    ASSERT_TRUE(test::waitUntil([&] { return done && handoff; }));
    // The values are those of ph-1, so the later ph-2 open replaced nothing. The handoff's own
    // "light" is not signalled as a theme, or the list below would hold three entries.
    EXPECT_EQ(*handoff, (ViewerHandoff{"ph-1", "http://h", "t1", QStringLiteral("light"), 2, std::nullopt}));
    // The unended last line still counts; the null theme changed nothing.
    EXPECT_EQ(themes, (QStringList{"dark", "light"}));
}

TEST(ViewerLink, AMemberOfTheWrongKindLeavesTheHandoffUntaken) {
    LinkPipe pipe;
    auto link = pipe.makeLink();
    bool done = false;
    std::optional<ViewerHandoff> handoff;
    auto waiting = takeHandoff(*link, handoff);
    link->listen([&] { done = true; });
    // Here cascade is the string "3", not a number. The well-formed open after it must not take
    // its place, so the handoff stays empty even at the end of input.
    pipe.feed("{\"type\":\"open\",\"deviceId\":\"ph-1\",\"baseUrl\":\"u\",\"accessToken\":\"t\",\"cascade\":\"3\"}\n");
    pipe.feed("{\"type\":\"open\",\"deviceId\":\"ph-1\",\"baseUrl\":\"u\",\"accessToken\":\"t\",\"cascade\":3}\n");
    pipe.closeInput();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    // A completed handoff would resume its waiter on a later turn of the event loop.
    test::drainEvents();
    EXPECT_FALSE(handoff);
}

TEST(ViewerLink, InvalidUtf8IsNotALine) {
    LinkPipe pipe;
    auto link = pipe.makeLink();
    bool done = false;
    int focuses = 0;
    QObject::connect(link.get(), &ViewerLink::focusRequested, [&] { ++focuses; });
    link->listen([&] { done = true; });
    // The byte 0xFF never occurs in valid UTF-8. Were it replaced instead of the line being
    // dropped, both lines would parse and the count would be 2.
    pipe.feed("{\"type\":\"focus\",\"x\":\"\xff\"}\n{\"type\":\"focus\"}\n");
    pipe.closeInput();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(focuses, 1);
}

TEST(ViewerLink, HandoffConvertsBothWays) {
    const ViewerHandoff without{"ph-1", "http://h", "tok", std::nullopt, 1, std::nullopt};
    // Absent optionals are left out rather than written as null, and comparing the text also pins
    // the member order.
    EXPECT_EQ(LinkLine::encode(without.toMembers()),
              "{\"type\":\"open\",\"deviceId\":\"ph-1\",\"baseUrl\":\"http://h\",\"accessToken\":\"tok\",\"cascade\":1}\n");
    const ViewerHandoff with{"ph-1", "http://h", "tok", QStringLiteral("light"), 3, std::nullopt};
    EXPECT_EQ(ViewerHandoff::fromJson(with.toJson()), with);
    // Missing members fall back to empty strings and 0, whereas a present member of the wrong
    // kind, including a null theme, refuses the whole object.
    EXPECT_EQ(ViewerHandoff::fromJson(QJsonObject{}), (ViewerHandoff{"", "", "", std::nullopt, 0, std::nullopt}));
    EXPECT_FALSE(ViewerHandoff::fromJson(QJsonObject{{"deviceId", 7}}));
    EXPECT_FALSE(ViewerHandoff::fromJson(QJsonObject{{"theme", QJsonValue::Null}}));
}

TEST(ViewerLink, ASparesHandoffCarriesTheTitleLast) {
    const ViewerHandoff titled{"ph-1", "http://h", "tok", std::nullopt, 1, QStringLiteral("Work phone")};
    EXPECT_EQ(LinkLine::encode(titled.toMembers()),
              "{\"type\":\"open\",\"deviceId\":\"ph-1\",\"baseUrl\":\"http://h\",\"accessToken\":\"tok\",\"cascade\":1,"
              "\"title\":\"Work phone\"}\n");
    EXPECT_EQ(ViewerHandoff::fromJson(titled.toJson()), titled);
    EXPECT_FALSE(ViewerHandoff::fromJson(QJsonObject{{"title", 7}}));
}

class ViewerLinkToken : public testing::Test {
protected:
    TestClock clock;
    LinkPipe pipe;
    // Declared last so that it is destroyed first, while the pipe and the clock still exist.
    std::unique_ptr<ViewerLink> link = pipe.makeLink();
};

// The outer optional tells whether the request has finished, the inner one whether it brought a
// token.
QCoro::Task<> askToken(ViewerLink& link, std::optional<std::optional<QString>>& into) { into = co_await link.requestToken(); }

TEST_F(ViewerLinkToken, AsksOnlyOnceListeningSoAnImmediateAnswerCounts) {
    std::optional<std::optional<QString>> answer;
    // The answer comes back the moment the request is written.
    std::unique_ptr<ViewerLink> answering;
    answering = std::make_unique<ViewerLink>(
        [](char*, std::size_t) -> std::ptrdiff_t { return 0; },
        [&](const QByteArray& line) {
            EXPECT_EQ(line, "{\"type\":\"need_token\"}\n");
            // This fires inside the write itself, so a request that connected to the signal only
            // after writing would miss it and keep waiting, as the test clock never moves here.
            emit answering->tokenArrived(QStringLiteral("fresh"));
        });
    auto asking = askToken(*answering, answer);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QStringLiteral("fresh"));
}

TEST_F(ViewerLinkToken, AnswersNullOrNothingWithin12sGiveNone) {
    link->listen({});
    std::optional<std::optional<QString>> first;
    auto asking = askToken(*link, first);
    ASSERT_EQ(pipe.sent(), QList<QByteArray>{"{\"type\":\"need_token\"}\n"});
    pipe.feed("{\"type\":\"token\",\"accessToken\":null}\n");
    ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, std::nullopt);

    std::optional<std::optional<QString>> second;
    auto late = askToken(*link, second);
    // The clock stops 1 ms short of the limit, at 11,999 ms of the 12 s, and the last millisecond
    // must finish the request.
    clock.advance(ViewerLink::tokenWait - std::chrono::milliseconds(1));
    EXPECT_FALSE(second);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, std::nullopt);
}

}  // namespace
