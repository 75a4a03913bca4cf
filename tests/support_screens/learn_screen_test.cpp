#include "support/learn_screen.h"

#include "state/content_area.h"
#include "support/accessible.h"
#include "support/scoped_time_zone.h"
#include "support/scoped_window_fixture.h"
#include "widgets/app_dropdown.h"
#include "widgets/search_field.h"
#include "widgets/settings_row.h"
#include "widgets/view_all_row.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Numbers slugs and titles from 1: category "start" with 3 articles holds start1 to start3, titled
// "Guide 1 of start" and so on. The category's own title appears in no article, so a query for it
// can only hit the category.
KbCategory category(const QString& slug, const QString& title, int articles) {
    KbCategory c{slug, title, QString(), {}};
    for (int i = 1; i <= articles; ++i)
        c.articles.append({slug + QString::number(i), QStringLiteral("Guide %1 of %2").arg(i).arg(slug), QString()});
    return c;
}

TEST(LearnLists, AQueryMatchesArticleTextsNeverACategoryTitle) {
    KbCategory billing = category(QStringLiteral("billing"), QStringLiteral("Billing"), 2);
    // Only the second article gets a summary, in capitals, so the query "paying" shows both that
    // summaries are searched and that case is ignored.
    billing.articles[1].summary = QStringLiteral("How PAYING works");
    const QList<KbCategory> all{billing, category(QStringLiteral("start"), QStringLiteral("Getting started"), 3)};
    struct Case {
        const char* name;
        std::optional<QString> topic;
        QString query;
        QStringList slugs;
    };
    // No topic means every category; a topic narrows to the category with that slug. "GUIDE 2"
    // fits billing2 as well as start2, so the combined case passes only if topic and query both
    // apply. An unknown topic gives an empty list instead of all guides.
    const Case cases[] = {
        {"summary only", std::nullopt, QStringLiteral("paying"), {QStringLiteral("billing2")}},
        {"category title", std::nullopt, QStringLiteral("Getting started"), {}},
        {"topic", QStringLiteral("start"), QString(), {QStringLiteral("start1"), QStringLiteral("start2"), QStringLiteral("start3")}},
        {"topic and query", QStringLiteral("start"), QStringLiteral("GUIDE 2"), {QStringLiteral("start2")}},
        {"topic gone", QStringLiteral("gone"), QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList slugs;
        for (const KbCategory& kept : LearnScreen::matchingGuides(all, c.topic, c.query))
            for (const KbArticle& article : kept.articles) slugs << article.slug;
        EXPECT_EQ(slugs, c.slugs);
    }
    EXPECT_EQ(LearnScreen::matchingBuiltIn(QStringLiteral("APK")).size(), 1);   // its subtitle
    EXPECT_EQ(LearnScreen::matchingBuiltIn(QString()).size(), 7);
}

TEST(LearnLists, NewsIsNewestFirstWithUndatedPostsLastInTheirOrder) {
    const auto at = [](int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC); };
    QList<NewsPost> posts;
    // The dates are shuffled and the undated posts stand apart, so the expected order needs a sort
    // by date that also keeps u1 ahead of u2.
    for (const auto& [slug, kind, time] : std::initializer_list<std::tuple<const char*, const char*, std::optional<QDateTime>>>{
             {"u1", "notice", std::nullopt}, {"old", "release", at(2024, 2, 20)}, {"u2", "event", std::nullopt},
             {"new", "feature", at(2025, 2, 20)}, {"mid", "issue", at(2024, 9, 1)}}) {
        NewsPost post;
        post.slug = QString::fromLatin1(slug);
        post.kind = QString::fromLatin1(kind);
        post.title = QStringLiteral("Post ") + post.slug;
        post.publishedAt = time;
        posts.append(post);
    }
    const auto slugs = [](const QList<NewsPost>& list) {
        QStringList out;
        for (const NewsPost& post : list) out << post.slug;
        return out;
    };
    EXPECT_EQ(slugs(LearnScreen::matchingNews(posts, std::nullopt, QString())),
              (QStringList{"new", "mid", "old", "u1", "u2"}));
    EXPECT_EQ(slugs(LearnScreen::matchingNews(posts, QStringLiteral("issue"), QString())), QStringList{"mid"});
    EXPECT_EQ(slugs(LearnScreen::matchingNews(posts, std::nullopt, QStringLiteral("POST U"))), (QStringList{"u1", "u2"}));
    // A kind without a tag of its own falls back to the general word.
    EXPECT_EQ(LearnScreen::tagText(QStringLiteral("event")), QStringLiteral("News"));

    // Fixes the local time zone, so the expected day does not depend on the machine that runs the
    // test.
    const ScopedTimeZone utc("UTC");
    EXPECT_EQ(LearnScreen::dateText(at(2024, 2, 20)), QStringLiteral("Feb 20"));
    // The same day in two years gives the same text: the year is left out.
    EXPECT_EQ(LearnScreen::dateText(at(2025, 2, 20)), LearnScreen::dateText(at(2024, 2, 20)));
}

