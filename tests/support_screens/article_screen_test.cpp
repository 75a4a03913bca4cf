#include "support/article_screen.h"

#include "api/api_config.h"
#include "platform/launcher.h"
#include "site.h"
#include "support/accessible.h"
#include "support/log_capture.h"
#include "support/scoped_time_zone.h"
#include "support/scoped_window_fixture.h"
#include "theme/app_palette.h"
#include "util/detach.h"
#include "widgets/app_theme.h"
#include "widgets/article_body.h"
#include "widgets/back_chip.h"
#include "widgets/help_link.h"
#include "widgets/incident_banner.h"
#include "widgets/navigator.h"
#include "widgets/news_thumbnail.h"
#include "widgets/open_article.h"
#include "widgets/screen_header.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const QString web = QStringLiteral("https://www.orvane.example");

// A link counts when it is relative or on the site's own host, with or without www, and its path
// has two segments, the first being kb or news. The host is compared whole, so a longer name that
// merely begins like the site's gives no target.
TEST(ArticleLinks, OnlyTwoSegmentGuideAndNewsPathsOfTheSiteAreArticles) {
    using Target = std::optional<ArticleTarget>;
    struct Case {
        const char* link;
        Target target;
    };
    const Target guide = ArticleTarget{ArticleKind::guide, QStringLiteral("open-and-control")};
    // Empty segments are dropped before counting: "/kb//slug/" leaves kb and slug, which makes
    // two, while "/kb" leaves one and "/kb/open-and-control/more" leaves three, and those two give
    // no target.
    const Case cases[] = {
        {"/kb/open-and-control", guide},
        {"https://www.orvane.example/kb/open-and-control", guide},
        {"https://orvane.example/kb/open-and-control", guide},
        {"kb/open-and-control", guide},
        {"/kb/open-and-control/more", std::nullopt},
        {"/kb", std::nullopt},
        {"/kb//slug/", ArticleTarget{ArticleKind::guide, QStringLiteral("slug")}},
        {"https://orvane.example.evil.test/kb/x", std::nullopt},
        {"https://evil.test/kb/x", std::nullopt},
        {"/news/launch", ArticleTarget{ArticleKind::news, QStringLiteral("launch")}},
        {"/privacy", std::nullopt},
        {"mailto:kb/x", std::nullopt},
        {"file:///kb/x", std::nullopt},
        // An escaped "/" stays inside its slug; escapes within a segment are undone.
        {"/kb/a%2Fb", ArticleTarget{ArticleKind::guide, QStringLiteral("a/b")}},
        {"/kb/a%2Fb/c", std::nullopt},
        {"/news/caf%C3%A9", ArticleTarget{ArticleKind::news, QStringLiteral("caf\u00E9")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(ArticleScreen::fromUrl(QString::fromLatin1(c.link)), c.target);
    }
}

TEST(ArticleLinks, RootRelativePictureAddressesGoToTheWebSite) {
    struct Case {
        const char* html;
        QString expected;
    };
    // A path with a single leading slash gets the site's address in front, inside either kind of
    // quote. An address that starts with two slashes already names its host, so it has to come
    // through unchanged, as does a full https one.
    const Case cases[] = {
        {R"(<img src="/img/a.png">)", QStringLiteral(R"(<img src=")") + web + QStringLiteral(R"(/img/a.png">)")},
        {R"(<img src='/img/a.png'>)", QStringLiteral("<img src='") + web + QStringLiteral("/img/a.png'>")},
        {R"(<img src="//cdn.example/a.png">)", QStringLiteral(R"(<img src="//cdn.example/a.png">)")},
        {R"(<img srcset="/a.png 1x, /b.png 2x">)", QStringLiteral(R"(<img srcset=")") + web + QStringLiteral(R"(/a.png 1x, /b.png 2x">)")},
        {R"(<img SRC="/a.png">)", QStringLiteral(R"(<img SRC="/a.png">)")},
        {R"(<img src="https://x.example/a.png">)", QStringLiteral(R"(<img src="https://x.example/a.png">)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(ArticleScreen::absoluteImages(QString::fromLatin1(c.html)), c.expected);
    }
}

TEST(ArticleLinks, ScreenshotsOfTheOtherPaletteAreTakenOutWithWhatTheyHold) {
    const QString html = QStringLiteral(
        R"(<p>a</p><img class="shot-light big" src="/l.png"><figure class="shot-dark"><img src="/d.png"><figure>x</figure></figure><p>b</p>)");
    // The second argument is true for the dark palette, so the light screenshot goes and the dark
    // one stays with everything inside it.
    EXPECT_EQ(ArticleBody::withoutHidden(html, true),
              QStringLiteral(R"(<p>a</p><figure class="shot-dark"><img src="/d.png"><figure>x</figure></figure><p>b</p>)"));
    // The figure taken out here holds another figure. The cut must run to the outer end tag, since
    // stopping at the inner one would leave a stray end tag in front of the last paragraph.
    EXPECT_EQ(ArticleBody::withoutHidden(html, false), QStringLiteral(R"(<p>a</p><img class="shot-light big" src="/l.png"><p>b</p>)"));
    struct Case {
        const char* name;
        const char* html;
        const char* dark;
    };
    // HTML allows some end tags to be left out, so looking for an element's own end tag isn't
    // enough. An open paragraph ends where the next one begins, an open list item does the same,
    // and other elements end with their parent. The first two rows show that a tab or newline
    // separates class names as well as a space does.
    const Case cases[] = {
        {"tab between classes", "<p>a</p><img class=\"big\tshot-light\" src=\"/l.png\"><p>b</p>", "<p>a</p><p>b</p>"},
        {"newline between classes", "<div class=\"x\n shot-light\">gone</div><p>b</p>", "<p>b</p>"},
        {"unclosed, ends with its parent", "<section><div class=\"shot-light\">gone</section><p>b</p>", "<section></section><p>b</p>"},
        {"unclosed paragraph, ends at the next", "<p class=\"shot-light\">gone<p>b</p><p>c</p>", "<p>b</p><p>c</p>"},
        {"unclosed item inside its list", "<ul><li class=\"shot-light\">gone<li>b</li></ul><p>c</p>", "<ul><li>b</li></ul><p>c</p>"},
        {"unclosed inner element", "<figure class=\"shot-light\"><span>x</figure><p>b</p>", "<p>b</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArticleBody::withoutHidden(QString::fromLatin1(c.html), true), QString::fromLatin1(c.dark));
    }
    EXPECT_TRUE(ArticleScreen::otherTheme({QStringLiteral("shot-dark")}, false));
    EXPECT_FALSE(ArticleScreen::otherTheme({QStringLiteral("shot-dark")}, true));
    // Class names are compared whole: one that merely begins with shot-dark doesn't mark a
    // screenshot.
    EXPECT_FALSE(ArticleScreen::otherTheme({QStringLiteral("shot-darker")}, false));
}

TEST(ArticleContent, TheMetaLineTakesWhatTheAnswerHas) {
    EXPECT_EQ(ArticleScreen::guideFrom({}).meta, QString());
    // Far east of the service, where that evening is already the next day: a guide's date
    // stays as parsed, a post's moves to local time.
    const ScopedTimeZone auckland("Pacific/Auckland");
    // Auckland is 13 hours ahead of UTC in February, so 23:30 on the 14th is 12:30 on the 15th
    // there. The guide keeps the 14th, while the post with the same timestamp shows the 15th.
    EXPECT_EQ(ArticleScreen::guideFrom({{"category", "Billing"}, {"updated_at", "2025-02-14T23:30:00Z"}}).meta,
              QStringLiteral("Billing \u00B7 Updated Feb 14, 2025"));
    EXPECT_EQ(ArticleScreen::newsFrom({{"kind", "release"}, {"published_at", "2025-02-14T23:30:00Z"}}, {}).meta,
              QStringLiteral("Release \u00B7 Feb 15, 2025"));
    // A date that can't be parsed takes the word "Updated" away with it, so the line never shows
    // the label without a date.
    EXPECT_EQ(ArticleScreen::guideFrom({{"updated_at", "not a date"}}).meta, QString());
    // An empty news answer still yields a post. Its slug comes from the second argument, the
    // page's own slug, and its label falls back to "News".
    const ArticleScreen::Article empty = ArticleScreen::newsFrom({}, QStringLiteral("page-slug"));
    EXPECT_EQ(empty.meta, QStringLiteral("News"));
    ASSERT_TRUE(empty.post.has_value());
    EXPECT_EQ(empty.post->slug, QStringLiteral("page-slug"));
    EXPECT_EQ(ArticleScreen::newsFrom({{"kind", "issue"}}, {}).meta, QStringLiteral("Incident"));
}

// The reader on a navigator, as the app opens it, against the stand-in.
class ArticleScreenTest : public test::ScopedWindowTest {
protected:
    // The opener stands in for the system browser: it records each address and reports the value
    // of opens, so a test can also play a failed launch. The home widget is the navigator's first
    // page, which is why one open article makes a depth of 2.
    void SetUp() override {
        ScopedWindowTest::SetUp();
        ArticleScreen::installReader();
        Launcher::setOpener([this](const std::string& url, std::string&) {
            opened.push_back(url);
            return opens;
        });
        home = new QWidget;
        new QVBoxLayout(home);
        navigator = new Navigator(home);
        window.layout()->addWidget(navigator);
        window.resize(900, 700);
        window.show();
    }
    // The opener captures this fixture, so it has to be cleared before the fixture is destroyed.
    // The reader and the palette are set outside the fixture too, and would otherwise carry over
    // into the next test.
    void TearDown() override {
        Toast::dismiss();
        Launcher::setOpener({});
        setArticleReader({});
        applyPalette(AppPalette::darkPalette());
        ScopedWindowTest::TearDown();
    }
    ArticleScreen* open(const QString& link) {
        // The call is detached because it need not finish before the page can be examined. The two
        // waits below follow its progress instead: first the page on top of the navigator, then
        // the end of loading.
        detach(openArticle(home, link), QStringLiteral("test"));
        EXPECT_TRUE(test::waitUntil([&] { return qobject_cast<ArticleScreen*>(navigator->top()) != nullptr; }));
        auto* page = qobject_cast<ArticleScreen*>(navigator->top());
        // Both loaded and failed end this wait, so a test that depends on the outcome checks the
        // phase itself.
        EXPECT_TRUE(test::waitUntil([&] { return page && page->phase() != ArticleScreen::Phase::loading; }));
        return page;
    }
    QWidget* named(const QString& name) const { return test::findNamed(window, name); }

    QWidget* home = nullptr;
    Navigator* navigator = nullptr;
    std::vector<std::string> opened;
    bool opens = true;
};

TEST_F(ArticleScreenTest, AGuideWithoutCategoryAndDateHasNoMetaLine) {
    ArticleScreen* page = open(QStringLiteral("/kb/share-a-phone"));
    ASSERT_EQ(page->phase(), ArticleScreen::Phase::loaded);
    ASSERT_TRUE(test::waitUntil([&] { return named(QStringLiteral("Share a phone")) != nullptr; }));
    ASSERT_NE(page->body(), nullptr);
    EXPECT_TRUE(page->body()->toPlainText().contains(QStringLiteral("Invite someone by e-mail")));
    // The middle dot separates the parts of a meta line, so finding it in no text of the page
    // shows that the line is absent.
    EXPECT_EQ(page->thumbnail(), nullptr);
    // Title, the body and the web site's button: nothing in between.
    for (const auto* text : page->findChildren<StyledText*>()) EXPECT_FALSE(text->text().contains(u'\u00B7'));
    EXPECT_EQ(page->webUrl(), Site::kbArticle(QStringLiteral("share-a-phone")));
}

TEST_F(ArticleScreenTest, ANewsAnswerWithoutItsPostShowsTheBoardAndNoBody) {
    ArticleScreen* page = open(QStringLiteral("/news/old-format"));
    ASSERT_EQ(page->phase(), ArticleScreen::Phase::loaded);
    ASSERT_TRUE(test::waitUntil([&] { return named(QStringLiteral("News")) != nullptr; }));
    // The thumbnail must exist even though it has no picture address: it then shows the board
    // instead of a loaded image.
    ASSERT_NE(page->thumbnail(), nullptr);
    EXPECT_TRUE(page->thumbnail()->imageUrl().isEmpty());
    EXPECT_EQ(page->body(), nullptr);
}

TEST_F(ArticleScreenTest, AnUnknownPageOffersTheWebSite) {
    ArticleScreen* page = open(QStringLiteral("/kb/no-such-guide"));
    ASSERT_EQ(page->phase(), ArticleScreen::Phase::failed);
    ASSERT_TRUE(test::waitUntil([&] { return named(QStringLiteral("Couldn't load this page")) != nullptr; }));
    QWidget* button = named(QStringLiteral("Open on the website"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // The opener may be called some time after the click, so the test waits for the first recorded
    // address before it reads the last one.
    ASSERT_TRUE(test::waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.back(), (web + QStringLiteral("/kb/no-such-guide")).toStdString());
}

TEST_F(ArticleScreenTest, ScreenshotsFollowThePaletteWhileThePageIsOpen) {
    // The light palette is set before opening, to check the first rendering. The later switch to
    // dark then has to change the body of the page that is already open.
    applyPalette(AppPalette::lightPalette());
    ArticleScreen* page = open(QStringLiteral("/kb/open-and-control"));
    ASSERT_NE(page->body(), nullptr);
    EXPECT_TRUE(page->body()->renderedHtml().contains(QStringLiteral("open-and-control-light.png")));
    EXPECT_FALSE(page->body()->renderedHtml().contains(QStringLiteral("open-and-control-dark.png")));
    applyPalette(AppPalette::darkPalette());
    EXPECT_TRUE(page->body()->renderedHtml().contains(QStringLiteral("open-and-control-dark.png")));
    EXPECT_FALSE(page->body()->renderedHtml().contains(QStringLiteral("open-and-control-light.png")));
}

TEST_F(ArticleScreenTest, PicturesOfTheWebSiteLoadIntoTheBody) {
    Site::overrideForTests({.serviceBaseUrl = {}, .realtimeUrl = Site::realtimeUrl(), .webBase = standin().url().toString()});
    ArticleScreen* page = open(QStringLiteral("/kb/open-and-control"));
    ASSERT_NE(page->body(), nullptr);
    // The width attribute appears in the rendered HTML once the picture is in place, which makes
    // it the sign of a finished load.
    ASSERT_TRUE(test::waitUntil([&] { return page->body()->renderedHtml().contains(QStringLiteral("width=\"640\"")); }));
    EXPECT_EQ(page->body()->picturesShown(), 1);

    // Opened again, the picture is in memory already and arrives while the body is laid out.
    navigator->pop();
    ArticleScreen* again = open(QStringLiteral("/kb/open-and-control"));
    ASSERT_NE(again->body(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return again->body()->renderedHtml().contains(QStringLiteral("width=\"640\"")); }));
}

// However the article writes a picture's address, it loads or fails as the one address.
TEST_F(ArticleScreenTest, PictureAddressesMatchWhateverTheirCaseOrEscaping) {
    // The scheme is put in capitals and one letter of the file name is escaped: %6F is "o", so the
    // address means one.png. Both spellings name the same picture as the plain form.
    const QString here = standin().url().toString().replace(QStringLiteral("http://"), QStringLiteral("HTTP://"));
    const QString html = QStringLiteral(R"(<p>a</p><img src="%1/img/guides/%6Fne.png"><p>b</p><img src="%1/img/guides/missing.jpg"><p>c</p>)").arg(here);
    // QUrl must really write this address differently from the article. If the two texts were
    // equal, the test would pass without any matching between spellings.
    ASSERT_NE(QUrl(here + QStringLiteral("/img/guides/%6Fne.png")).toString(), here + QStringLiteral("/img/guides/%6Fne.png"));
    auto* body = new ArticleBody(html, {});
    home->layout()->addWidget(body);
    ASSERT_TRUE(test::waitUntil([&] { return body->renderedHtml().contains(QStringLiteral("width=\"640\"")); }));
    EXPECT_EQ(body->picturesShown(), 1);
    // The one that failed is taken out.
    ASSERT_TRUE(test::waitUntil([&] { return !body->renderedHtml().contains(QStringLiteral("missing.jpg")); }));
    // The paragraph behind the failed picture has to survive, which shows that only the picture
    // was cut out.
    EXPECT_TRUE(body->renderedHtml().contains(QStringLiteral("<p>c</p>")));
}

// Only web pictures load: nothing else the article names is read, from disk or elsewhere.
TEST_F(ArticleScreenTest, AStyleSheetOrPictureOnDiskIsNeverRead) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile sheet(folder.filePath(QStringLiteral("red.css")));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    // Red and 60 pixels are easy to tell from the body's own style, so either of them turning up
    // in the text means the sheet was read.
    sheet.write("p { color: #ff0000; font-size: 60px; }");
    sheet.close();
    QImage local(40, 40, QImage::Format_RGB32);
    local.fill(Qt::red);
    ASSERT_TRUE(local.save(folder.filePath(QStringLiteral("local.png"))));
    const QString root = QUrl::fromLocalFile(folder.path()).toString();
    // Linked, and imported from the article's own style element.
    const QString html = QStringLiteral(R"(<link rel="stylesheet" href="%1/red.css"><style>@import url("%1/red.css");</style>)"
                                        R"(<p>Plain words</p><img src="%1/local.png"><img src="data:image/png;base64,AAAA">)")
                             .arg(root);
    auto* body = new ArticleBody(html, {});
    home->layout()->addWidget(body);
    // There is no event to wait for when nothing is to be loaded, so several rounds of event
    // handling give an unwanted load the chance to show itself.
    for (int i = 0; i < 5; ++i) test::drainEvents();
    // The format is read from the laid-out words and not from the HTML, because a style sheet
    // shows its effect only there.
    const QTextCursor words = body->document()->find(QStringLiteral("Plain words"));
    ASSERT_FALSE(words.isNull());
    EXPECT_NE(words.charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_NE(words.charFormat().font().pixelSize(), 60);
    // Pictures that may not load are removed from the rendered HTML altogether, the one on disk as
    // well as the one with inline data.
    EXPECT_FALSE(body->renderedHtml().contains(QStringLiteral("local.png")));
    EXPECT_FALSE(body->renderedHtml().contains(QStringLiteral("data:")));
    EXPECT_EQ(body->picturesShown(), 0);
}

// A click on a real link of the body hands it on exactly as the article wrote it.
TEST_F(ArticleScreenTest, AClickOnALinkInTheBodyPassesItAsWritten) {
    QStringList links;
    auto* body = new ArticleBody(QStringLiteral(R"(<p>First read <a href="kb/open-and-control">how to control your phone</a> here.</p>)"),
                                 [&links](const QString& url) { links << url; });
    home->layout()->addWidget(body);
    // The click position is computed from the laid-out text, so the body has to be visible and to
    // have its real height first.
    ASSERT_TRUE(test::waitUntil([&] { return body->isVisible() && body->height() > 1; }));
    QTextCursor anchor = body->document()->find(QStringLiteral("control your"));
    ASSERT_FALSE(anchor.isNull());
    // Setting the position drops the selection and puts the cursor two characters into the found
    // words, well inside the link. The click then lands 2 pixels to the right of it, on a letter
    // and not on a boundary.
    anchor.setPosition(anchor.selectionStart() + 2);
    const QPoint at = body->cursorRect(anchor).center() + QPoint(2, 0);
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(test::waitUntil([&] { return !links.isEmpty(); }));
    // The address must stay relative, because turning it into a page or a full address is the job
    // of whoever receives it.
    EXPECT_EQ(links, QStringList{QStringLiteral("kb/open-and-control")});
}

// The banner of a live incident opens that incident in the reader.
TEST_F(ArticleScreenTest, TheIncidentBannerOpensItsIncidentInTheReader) {
    NewsPost incident;
    incident.slug = QStringLiteral("ams-start-delays");
    incident.kind = QStringLiteral("issue");
    incident.title = QStringLiteral("Phones in Amsterdam start slowly");
    incident.state = QStringLiteral("identified");
    auto* banner = new IncidentBanner({incident});
    home->layout()->addWidget(banner);
    ASSERT_TRUE(test::waitUntil([&] { return banner->isVisible() && banner->height() > 10; }));
    QTest::mouseClick(banner, Qt::LeftButton, {}, banner->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<ArticleScreen*>(navigator->top()) != nullptr; }));
    auto* page = qobject_cast<ArticleScreen*>(navigator->top());
    ASSERT_TRUE(test::waitUntil([&] { return page->phase() != ArticleScreen::Phase::loading; }));
    EXPECT_EQ(page->phase(), ArticleScreen::Phase::loaded);
    EXPECT_EQ(page->slug(), incident.slug);
    ASSERT_NE(page->body(), nullptr);
    EXPECT_TRUE(page->body()->toPlainText().contains(QStringLiteral("Starting a phone in Amsterdam")));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ArticleScreenTest, ANewsLinkInAGuideStacksAReaderAndBackReturns) {
    ArticleScreen* guide = open(QStringLiteral("/kb/open-and-control"));
    ASSERT_NE(guide->body(), nullptr);
    // The signal is emitted directly, which leaves the mouse and the text layout out of this test.
    // The depth of 3 is made up of home, the guide and the post.
    emit guide->body()->anchorClicked(QUrl(QStringLiteral("/news/desktop-1-12")));
    ASSERT_TRUE(test::waitUntil([&] { return navigator->depth() == 3; }));
    auto* post = qobject_cast<ArticleScreen*>(navigator->top());
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->kind(), ArticleKind::news);
    EXPECT_EQ(post->slug(), QStringLiteral("desktop-1-12"));
    ASSERT_TRUE(test::waitUntil([&] { return post->phase() == ArticleScreen::Phase::loaded; }));
    BackChip* back = post->findChild<ScreenHeader*>()->backChip();
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return navigator->depth() == 2; }));
    // The pointer itself is compared: going back must show the same page object as before, not a
    // newly opened one.
    EXPECT_EQ(navigator->top(), guide);
    EXPECT_TRUE(opened.empty());
}

