#pragma once

#include "widgets/press_scale.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class SupportUnreadDot;
struct SupportTicket;

// One line of the tickets list: a group header (its label and how many it shows) or a ticket
// row, first and last of its group marked so that the rows of a group form one card.
struct SupportListEntry {
    QString label;                          // a header's; empty for a row
    int count = 0;                          // a header's
    const SupportTicket* ticket = nullptr;  // a row's
    bool first = false;
    bool last = false;

    bool isHeader() const { return ticket == nullptr; }
};

// The face of one ticket row: conversation icon, title over the status line, the unread dot
// and the chevron.
class SupportTicketRow final : public PressScale {
    Q_OBJECT
public:
    explicit SupportTicketRow(QWidget* parent = nullptr);

    void show(const SupportTicket& ticket);
    QString ticketId() const { return id_; }
    QString title() const { return title_; }
    QString line() const { return line_; }
    bool unread() const;
    QString faceText() const override;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString id_;
    QString title_;
    QString line_;
    SupportUnreadDot* dot_;
};

// The list's entries in one painted view. Headers and the cards' borders are painted; only
// the rows inside the scrolling viewport exist as widgets, kept in a pool and handed other
// tickets as the list scrolls or changes, so two thousand tickets filter as fast as a few.
class SupportTicketList final : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(const QString& ticketId)>;

    explicit SupportTicketList(Open open, QWidget* parent = nullptr);

    // The tickets the entries point at must outlive the list's use of them.
    void setEntries(std::vector<SupportListEntry> entries);
    const std::vector<SupportListEntry>& entries() const { return entries_; }
    void setViewport(QWidget* viewport);
    // Binds the rows in view; the scroll area calls it as it moves.
    void placeRows();
    // The row widget showing a ticket while it is in view, else null.
    SupportTicketRow* rowOf(const QString& ticketId) const;

    static int headerHeight();
    static constexpr int rowHeight = 58;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int heightOf(const SupportListEntry& entry) const;
    SupportTicketRow* rowAt(size_t index);

    Open open_;
    std::vector<SupportListEntry> entries_;
    std::vector<int> tops_;   // each entry's top, and the total height last
    QPointer<QWidget> viewport_;
    std::vector<SupportTicketRow*> pool_;
};
