#pragma once

#include "models/news_post.h"
#include "util/lifetime.h"

#include <QJsonObject>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ArticleBody;
class ContentArea;
class NewsThumbnail;
class QVBoxLayout;

enum class ArticleKind { guide, news };

struct ArticleTarget {
    ArticleKind kind;
    QString slug;

    friend bool operator==(const ArticleTarget&, const ArticleTarget&) = default;
};

// One help-centre guide or news post read inside the app: fetched once when the page is first
// shown, rendered in the app's styles, links to other guides and posts kept in the app, and
// always the same page on the web site one tap away.
class ArticleScreen : public QWidget {
    Q_OBJECT
public:
    enum class Phase { loading, failed, loaded };

    // What the page shows once loaded.
    struct Article {
        QString title;
        QString meta;   // may be empty
        QString html;
        std::optional<NewsPost> post;   // news only: for its thumbnail
    };

    static constexpr int thumbnailMaxWidth = 640;

    ArticleScreen(ArticleKind kind, const QString& slug, QWidget* parent = nullptr);

    // Whether a link is a guide or post of the web site: "/kb/<slug>" or "/news/<slug>",
    // relative or on the site's own host (with or without "www.").
    static std::optional<ArticleTarget> fromUrl(const QString& url);
    // Root-relative src and srcset addresses made absolute on the web site.
    static QString absoluteImages(const QString& html);
    // The class list marks an element for the other palette.
    static bool otherTheme(const QStringList& classes, bool isDark);
    // Makes openArticle open the web site's guides and posts here.
    static void installReader();

    static Article guideFrom(const QJsonObject& guide);
    static Article newsFrom(const QJsonObject& post, const QString& slug);
    static QString kindLabel(const QString& kind);

    ArticleKind kind() const { return kind_; }
    QString slug() const { return slug_; }
    // The same page on the web site.
    QString webUrl() const;
    Phase phase() const { return phase_; }
    ArticleBody* body() const { return body_; }
    NewsThumbnail* thumbnail() const { return thumbnail_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    // The article, or none when it could not be had.
    static QCoro::Task<std::optional<Article>> fetch(ContentArea& content, ArticleKind kind, QString slug);
    void showLoaded(const Article& article);
    void showFailed();
    void tap(const QString& url);
    void openOnWebsite();
    void clearContent();
    void fitThumbnail();

    ArticleKind kind_;
    QString slug_;
    Phase phase_ = Phase::loading;
    QVBoxLayout* content_ = nullptr;
    QWidget* column_ = nullptr;
    ArticleBody* body_ = nullptr;
    NewsThumbnail* thumbnail_ = nullptr;
    Lifetime life_;   // last: it ends before what the article's arrival touches
};