TEST_F(ArticleScreenTest, LinksLeaveTheAppOnlyForTheWebAndMail) {
    test::LogCapture log;
    ArticleScreen* guide = open(QStringLiteral("/kb/open-and-control"));
    ASSERT_NE(guide->body(), nullptr);
    struct Case {
        const char* link;
        std::optional<std::string> opened;
    };
    const Case cases[] = {
        {"mailto:support@orvane.example", "mailto:support@orvane.example"},
        {"https://developer.android.example/guide", "https://developer.android.example/guide"},
        {"/privacy", "https://www.orvane.example/privacy"},
        {"file:///C:/Windows/System32/calc.exe", std::nullopt},
        {"ms-settings:privacy", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
    };
    // Each row runs on the same open guide. The record is cleared first, so the single address
    // expected below can only come from this row's link.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        opened.clear();
        emit guide->body()->anchorClicked(QUrl(QString::fromLatin1(c.link)));
        // A refused link gives no sign to wait for, so a fixed number of rounds serves the
        // accepted and the refused rows alike.
        for (int i = 0; i < 5; ++i) test::drainEvents();
        if (c.opened) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened.front(), *c.opened);
        } else {
            EXPECT_TRUE(opened.empty());
        }
        // A depth still at 2 shows that the link stacked no reader, which matters for "/privacy":
        // it is on the site but is no article.
        EXPECT_EQ(navigator->depth(), 2);
    }
}

