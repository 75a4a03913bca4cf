/*
 * Tests the incident banner from its static functions up to a real click. Wording, colours and
 * targets are checked on hand-built posts without a widget, while the click tests show a banner
 * and catch the address it passes to Launcher through the opener that BannerOpener installs. Where
 * an age is expected, a TestClock is created first and the start time is counted back from it,
 * which makes the minutes exact.
 */
#include "widgets/incident_banner.h"

#include "platform/launcher.h"
#include "site.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "theme/app_colors.h"
#include "widgets/open_article.h"

#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The default severity counts as severe in the colour test unless the state is monitoring or
// resolved. A test that needs a start time or a summary sets it on the returned post.
NewsPost incidentPost(const QString& slug, const QString& state, const QString& severity = QStringLiteral("major")) {
    NewsPost post;
    post.slug = slug;
    post.kind = QStringLiteral("issue");
    post.title = QStringLiteral("Title of ") + slug;
    post.state = state;
    post.severity = severity;
    return post;
}

TEST(IncidentBanner, TheStatusLineSaysWhatIsKnownSinceWhenAndHowManyMore) {
    TestClock clock;
    NewsPost found = incidentPost(QStringLiteral("a"), QStringLiteral("identified"));
    // addSecs takes seconds, so 5 * 60 back from the test clock gives the "5m ago" of the first
    // case.
    found.startedAt = clock.now().addSecs(-5 * 60);
    NewsPost summarised = incidentPost(QStringLiteral("b"), QStringLiteral("investigating"));
    // The padding checks that the summary is trimmed. The trimmed text then replaces the words for
    // the state, which would have been "Looking into it".
    summarised.summary = QStringLiteral("  DB slow  ");
    const NewsPost other = incidentPost(QStringLiteral("c"), QString());
    struct Case {
        const char* name;
        QList<NewsPost> incidents;
        QString line;
    };
    // The first incident supplies the words and the others are only counted: three incidents give
    // "2 more issues", two give the singular "1 more issue". An empty or unknown state falls back
    // to "Looking into it".
    const Case cases[] = {
        {"one, identified, 5 min", {found}, QStringLiteral("Cause found, fix on the way \u00B7 Started 5m ago")},
        {"three, summary, no start", {summarised, other, other}, QStringLiteral("DB slow \u00B7 2 more issues")},
        {"two", {other, other}, QStringLiteral("Looking into it \u00B7 1 more issue")},
        {"monitoring", {incidentPost(QStringLiteral("d"), QStringLiteral("monitoring"))}, QStringLiteral("Fixed, and watching it")},
        {"resolved", {incidentPost(QStringLiteral("e"), QStringLiteral("resolved"))}, QStringLiteral("Resolved")},
        {"unknown state", {incidentPost(QStringLiteral("f"), QStringLiteral("paused"))}, QStringLiteral("Looking into it")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IncidentBanner::statusLine(c.incidents), c.line);
    }
}

TEST(IncidentBanner, AnySevereIncidentMakesItTheErrorColour) {
    const NewsPost minor = incidentPost(QStringLiteral("a"), QStringLiteral("investigating"), QStringLiteral("minor"));
    const NewsPost severe = incidentPost(QStringLiteral("b"), QStringLiteral("identified"));
    const NewsPost watched = incidentPost(QStringLiteral("c"), QStringLiteral("monitoring"));
    const NewsPost resolved = incidentPost(QStringLiteral("d"), QStringLiteral("resolved"), QStringLiteral("critical"));
    struct Case {
        const char* name;
        QList<NewsPost> incidents;
        QColor (*color)();
    };
    // In the first case the severe post stands second, so looking at the first incident alone
    // would fail. The resolved post is critical, yet its state outweighs its severity.
    const Case cases[] = {
        {"only the second severe", {minor, severe}, &AppColors::error},
        {"resolved is never severe", {resolved}, &AppColors::warning},
        {"monitored is never severe", {watched, minor}, &AppColors::warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // token() is compared with the colour function itself, so the check does not depend on the
        // value of the colour in the current palette.
        EXPECT_EQ(IncidentBanner::colorFor(c.incidents).token(), c.color);
    }
}

// The opener captures this, so the destructor has to replace it before the vector goes away;
// otherwise a later open would write into a dead object.
struct BannerOpener {
    std::vector<std::string> opened;
    BannerOpener() {
        Launcher::setOpener([this](const std::string& url, std::string&) {
            opened.push_back(url);
            return true;
        });
    }
    ~BannerOpener() { Launcher::setOpener({}); }
};

TEST(IncidentBanner, OneIncidentLeadsToItsPostAndSeveralToTheNewsPage) {
    const NewsPost first = incidentPost(QStringLiteral("db-slow"), QStringLiteral("identified"));
    EXPECT_EQ(IncidentBanner::target({first}), Site::newsPost(QStringLiteral("db-slow")));

    // Declared before the banner and so destroyed after it, which keeps the opener in place for
    // the banner's whole life.
    BannerOpener addresses;
    IncidentBanner banner({first, incidentPost(QStringLiteral("other"), QStringLiteral("identified"))});
    banner.resize(480, 64);
    banner.show();
    EXPECT_EQ(banner.faceText(), QStringLiteral("Title of db-slow, Cause found, fix on the way \u00B7 1 more issue"));
    QTest::mouseClick(&banner, Qt::LeftButton, {}, banner.rect().center());
    // The address may arrive after mouseClick has returned. The assert also protects front(),
    // which is undefined on an empty vector.
    ASSERT_TRUE(test::waitUntil([&] { return !addresses.opened.empty(); }));
    EXPECT_EQ(addresses.opened.front(), (Site::webBase() + QStringLiteral("/news")).toStdString());
}

// A banner left up keeps its age current.
TEST(IncidentBanner, TheAgeMovesOnWhileTheBannerIsUp) {
    TestClock clock;
    NewsPost found = incidentPost(QStringLiteral("a"), QStringLiteral("identified"));
    found.startedAt = clock.now().addSecs(-5 * 60);
    IncidentBanner banner({found});
    EXPECT_TRUE(banner.faceText().endsWith(QStringLiteral("Started 5m ago")));
    // Nothing is set on the banner in between: 5 minutes at the start plus these 2 must give 7
    // when the text is read again.
    clock.advance(2min);
    EXPECT_TRUE(banner.faceText().endsWith(QStringLiteral("Started 7m ago"))) << banner.faceText().toStdString();
}

// Outside any navigator the incident's post still opens: in the browser.
TEST(IncidentBanner, WithoutANavigatorTheOneIncidentOpensInTheBrowser) {
    BannerOpener addresses;
    // With a reader set that returns a page for whatever it is given, only the lack of a navigator
    // is left to send the post to the browser.
    setArticleReader([](const QString&) { return new QWidget; });   // it knows every address
    // Runs even when the assert below returns early, so the reader does not leak into later tests
    // of this process.
    const auto noReader = qScopeGuard([] { setArticleReader({}); });
    IncidentBanner banner({incidentPost(QStringLiteral("db-slow"), QStringLiteral("identified"))});
    banner.resize(480, 64);
    banner.show();
    QTest::mouseClick(&banner, Qt::LeftButton, {}, banner.rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return !addresses.opened.empty(); }));
    EXPECT_EQ(addresses.opened.front(), Site::newsPost(QStringLiteral("db-slow")).toStdString());
}

}  // namespace
