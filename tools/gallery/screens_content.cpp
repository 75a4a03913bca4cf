// The service's public content: the Learn page (guides, news, loading and failed), the article
// reader (a guide with its screenshots, a news post, a page that failed) and the incident
// banner over the phones.
#include "gallery_renderer.h"
#include "gallery_screen.h"
#include "gallery_standin.h"

#include "api/api_config.h"
#include "phones/devices_banners.h"
#include "phones/devices_screen.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "site.h"
#include "support/article_screen.h"
#include "support/learn_screen.h"
#include "widgets/article_body.h"
#include "widgets/incident_banner.h"
#include "widgets/news_thumbnail.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>


namespace {

constexpr int heldMs = 600'000;   // the stand-in's clock stands still: held until the picture is taken

const QJsonObject unavailable{{"status", 503}, {"body", QJsonObject{{"error", QJsonObject{{"code", "unavailable"}, {"message", "Down for a moment."}}}}}};
const QJsonObject held{{"status", 200}, {"body", QJsonObject{{"categories", QJsonArray()}}}, {"delay_ms", heldMs}};

// Root-relative pictures of the guides come from the stand-in, as from the web site.
void picturesFromStandin() {
    ArticleScreen::installReader();
    Site::overrideForTests({.serviceBaseUrl = {}, .realtimeUrl = Site::realtimeUrl(), .webBase = ApiConfig::baseUrl()});
}

bool named(const QWidget* screen, const QString& name) { return gallery::findNamed(screen, name) != nullptr; }

GalleryScreen learn(const QString& name, int tab, std::function<void()> before, std::function<bool(const QWidget*)> ready) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = false,
            .build = [before](GalleryContext&) -> QWidget* {
                picturesFromStandin();
                if (before) before();
                return new LearnScreen;
            },
            .shown = [tab](QWidget* screen, GalleryContext&) {
                if (auto* page = qobject_cast<LearnScreen*>(screen)) page->setTab(tab);
            },
            .ready = std::move(ready)};
}

const ArticleScreen* readerIn(const QWidget* screen) { return qobject_cast<const ArticleScreen*>(screen); }

GalleryScreen reader(const QString& name, ArticleKind kind, const QString& slug, std::function<bool(const ArticleScreen*)> ready) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = false,
            .build = [kind, slug](GalleryContext&) -> QWidget* {
                picturesFromStandin();
                return new ArticleScreen(kind, slug);
            },
            .shown = {},
            .ready = [ready](const QWidget* screen) { return readerIn(screen) && ready(readerIn(screen)); }};
}

const bool contentScreensAdded = gallery::add({
    learn(QStringLiteral("learn"), LearnScreen::tutorials, {},
          [](const QWidget* s) { return named(s, QStringLiteral("Getting started")) || named(s, QStringLiteral("GETTING STARTED")); }),
    learn(QStringLiteral("learn-news"), LearnScreen::news, {}, [](const QWidget* s) {
        const auto thumbnails = s->findChildren<NewsThumbnail*>();
        if (thumbnails.isEmpty()) return false;
        for (const NewsThumbnail* thumbnail : thumbnails)
            if (!thumbnail->imageUrl().isEmpty() && thumbnail->imageOpacity() < 1) return false;
        return true;
    }),
    learn(QStringLiteral("learn-loading"), LearnScreen::tutorials, [] { gallery::script(QStringLiteral("GET"), QStringLiteral("/v1/kb"), {held}); },
          [](const QWidget* s) { return named(s, QStringLiteral("Loading")); }),
    learn(QStringLiteral("learn-failed"), LearnScreen::tutorials, [] { gallery::script(QStringLiteral("GET"), QStringLiteral("/v1/kb"), {unavailable}); },
          [](const QWidget* s) { return named(s, QStringLiteral("All guides")); }),
    learn(QStringLiteral("learn-news-failed"), LearnScreen::news, [] { gallery::script(QStringLiteral("GET"), QStringLiteral("/v1/news"), {unavailable}); },
          [](const QWidget* s) { return named(s, QStringLiteral("Couldn't load the news")); }),
    reader(QStringLiteral("reader-guide"), ArticleKind::guide, QStringLiteral("open-and-control"),
           [](const ArticleScreen* page) { return page->phase() == ArticleScreen::Phase::loaded && page->body() && page->body()->picturesShown() > 0; }),
    reader(QStringLiteral("reader-news"), ArticleKind::news, QStringLiteral("desktop-1-12"), [](const ArticleScreen* page) {
        return page->phase() == ArticleScreen::Phase::loaded && page->thumbnail() && page->thumbnail()->imageOpacity() >= 1;
    }),
    reader(QStringLiteral("reader-failed"), ArticleKind::guide, QStringLiteral("no-such-guide"),
           [](const ArticleScreen* page) { return page->phase() == ArticleScreen::Phase::failed; }),
    {.name = QStringLiteral("incident-banner"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
     .shown = {},
     .ready = [](const QWidget* s) {
         const auto banners = s->findChildren<IncidentBanner*>();
         return !banners.isEmpty() && banners.front()->isVisible();
     }},
});

}  // namespace
