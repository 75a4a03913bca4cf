#pragma once

#include "models/kb_category.h"
#include "models/news_post.h"
#include "theme/color_ref.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppDropdown;
class QVBoxLayout;
class SearchField;
class SharedText;
struct IconSpec;

// The page behind the shell's Learn section, "Tutorials & news": the help centre's guides by
// category and the service's news, each tab narrowed by a search and one filter. Every entry
// opens through openArticle, so guides and posts land in the in-app reader.
class LearnScreen : public QWidget {
    Q_OBJECT
public:
    enum Tab { tutorials = 0, news = 1 };

    // Shown while the service's guide index is unavailable.
    struct BuiltInGuide {
        const IconSpec* icon;
        QString title;
        QString subtitle;   // searched, never shown
        QString path;       // on the web site
    };

    static constexpr int categoryPreview = 4;   // rows of a category before "View all"
    static constexpr int thumbnailWidth = 84;

    explicit LearnScreen(QWidget* parent = nullptr);

    int tab() const { return tab_; }
    QString query() const { return query_; }
    std::optional<QString> topic() const { return topic_; }
    std::optional<QString> kind() const { return kind_; }
    void setTab(int tab);

    static const QList<BuiltInGuide>& builtInGuides();
    static const IconSpec& categoryIcon(const QString& icon);
    // The categories and articles that `topic` and the lower-cased `query` leave, empty ones dropped.
    static QList<KbCategory> matchingGuides(const QList<KbCategory>& categories, const std::optional<QString>& topic,
                                            const QString& query);
    static QList<BuiltInGuide> matchingBuiltIn(const QString& query);
    // The posts of `kind` matching `query`, newest first; undated ones last, in their order.
    static QList<NewsPost> matchingNews(const QList<NewsPost>& posts, const std::optional<QString>& kind,
                                        const QString& query);
    // A post's date line: "Mar 7" in local time.
    static QString dateText(const QDateTime& published);
    static QString kindOption(const QString& kind);   // the filter's "Releases", …
    static QString tagText(const QString& kind);      // the row's "Release", …
    static ColorRef tagTone(const QString& kind);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildFilters();
    void refresh();
    void setQuery(const QString& text);
    void setFilter(const QVariant& value);
    void open(const QString& url);
    QString shapeOf() const;
    void fillGuides();
    void fillNews();
    void clearList();

    int tab_ = tutorials;
    QString query_;
    std::optional<QString> topic_;
    std::optional<QString> kind_;
    bool following_ = false;
    QString shape_;

    SharedText* search_;
    QList<QWidget*> segments_;
    QVBoxLayout* filters_ = nullptr;
    QPointer<SearchField> field_;
    QPointer<AppDropdown> filter_;
    QVBoxLayout* list_ = nullptr;
};
