/*
 * Shows one guide or news post as a page of the app, loading it when first shown and then
 * replacing the spinner with the article or with a note that points to the web site. fetch()
 * reduces both JSON shapes to one Article, so showLoaded() treats them alike except for a post's
 * thumbnail. fromUrl() decides which links are articles, both for the reader that installReader()
 * registers and for tap(), so a link inside an article can open another of these pages. Both
 * outcomes call clearContent() first; the header lies outside content_ and stays.
 */
#include "support/article_screen.h"

#include "platform/launcher.h"
#include "records/api_news_item.h"
#include "site.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/content_area.h"
#include "widgets/article_body.h"
#include "theme/app_colors.h"
#include "theme/content_column.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "util/iso_time.h"
#include "widgets/app_text_button.h"
#include "widgets/news_thumbnail.h"
#include "widgets/navigator.h"
#include "widgets/open_article.h"
#include "widgets/page_opening.h"
#include "widgets/primary_button.h"
#include "widgets/screen_header.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QDebug>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QMargins readerMargins{20, 8, 20, 32};
constexpr int readerMaxWidth = 720;
constexpr qreal readerSpinnerSize = 28;
constexpr int readerTitleGap = 14;
constexpr int metaGap = 6;
constexpr int bodyGap = 18;
constexpr int failureTop = 48;
constexpr int loadedTop = 16;   // the page's first element keeps clear of the back control

const QString separator = QStringLiteral(" \u00B7 ");

StyledText* line(const QString& text, StyledText::Style style) {
    auto* label = new StyledText(text, std::move(style), true);
    label->setAccessibleName(text);
    return label;
}

}  // namespace

