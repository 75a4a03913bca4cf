#pragma once

#include "theme/content_column.h"
#include "util/lifetime.h"
#include "widgets/press_scale.h"

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>

class SettingsRow;

class QScrollArea;
class QVBoxLayout;
class SearchField;
class SharedText;
class Spinner;
class StyledText;
class SupportTicketList;
struct SupportTicket;

namespace SupportTexts {
inline const QString compose = QStringLiteral("New conversation");
inline const QString unread = QStringLiteral("Unread reply");
inline const QString search = QStringLiteral("Search conversations");
inline const QString attention = QStringLiteral("Requires your attention");
inline const QString everythingElse = QStringLiteral("Everything else");
}  // namespace SupportTexts

// The column the support page and the full list lay their content in.
inline constexpr qreal supportPageWidth = pageColumnWidth;
inline constexpr QMargins supportPageMargins{20, 8, 20, 96};

// The floating "New conversation" pill. A tap runs the action with the button as its context.
class SupportComposeButton final : public PressScale {
    Q_OBJECT
public:
    using Compose = std::function<void(QWidget* context)>;

    explicit SupportComposeButton(Compose compose, QWidget* parent = nullptr);

    // Floats the pill over its page's bottom-right corner, `inset` in from both edges; called
    // whenever the page's size changes.
    void placeInCorner();
    static constexpr int inset = 20;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    void showEvent(QShowEvent* event) override;

private:
    bool shadowed_ = false;
    Lifetime life_;   // last: it ends before what its tap touches
};

// The accent dot of a conversation with a reply not seen yet, 10 px after what precedes it.
class SupportUnreadDot final : public QWidget {
    Q_OBJECT
public:
    explicit SupportUnreadDot(QWidget* parent = nullptr);

    static constexpr int side = 8;
    static constexpr int gap = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A conversation's row as the support page and the full list show it: the conversation icon, its
// title and status line, the unread dot and the chevron; `open` runs on a tap.
SettingsRow* supportTicketRow(const QString& title, const QString& line, bool unread, std::function<void()> open);
// What such a row shows, as one text: a row is rebuilt only when this changes.
QString supportRowShape(const QString& title, const QString& line, bool unread);

// Every support conversation of the account: searchable once there are more than five, the
// ones waiting on the user first, the rest 25 at a time as the user scrolls near the end.
class SupportTicketsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SupportTicketsScreen(QWidget* parent = nullptr);

    static constexpr int pageSize = 25;
    static constexpr int loadMoreReach = 400;   // from the end of the list

    QString query() const { return query_; }
    int shownCount() const { return shown_; }
    SearchField* searchField() const { return field_; }
    SupportTicketList* list() const { return list_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setQuery(const QString& text);
    void onScroll();
    void refresh();
    QList<const SupportTicket*> matching() const;

    QString query_;
    int shown_ = pageSize;
    qsizetype restCount_ = 0;   // matching tickets not waiting on the user, as last grouped
    int lastValue_ = 0;
    int lastMax_ = 0;
    bool refreshing_ = false;
    SharedText* search_;
    SearchField* field_;
    QWidget* searchRow_;
    SupportTicketList* list_;
    Spinner* spinner_;
    QWidget* spinnerBox_;
    StyledText* noMatch_;
    QWidget* empty_;
    StyledText* emptyTitle_;
    StyledText* emptyText_;
    QWidget* matchGap_;
    QScrollArea* scroll_;
    SupportComposeButton* compose_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
