#include "api/rozorodive_api.h"
#include "state/app_state.h"
#include "state/content_area.h"
#include "state/sign_in_area.h"
#include "support/run_task.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

class ContentAreaTest : public test::StandinClientTest {
protected:
    int requestsTo(const QString& path) {
        return standin().sentCount(QStringLiteral("GET"), path);

    }
    void answer(const QString& path, const QJsonObject& body, int status = 200) {
        standin().script(QStringLiteral("GET"), path, {QJsonObject{{"status", status}, {"body", body}}});
    }
    static QJsonObject refusal() {
        return {{"error", QJsonObject{{"code", "unavailable"}, {"message", "Down for a moment."}}}};
    }

    TestClock clock;
    // Declared ahead of api and state, so it is destroyed after both.
    test::LoopTurnAtEnd turn;
    RozorOdiveApi api;
    AppState state{api};
    // Bound while the fixture is built, so it has to stay below state, as state has to stay below
    // api: members are initialised in the order they are declared.
    ContentArea& content = state.content();
};

TEST_F(ContentAreaTest, UnforcedIncidentLoadsWithinAMinuteOfTheLastStartAskOnce) {
    test::run(content.loadIncidents());
    clock.advance(30s);
    test::run(content.loadIncidents());
    EXPECT_EQ(requestsTo("/v1/news/live"), 1);
    ASSERT_EQ(content.incidents().size(), 1);
    EXPECT_EQ(content.incidents().front().slug, "ams-start-delays");

    // Forcing skips the wait: this call comes 30 s after the first start and still sends a
    // request.
    test::run(content.loadIncidents(true));
    EXPECT_EQ(requestsTo("/v1/news/live"), 2);
    // A minute after the forced start, not after the first.
    clock.advance(59'999ms);
    // The clock now stands 89,999 ms after the first start but 59,999 ms after the forced one.
    // Counted from the first, this call would already ask again.
    test::run(content.loadIncidents());
    EXPECT_EQ(requestsTo("/v1/news/live"), 2);
    // The wait ends at exactly 60,000 ms, so one more millisecond is enough.
    clock.advance(1ms);
    test::run(content.loadIncidents());
    EXPECT_EQ(requestsTo("/v1/news/live"), 3);
}

TEST_F(ContentAreaTest, AFailedIncidentLoadKeepsTheListAndStillCountsForTheMinute) {
    test::run(content.loadIncidents());
    answer(QStringLiteral("/v1/news/live"), refusal(), 503);
    clock.advance(60s);
    EXPECT_NO_THROW(test::run(content.loadIncidents()));
    EXPECT_EQ(content.incidents().size(), 1);
    // 30 s after the failed start. Had the failure not counted, this load would be the third
    // request.
    clock.advance(30s);
    test::run(content.loadIncidents());
    EXPECT_EQ(requestsTo("/v1/news/live"), 2);
}

TEST_F(ContentAreaTest, ResolvedAndSluglessIncidentsAreDroppedAndOneWithoutStateIsKept) {
    const QJsonArray items{
        QJsonObject{{"slug", "a"}, {"title", "Resolved"}, {"state", "resolved"}},
        QJsonObject{{"slug", ""}, {"title", "No slug"}, {"state", "identified"}},
        QJsonObject{{"title", "Missing slug"}},
        QJsonObject{{"slug", "b"}, {"title", "No state"}},
        QJsonObject{{"slug", "c"}, {"title", "Watched"}, {"state", "monitoring"}, {"summary", "Better now"}},
    };
    // "a" goes for its state and the next two for lack of a slug; "b" and "c" stay in the order
    // the service sent them.
    answer(QStringLiteral("/v1/news/live"), {{"items", items}});
    test::run(content.loadIncidents(true));
    ASSERT_EQ(content.incidents().size(), 2);
    EXPECT_EQ(content.incidents()[0].slug, "b");
    // A missing state reads as an empty string, which is not "resolved", so the incident is kept.
    EXPECT_EQ(content.incidents()[0].state, "");
    EXPECT_EQ(content.incidents()[1].summary, "Better now");
}

TEST_F(ContentAreaTest, AFailedNewsLoadAfterAGoodOneKeepsThePosts) {
    EXPECT_FALSE(content.newsLoaded());
    test::run(content.loadNews());
    EXPECT_TRUE(content.newsLoaded());
    EXPECT_FALSE(content.newsFailed());
    const qsizetype posts = content.news().size();
    ASSERT_GT(posts, 0);
    for (const NewsPost& post : content.news()) EXPECT_FALSE(post.slug.isEmpty());

    answer(QStringLiteral("/v1/news"), refusal(), 503);
    EXPECT_NO_THROW(test::run(content.loadNews()));
    // The two flags are independent: a failure after a good load sets newsFailed and leaves
    // newsLoaded as it was.
    EXPECT_TRUE(content.newsFailed());
    EXPECT_TRUE(content.newsLoaded());
    EXPECT_EQ(content.news().size(), posts);

    test::run(content.loadNews());
    EXPECT_FALSE(content.newsFailed());
}

TEST_F(ContentAreaTest, HelpCategoriesWithoutAnyArticleLeftAreNotListed) {
    // No value means that nothing was loaded yet, which a caller can tell from a loaded list.
    EXPECT_FALSE(content.helpCategories().has_value());
    test::run(content.loadKb());
    ASSERT_TRUE(content.helpCategories().has_value());
    QStringList slugs;
    for (const KbCategory& category : *content.helpCategories()) slugs << category.slug;
    // "drafts" holds only articles without a slug.
    EXPECT_EQ(slugs, (QStringList{"getting-started", "billing"}));
    EXPECT_FALSE(content.helpFailed());

    answer(QStringLiteral("/v1/kb"), refusal(), 503);
    test::run(content.loadKb());
    EXPECT_TRUE(content.helpFailed());
    EXPECT_EQ(content.helpCategories()->size(), 2);
}

// Signed in, the client holds a token, and still none goes along with public content.
TEST_F(ContentAreaTest, ContentIsAskedWithoutAToken) {
    // signIn gives back something that tests false when it succeeds, hence the negation.
    ASSERT_FALSE(test::run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
    ASSERT_TRUE(state.signedIn());
    test::run(content.loadNews());
    test::run(content.loadKb());
    test::run(content.loadIncidents(true));
    EXPECT_FALSE(test::run(content.kbArticle(QStringLiteral("open-and-control"))).isEmpty());
    EXPECT_FALSE(test::run(content.newsPost(QStringLiteral("desktop-1-12"))).isEmpty());
    int asked = 0;
    for (const QJsonValue& entry : standin().requests()) {
        const QString path = entry["path"].toString();
        // "/v1/news/live" begins with "/v1/news" as well, so the incident request is checked too.
        if (!path.startsWith(QStringLiteral("/v1/news")) && !path.startsWith(QStringLiteral("/v1/kb"))) continue;
        ++asked;
        EXPECT_FALSE(entry["headers"].toObject().contains("authorization")) << path.toStdString();
    }
    // Five pieces of content were asked for above. Without this bound the loop would also pass if
    // it had matched no request.
    EXPECT_GE(asked, 5);
    // The account's own calls do carry it, so the check above could see one.
    bool authorised = false;
    for (const QJsonValue& entry : standin().requests()) authorised = authorised || entry["headers"].toObject().contains("authorization");
    EXPECT_TRUE(authorised);
}

}  // namespace
