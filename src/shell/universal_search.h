#pragma once

#include "shell/universal_search_list.h"
#include "util/lifetime.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QScrollArea;
class SearchField;
class SharedText;
class StyledText;
struct IconSpec;

// One page that finds, from a single field, a phone, a place in the settings and account
// screens, a plan, a help-centre guide or a news post, and goes there with one click. It
// searches only what the state already holds and sends no search request; it only makes sure
// the help-centre index and the news are loaded.
class UniversalSearchScreen : public QWidget {
    Q_OBJECT
public:
    enum Group { phones = 0, settings, store, guides, news, groupCount };

    static constexpr int guideLimit = 8;
    static constexpr int newsLimit = 6;
    static inline const QString title = QStringLiteral("Search");
    static inline const QString hint = QStringLiteral("Phones, plans, guides, news, settings");
    static inline const QString emptyText =
        QStringLiteral("Find a phone, a plan in the Store, a guide, a news post or a setting.");

    explicit UniversalSearchScreen(QWidget* parent = nullptr);

    // The field's text, trimmed.
    QString query() const { return query_; }
    // "Phones", "Settings", "Store", "Guides", "News".
    static QString groupName(Group group);
    // The words under the field while no result shows: the hint, or that nothing matches.
    QString message() const;
    static QString nothingMatches(const QString& query);
    // Asked for again while it shows: the field takes the focus with its text selected.
    void focusField();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A fixed destination: a settings or account page, a shell section or a sheet.
    struct Place {
        QString label;
        const IconSpec* icon;
        QString keywords;   // blank-separated words
        std::function<void(QWidget* context)> action;
    };
    static const QList<Place>& places();
    // Pops the nearest navigator to its first page and selects shell section `index`.
    static void tab(QWidget* context, int index);

    void setQuery(const QString& text);
    void rebuild();
    void open(const SearchResult& result);
    void placeRows();

    QString query_;
    bool following_ = false;

    SharedText* field_;
    SearchField* search_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* messageBox_ = nullptr;
    StyledText* message_ = nullptr;
    std::array<QWidget*, groupCount> groupBoxes_{};
    std::array<SearchResultGroup*, groupCount> groups_{};
    Lifetime life_;   // last: it ends before what its callbacks touch
};