TEST_F(ArticleScreenTest, HelpLinksOpenGuidesInTheReaderAndOtherPagesInTheBrowser) {
    auto* link = new HelpLink(QStringLiteral("How sharing works"), web + QStringLiteral("/kb/share-a-phone"));
    home->layout()->addWidget(link);
    // The link is found by its full accessible name, which adds to the visible label where the
    // link leads.
    ASSERT_TRUE(test::waitUntil([&] { return named(QStringLiteral("How sharing works. Opens the help centre")) != nullptr; }));
    QWidget* target = named(QStringLiteral("How sharing works. Opens the help centre"));
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return navigator->depth() == 2; }));
    EXPECT_EQ(qobject_cast<ArticleScreen*>(navigator->top())->slug(), QStringLiteral("share-a-phone"));
    EXPECT_TRUE(opened.empty());
    navigator->pop();

    test::LogCapture log;
    // From here on the opener still records the address but reports failure, so one entry in
    // opened together with a toast means that the launch was tried and refused.
    opens = false;
    // run() is used here in place of detach(), so the call has finished, toast included, before
    // the checks begin.
    test::run(openArticle(home, QStringLiteral("/privacy")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), (web + QStringLiteral("/privacy")).toStdString());
    auto* card = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_NE(card, nullptr);
    // The toast's message is the full address, not the relative link that was passed in, so the
    // user can still reach the page by hand.
    EXPECT_EQ(card->message(), web + QStringLiteral("/privacy"));
}

}  // namespace