ArticleScreen::ArticleScreen(ArticleKind kind, const QString& slug, QWidget* parent)
    : QWidget(parent), kind_(kind), slug_(slug) {
    // Stands in until showLoaded() knows the title.
    setAccessibleName(kind == ArticleKind::guide ? QStringLiteral("Guide") : QStringLiteral("News post"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new ScreenHeader({.title = QString(),
                                     .subtitle = QString(),
                                     .onBack = life_.guard([this] {
                                         // The navigator is looked up when back is pressed;
                                         // without one the press does nothing.
                                         if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
                                     }),
                                     .trailing = nullptr,
                                     .titleStyle = std::nullopt});
    // The header scrolls with the page: one list, top to bottom.
    column_ = new QWidget;
    auto* page = new QVBoxLayout(column_);
    page->setContentsMargins(readerMargins);
    page->setSpacing(0);
    page->addWidget(header);
    content_ = new QVBoxLayout;
    content_->setSpacing(0);
    page->addLayout(content_);
    // The side margins are added to the limit, so the column may be 760 wide and the text itself
    // keeps its 720.
    layout->addWidget(scrollingColumn(readerMaxWidth + readerMargins.left() + readerMargins.right(), column_, nullptr), 1);

    auto* spinner = new Spinner(readerSpinnerSize);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    // The spinner goes into content_, so clearContent() removes it with no pointer kept to it.
    content_->addSpacing(failureTop);
    content_->addWidget(spinner, 0, Qt::AlignHCenter);
    AppScope::onFirstShow(this, [this] {
        load();
    });
}

void ArticleScreen::installReader() {
    // A null result tells the caller that the link is not an article. The new page has no parent,
    // so the caller has to take it over.
    setArticleReader([](const QString& url) -> QWidget* {
        const std::optional<ArticleTarget> target = fromUrl(url);
        return target ? new ArticleScreen(target->kind, target->slug) : nullptr;
    });
}

std::optional<ArticleTarget> ArticleScreen::fromUrl(const QString& link) {
    // A link that starts with "/" is completed with the site's address, so it passes the same
    // checks as a full one.
    const QString text = link.startsWith(u'/') ? Site::webBase() + link : link;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    // Only pages a browser would show: no other scheme's path passes for the site's.
    const QString scheme = url.scheme().toLower();
    // An empty scheme is let through, as is an empty host below: the relative link "kb/setup" is
    // taken as the guide "setup".
    if (!scheme.isEmpty() && scheme != u"http" && scheme != u"https") return std::nullopt;
    QString host = url.host().toLower();
    if (host.startsWith("www."_L1)) host.remove(0, 4);
    if (!host.isEmpty() && host != Site::webDomain()) return std::nullopt;
    // Split before decoding: an escaped "/" belongs to its segment.
    QStringList segments = url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    // For "/kb/a%2Fb" the split gives two segments and the slug becomes "a/b"; decoding first
    // would give three and the link would be refused.
    for (QString& segment : segments) segment = QUrl::fromPercentEncoding(segment.toUtf8());
    // Exactly two segments make an article, so "/kb" alone or a deeper path does not. Empty parts
    // were skipped, so a trailing slash does no harm, and a query or fragment is ignored.
    if (segments.size() != 2) return std::nullopt;
    if (segments[0] == "kb"_L1) return ArticleTarget{ArticleKind::guide, segments[1]};
    if (segments[0] == "news"_L1) return ArticleTarget{ArticleKind::news, segments[1]};
    return std::nullopt;
}

QString ArticleScreen::absoluteImages(const QString& html) {
    // Matches a "/" right after the opening quote unless a second one follows, since
    // "//host/a.png" already names its host. src="/img/a.png" gets the site's address before
    // "/img/a.png", with its quote style kept.
    static const QRegularExpression rootRelative(QStringLiteral(R"re((src|srcset)=(["'])/(?!/))re"));
    QString out = html;
    return out.replace(rootRelative, QStringLiteral("\\1=\\2") + Site::webBase() + QStringLiteral("/"));
}

bool ArticleScreen::otherTheme(const QStringList& classes, bool isDark) { return ArticleBody::otherTheme(classes, isDark); }

// An unknown or missing kind reads "News", so a kind the service adds later still has a label.
QString ArticleScreen::kindLabel(const QString& kind) {
    if (kind == "release"_L1) return QStringLiteral("Release");
    if (kind == "feature"_L1) return QStringLiteral("Feature");
    if (kind == "issue"_L1) return QStringLiteral("Incident");
    if (kind == "notice"_L1) return QStringLiteral("Notice");
    return QStringLiteral("News");
}

QString ArticleScreen::webUrl() const {
    return kind_ == ArticleKind::news ? Site::newsPost(slug_) : Site::kbArticle(slug_);
}

// Missing fields become empty strings, which showLoaded() mostly leaves out. No post is set, so a
// guide has no thumbnail.
ArticleScreen::Article ArticleScreen::guideFrom(const QJsonObject& guide) {
    Article article;
    article.title = guide.value("title"_L1).toString();
    QStringList meta;
    if (const QString category = guide.value("category"_L1).toString(); !category.isEmpty()) meta << category;
    // The day the site shows, wherever the reader is: not moved to local time.
    if (const auto updated = parseIsoTime(guide.value("updated_at"_L1).toString()))
        meta << QStringLiteral("Updated ") + Fmt::dateLong(*updated);
    article.meta = meta.join(separator);
    article.html = guide.value("body_html"_L1).toString();
    return article;
}

ArticleScreen::Article ArticleScreen::newsFrom(const QJsonObject& json, const QString& slug) {
    Article article;
    const QString kind = json.value("kind"_L1).toString();
    QStringList meta{kindLabel(kind)};
    const auto published = parseIsoTime(json.value("published_at"_L1).toString());
    // Unlike a guide's date, this one is moved to the reader's time zone: a post published at
    // 23:30 UTC shows the next day for a reader two hours ahead.
    if (published) meta << Fmt::dateLong(published->toLocalTime());
    article.meta = meta.join(separator);
    article.title = json.value("title"_L1).toString();
    article.html = json.value("body_html"_L1).toString();
    const ApiNewsItem item(json);
    NewsPost post;
    // The post's own slug wins; the requested one fills in when the reply has none.
    const QString own = json.value("slug"_L1).toString();
    post.slug = own.isEmpty() ? slug : own;
    post.kind = kind;
    post.title = article.title;
    post.publishedAt = published;
    post.thumbnailLight = item.thumbnailLight();
    post.thumbnailDark = item.thumbnailDark();
    article.post = post;
    return article;
}

void ArticleScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

void ArticleScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitThumbnail();
}

void ArticleScreen::load() {
    // The load is tied to life_, because its callback changes the page's widgets.
    life_.start(fetch(AppScope::read(this).content(), kind_, slug_), QStringLiteral("article"),
                [this](std::optional<Article> article) {
                    if (article) showLoaded(*article);
                    else showFailed();
                });
}

// Works from its arguments alone. The slug is taken by value because a reference could dangle
// across the await, while the content area is held by reference and must outlive the task. Any
// exception, from the request or from reading the reply, ends as an empty result.
QCoro::Task<std::optional<ArticleScreen::Article>> ArticleScreen::fetch(ContentArea& content, ArticleKind kind, QString slug) {
    try {
        if (kind == ArticleKind::guide) co_return guideFrom(co_await content.kbArticle(slug));
        co_return newsFrom(co_await content.newsPost(slug), slug);
    } catch (...) {
        // Whatever went wrong, the web site has the same page.
    }
    co_return std::nullopt;
}

void ArticleScreen::clearContent() {
    // takeAt() hands over the layout item, so it is deleted here; that does not delete the widget
    // it holds. The widget is hidden at once because deleteLater() waits for the event loop, and
    // until then the old content would show through the new. Spacers have no widget and need only
    // the item deleted.
    while (QLayoutItem* item = content_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void ArticleScreen::showFailed() {
    phase_ = Phase::failed;
    clearContent();
    content_->addSpacing(failureTop);
    content_->addWidget(line(QStringLiteral("Couldn't load this page"), [] { return AppText::titleSm(); }));
    content_->addSpacing(metaGap);
    content_->addWidget(line(QStringLiteral("The same page is on our website."),
                             [] { return AppText::body().withColor(&AppColors::textMuted); }));
    content_->addSpacing(bodyGap);
    // The page can still be read when the service fails, since webUrl() needs only the kind and
    // slug given to the constructor.
    auto* website = new PrimaryButton(QStringLiteral("Open on the website"), life_.guard([this] { openOnWebsite(); }));
    website->setFullWidth(false);
    content_->addWidget(website, 0, Qt::AlignLeft);
    content_->addStretch(1);
}

void ArticleScreen::showLoaded(const Article& article) {
    phase_ = Phase::loaded;
    clearContent();
    // Without a title the name from the constructor stays, so the page is never left unnamed.
    setAccessibleName(article.title.isEmpty() ? accessibleName() : article.title);
    content_->addSpacing(loadedTop);
    if (article.post) {
        thumbnail_ = new NewsThumbnail(*article.post, thumbnailMaxWidth);
        content_->addWidget(thumbnail_, 0, Qt::AlignLeft);
        content_->addSpacing(bodyGap);
        // Sized here as well as in resizeEvent(), because the article usually arrives after the
        // page has its size and no resize need follow.
        fitThumbnail();
    }
    content_->addWidget(line(article.title, [] { return AppText::title(); }));
    if (!article.meta.isEmpty()) {
        content_->addSpacing(metaGap);
        content_->addWidget(line(article.meta, [] { return AppText::caption().withColor(&AppColors::textMuted); }));
    }
    content_->addSpacing(readerTitleGap);
    // An article without a body still shows its title and the button to the web site.
    if (!article.html.isEmpty()) {
        // Image paths are completed first, as a path such as "/img/a.png" names no host to load it
        // from. Links are left as written, because tap() resolves them.
        body_ = new ArticleBody(absoluteImages(article.html), life_.guard([this](const QString& url) { tap(url); }));
        content_->addWidget(body_);
        content_->addSpacing(bodyGap);
    }
    content_->addWidget(new AppTextButton(QStringLiteral("Open on the website"), life_.guard([this] { openOnWebsite(); })),
                        0, Qt::AlignLeft);
    content_->addStretch(1);
}

void ArticleScreen::fitThumbnail() {
    // Resize events also come before a post has loaded, and for guides, which have no thumbnail.
    if (!thumbnail_) return;
    // A column 400 wide leaves 360 for the picture, which is then capped at thumbnailMaxWidth. The
    // lower bound of 1 keeps the width positive when the column is narrower than its two margins
    // of 20.
    const int room = column_->width() - readerMargins.left() - readerMargins.right();
    thumbnail_->setThumbnailWidth(std::clamp(room, 1, thumbnailMaxWidth));
}

void ArticleScreen::openOnWebsite() { detach(Launcher::openInApp(webUrl()), QStringLiteral("article")); }

// The service writes the articles: only the web's own schemes leave the app from here, never
// a local file or a program behind a custom scheme.
void ArticleScreen::tap(const QString& url) {
    // Articles are tried first, so a link to another guide or post opens as a new page above this
    // one instead of in a browser.
    if (const std::optional<ArticleTarget> target = fromUrl(url)) {
        detach(pushScreen(this, new ArticleScreen(target->kind, target->slug)), QStringLiteral("article"));
        return;
    }
    // Handled before the scheme check below, which would refuse it.
    if (url.startsWith("mailto:"_L1, Qt::CaseInsensitive)) {
        detach(Launcher::open(url), QStringLiteral("article"));
        return;
    }
    // Site paths that are not articles, such as "/pricing", are completed here, as fromUrl() keeps
    // its completed form to itself.
    const QUrl address(url.startsWith(u'/') ? Site::webBase() + url : url);
    const QString scheme = address.scheme().toLower();
    // A link with no scheme, such as "#part", has an empty one and is logged rather than opened.
    if (scheme != u"http" && scheme != u"https") {
        qInfo().noquote() << QStringLiteral("article: a link of the scheme \"%1\" was not opened").arg(scheme);
        return;
    }
    detach(Launcher::openInApp(address.toString(QUrl::FullyEncoded)), QStringLiteral("article"));
}
