#pragma once

#include "widgets/settings_row.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;
struct SupportTicket;

// One line of the tickets list: a group header (its label and how many it shows) or a ticket
// row, first and last of its group marked. A row keeps what it shows by value: the state's
// ticket list may be emptied before the list hears of it.
struct SupportListEntry {
    QString label;   // a header's
    int count = 0;   // a header's
    QString id;      // a row's ticket; empty for a header
    QString title;
    QString line;
    bool unread = false;
    bool first = false;
    bool last = false;

    bool isHeader() const { return id.isEmpty(); }
    static SupportListEntry header(const QString& label, int count);
    static SupportListEntry row(const SupportTicket& ticket, bool first, bool last);
};

// The list's entries as section labels over one card of settings rows per group. Only the
// shown page exists, so every row is a real widget: Tab reaches each, a focused row keeps its
// ticket, and a group is made again only when what it shows changes.
class SupportTicketList final : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(const QString& ticketId)>;

    explicit SupportTicketList(Open open, QWidget* parent = nullptr);

    void setEntries(std::vector<SupportListEntry> entries);
    const std::vector<SupportListEntry>& entries() const { return entries_; }
    // The row showing a ticket, else null.
    SettingsRow* rowOf(const QString& ticketId) const;

private:
    struct Row {
        QString shape;
        QPointer<SettingsRow> view;
    };
    struct Group {
        QString shape;
        QWidget* view = nullptr;   // the header, if any, over the card
        QHash<QString, Row> rows;
    };
    SettingsRow* makeRow(const SupportListEntry& entry);

    Open open_;
    std::vector<SupportListEntry> entries_;
    std::vector<Group> groups_;
    QVBoxLayout* column_;
    QWidget* shelf_;                 // hidden holder of rows not shown now
    QHash<QString, Row> shelved_;
    static constexpr qsizetype shelfSize = 400;
};