class LearnScreenTest : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        ScopedWindowTest::SetUp();
        window.resize(900, 1400);
    }
    // Kept out of SetUp so that a test can script the service first. Adding the page to the layout
    // makes the window its parent, and the window then deletes it.
    void showPage() {
        page = new LearnScreen;
        window.layout()->addWidget(page);
        window.show();
    }
    QWidget* named(const QString& name) const { return test::findNamed(window, name); }
    bool waitFor(const QString& name) {
        return test::waitUntil([&] { return named(name) != nullptr; });
    }
    // A failed assertion here returns from this helper only; the calling test goes on and fails at
    // its next check.
    void tap(QWidget* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        test::drainEvents();
    }
    // Keys are added to what the field already holds; nothing is cleared first.
    void type(const QString& text) {
        QLineEdit* editor = page->findChild<SearchField*>()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, text);
        test::drainEvents();
    }
    void answerKb(const QJsonArray& categories) {
        standin().script(QStringLiteral("GET"), QStringLiteral("/v1/kb"),
                         {QJsonObject{{"status", 200}, {"body", QJsonObject{{"categories", categories}}}}});
    }
    // Article titles carry the category title and a number, for example "Five guide 5", so a test
    // can tell from a title on screen which category and position it sees.
    static QJsonObject categoryJson(const QString& slug, const QString& title, int articles) {
        QJsonArray list;
        for (int i = 1; i <= articles; ++i)
            list.append(QJsonObject{{"slug", slug + QString::number(i)}, {"title", title + QStringLiteral(" guide ") + QString::number(i)}});
        return {{"slug", slug}, {"title", title}, {"icon", "book"}, {"articles", list}};
    }
    static QJsonObject refusal() {
        return {{"status", 503}, {"body", QJsonObject{{"error", QJsonObject{{"code", "unavailable"}, {"message", "Down."}}}}}};
    }

    LearnScreen* page = nullptr;
};

// The shell keeps the page alive between visits: each visit asks again.
TEST_F(LearnScreenTest, EveryShowAsksForTheIndexAgainAndForTheNewsWhileItsTabIsOpen) {
    const auto asked = [&](const QString& path) { return standin().sentCount(QStringLiteral("GET"), path); };

    const QString kb = QStringLiteral("/v1/kb");
    const QString news = QStringLiteral("/v1/news");
    showPage();
    ASSERT_TRUE(waitFor(QStringLiteral("View all 5")));
    // The later checks compare with this count, so they measure what one hide and show adds,
    // however many requests the first visit made.
    const int firstKb = asked(kb);
    EXPECT_EQ(asked(news), 0);
    page->hide();
    page->show();
    ASSERT_TRUE(test::waitUntil([&] { return asked(kb) == firstKb + 1; }));
    EXPECT_EQ(asked(news), 0);

    page->setTab(LearnScreen::news);
    ASSERT_TRUE(waitFor(QStringLiteral("Orvane Cloud for Windows 1.12")));
    const int newsBefore = asked(news);
    const int kbBefore = asked(kb);
    page->hide();
    page->show();
    // With the news tab open, one visit asks for both lists, once each; on the guides tab above,
    // the news count stayed at 0.
    ASSERT_TRUE(test::waitUntil([&] { return asked(news) == newsBefore + 1 && asked(kb) == kbBefore + 1; }));
}

TEST_F(LearnScreenTest, ACategoryOfFiveShowsFourAndViewAllWhileOneOfFourShowsAll) {
    answerKb({categoryJson(QStringLiteral("four"), QStringLiteral("Four"), 4), categoryJson(QStringLiteral("five"), QStringLiteral("Five"), 5)});
    showPage();
    ASSERT_TRUE(waitFor(QStringLiteral("Four guide 4")));
    // Four is the most a category shows in the overview. The fifth article of "Five" is held back
    // behind a "View all 5" row, while "Four" fits and gets no such row.
    EXPECT_NE(named(QStringLiteral("Five guide 4")), nullptr);
    EXPECT_EQ(named(QStringLiteral("Five guide 5")), nullptr);
    const auto viewAll = page->findChildren<ViewAllRow*>();
    ASSERT_EQ(viewAll.size(), 1);
    EXPECT_EQ(viewAll.front()->text(), QStringLiteral("View all 5"));

    // "View all" narrows to the category, which then shows every article.
    tap(viewAll.front());
    ASSERT_TRUE(waitFor(QStringLiteral("Five guide 5")));
    EXPECT_EQ(page->topic(), QStringLiteral("five"));
    EXPECT_EQ(named(QStringLiteral("Four guide 1")), nullptr);
}

