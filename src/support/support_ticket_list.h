#pragma once

#include "util/lifetime.h"
#include "widgets/settings_row.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class SectionLabel;
class StyledText;
class SupportTicketCard;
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
    bool attention = false;   // a row waiting on the user, or the header over those
    bool first = false;
    bool last = false;

    bool isHeader() const { return id.isEmpty(); }
    static SupportListEntry header(const QString& label, int count, bool attention);
    static SupportListEntry row(const SupportTicket& ticket, bool attention, bool first, bool last);
};

// The list's entries as section labels over one card of settings rows per group. Only the
// shown page exists, so every row is a real widget: Tab reaches each and a focused row keeps
// its ticket. A ticket waits on the user or not whatever the query, so each of the two groups
// keeps one card whose rows are shown, hidden and reordered across keystrokes, never moved.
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
    struct Section {
        QWidget* view = nullptr;
        QWidget* header = nullptr;   // the label with the space around it
        StyledText* count = nullptr;
        SupportTicketCard* card = nullptr;
    };

    Open open_;
    std::vector<SupportListEntry> entries_;
    std::array<Section, 2> sections_;   // waiting on the user, then the rest
    Lifetime life_;   // last: it ends before what the rows' taps touch
};