TEST_F(LearnScreenTest, ATopicOutlivesATripToNewsButTheQueryDoesNot) {
    showPage();
    ASSERT_TRUE(waitFor(QStringLiteral("View all 5")));
    tap(named(QStringLiteral("View all 5")));
    type(QStringLiteral("root"));
    EXPECT_EQ(page->query(), QStringLiteral("root"));
    ASSERT_TRUE(waitFor(QStringLiteral("Root access")));
    // The query works within the topic chosen by "View all 5": this guide belongs to the topic but
    // does not contain "root". It comes back below once the query is gone.
    EXPECT_EQ(named(QStringLiteral("Choose a region")), nullptr);

    tap(named(QStringLiteral("News")));
    EXPECT_EQ(page->tab(), LearnScreen::news);
    EXPECT_TRUE(page->query().isEmpty());
    ASSERT_TRUE(waitFor(QStringLiteral("Orvane Cloud for Windows 1.12")));
    // The text in the field is checked apart from the page's query, as clearing only one of them
    // would leave the two at odds.
    EXPECT_EQ(page->findChild<SearchField*>()->editor()->text(), QString());

    tap(named(QStringLiteral("Tutorials")));
    EXPECT_EQ(page->topic(), QStringLiteral("getting-started"));
    EXPECT_TRUE(page->query().isEmpty());
    ASSERT_TRUE(waitFor(QStringLiteral("Choose a region")));
    EXPECT_EQ(page->findChild<AppDropdown*>()->shownText(), QStringLiteral("Getting started"));
}

TEST_F(LearnScreenTest, ATopicThatIsGoneAfterAReloadMatchesNothing) {
    showPage();
    ASSERT_TRUE(waitFor(QStringLiteral("View all 5")));
    tap(named(QStringLiteral("View all 5")));
    // Scripted after the first load, so it answers the reload below. The new index lacks the
    // chosen topic, and the page reports no match instead of quietly showing other guides.
    answerKb({categoryJson(QStringLiteral("other"), QStringLiteral("Other"), 2)});
    test::run(state.content().loadKb());
    ASSERT_TRUE(waitFor(QStringLiteral("No guides match that.")));
}

TEST_F(LearnScreenTest, WithoutTheIndexTheBuiltInGuidesShow) {
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/kb"), {refusal()});
    showPage();
    ASSERT_TRUE(waitFor(QStringLiteral("All guides")));
    for (const LearnScreen::BuiltInGuide& guide : LearnScreen::builtInGuides())
        EXPECT_NE(named(guide.title), nullptr) << guide.title.toStdString();
    type(QStringLiteral("time runs out"));   // a subtitle, never shown
    // The query fits only a built-in guide's subtitle. Waiting for an unrelated guide to vanish
    // shows that the filter has run before the matching one is looked for.
    ASSERT_TRUE(test::waitUntil([&] { return named(QStringLiteral("Root access")) == nullptr; }));
    EXPECT_NE(named(QStringLiteral("Renewals and expiry")), nullptr);
    EXPECT_NE(named(QStringLiteral("All guides")), nullptr);
}

TEST_F(LearnScreenTest, NewsThatNeverLoadedOffersTheWebSite) {
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/news"), {refusal()});
    showPage();
    // The tutorials tab opens first, so the refused request for news is made only once the News
    // tab is tapped.
    ASSERT_TRUE(waitFor(QStringLiteral("News")));
    tap(named(QStringLiteral("News")));
    ASSERT_TRUE(waitFor(QStringLiteral("Couldn't load the news")));
    EXPECT_NE(named(QStringLiteral("The same posts are on our website.")), nullptr);
    EXPECT_NE(named(QStringLiteral("Open news on the website")), nullptr);
}

TEST_F(LearnScreenTest, TheNewsTabListsEveryKindAndOffersTheFourKnownOnes) {
    showPage();
    page->setTab(LearnScreen::news);
    ASSERT_TRUE(waitFor(QStringLiteral("Slow streams in Frankfurt")));
    EXPECT_NE(named(QStringLiteral("Join our first community call")), nullptr);   // any other kind too
    auto* filter = page->findChild<AppDropdown*>();
    ASSERT_NE(filter, nullptr);
    // The options hold the four kinds alone, while the menu below has two more entries in front of
    // them: "Kind" and "All news". A post of another kind is listed but gets no filter of its own.
    EXPECT_EQ(filter->options(), (QList<QVariant>{"release", "feature", "issue", "notice"}));
    QStringList labels;
    for (const AppMenuEntry& entry : filter->menuEntries()) labels << entry.label;
    EXPECT_EQ(labels, (QStringList{"Kind", "All news", "Releases", "Features", "Incidents", "Notices"}));
}

}  // namespace
