#include "support/support_ticket_list.h"

#include "models/support_ticket.h"
#include "support/support_tickets_screen.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/surface_styles.h"
#include "widgets/press_scale.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QApplication>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int headerAbove = 6;
constexpr int headerBelow = 2;

// One card per group: its rows share full-width lines inside a divider-coloured border and
// the next header follows at once.
const style::SettingsGroup& cardStyle() {
    static const style::SettingsGroup st = [] {
        style::SettingsGroup s = style::SettingsGroup::standard();
        s.gapAfter = 0;
        s.dividerInset = 0;
        s.iconDividerInset = 0;
        s.border = &AppColors::divider;
        return s;
    }();
    return st;
}

AppTextStyle countStyle() {
    return AppText::interfaceStyle(500, 11, 14, ColorRef(&AppColors::textMuted), std::nullopt, true);
}

QString shapeOf(const SupportListEntry& entry) {
    return entry.id + u'\t' + entry.title + u'\t' + entry.line + (entry.unread ? u"\t*"_s : QString());
}

}  // namespace

SupportListEntry SupportListEntry::header(const QString& label, int count) {
    SupportListEntry entry;
    entry.label = label;
    entry.count = count;
    return entry;
}

SupportListEntry SupportListEntry::row(const SupportTicket& ticket, bool first, bool last) {
    SupportListEntry entry;
    entry.id = ticket.id;
    entry.title = ticket.title();
    entry.line = ticket.line();
    entry.unread = ticket.unread;
    entry.first = first;
    entry.last = last;
    return entry;
}

SupportTicketList::SupportTicketList(Open open, QWidget* parent)
    : QWidget(parent), open_(std::move(open)), column_(new QVBoxLayout(this)), shelf_(new QWidget(this)) {
    shelf_->hide();
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

SettingsRow* SupportTicketList::makeRow(const SupportListEntry& entry) {
    SettingsRow::Options options;
    options.icon = &AppIcons::chat;
    options.label = entry.title;
    options.status = entry.line;
    // The row's own gap before a trailing view is the dot's 10 px.
    if (entry.unread) options.trailing = new SupportUnreadDot;
    options.chevron = true;
    const QPointer<SupportTicketList> self(this);
    options.onTap = [self, id = entry.id] {
        if (self && self->open_) self->open_(id);
    };
    auto* row = new SettingsRow(options);
    row->setObjectName(u"support-ticket-"_s + entry.id);
    // The row speaks as one node made of its texts; the dot is heard through it.
    if (entry.unread) row->press()->setAccessibleDescription(SupportTexts::unread);
    return row;
}

void SupportTicketList::setEntries(std::vector<SupportListEntry> entries) {
    entries_ = std::move(entries);
    // Split into groups: an optional header, then the rows up to the last of the group.
    struct Span {
        size_t header;   // npos without one
        size_t from;
        size_t to;
    };
    std::vector<Span> spans;
    for (size_t i = 0; i < entries_.size();) {
        Span span{std::string::npos, i, i};
        if (entries_[i].isHeader()) span.header = i++;
        span.from = i;
        while (i < entries_.size() && !entries_[i].isHeader()) {
            ++i;
            if (entries_[i - 1].last) break;
        }
        span.to = i;
        spans.push_back(span);
    }

    // The focus leaves a row that changes card; it is given back below.
    const QPointer<QWidget> focused = isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
    std::vector<Group> groups(spans.size());
    std::vector<size_t> made;
    for (size_t g = 0; g < spans.size(); ++g) {
        const Span& span = spans[g];
        QString shape;
        if (span.header != std::string::npos)
            shape = u'[' + entries_[span.header].label + u' ' + QString::number(entries_[span.header].count) + u']';
        for (size_t i = span.from; i < span.to; ++i) shape += u'\n' + shapeOf(entries_[i]);
        // An unchanged group stays as it is, with its focus and hover.
        for (Group& old : groups_) {
            if (old.view && old.shape == shape) {
                groups[g] = std::move(old);
                old.view = nullptr;
                break;
            }
        }
        if (!groups[g].view) {
            groups[g].shape = shape;
            made.push_back(g);
        }
    }
    // Rows of the groups going away that still show the same move straight into the new cards.
    // Rows put aside by earlier keystrokes count too.
    QHash<QString, Row> spare = std::exchange(shelved_, {});
    for (const Group& old : groups_)
        if (old.view)
            for (auto it = old.rows.cbegin(); it != old.rows.cend(); ++it)
                if (it->view) spare.insert(it.key(), *it);
    for (const size_t g : made) {
        const Span& span = spans[g];
        Group& group = groups[g];
        group.view = new QWidget;
        auto* box = new QVBoxLayout(group.view);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        if (span.header != std::string::npos) {
            const SupportListEntry& header = entries_[span.header];
            auto* count = new StyledText(QString::number(header.count), [] { return countStyle(); });
            auto* label = new SectionLabel(header.label, count);
            label->setAccessibleName(header.label);
            box->addSpacing(headerAbove);
            box->addWidget(label);
            box->addSpacing(headerBelow);
        }
        QList<QWidget*> rows;
        for (size_t i = span.from; i < span.to; ++i) {
            const SupportListEntry& entry = entries_[i];
            Row row = spare.take(entry.id);
            const QString rowShape = shapeOf(entry);
            if (!row.view || row.shape != rowShape) row = {rowShape, makeRow(entry)};
            group.rows.insert(entry.id, row);
            rows << row.view;
        }
        box->addWidget(new SettingsGroup(rows, nullptr, cardStyle()));
    }
    // What was not taken waits on the shelf, up to a bound, for a query taken back; the rest
    // goes with its old card.
    for (auto it = spare.cbegin(); it != spare.cend(); ++it) {
        if (!it->view) continue;
        if (shelved_.size() >= shelfSize) {
            delete it->view.data();
            continue;
        }
        it->view->setParent(shelf_);
        shelved_.insert(it.key(), *it);
    }
    for (const Group& old : groups_) delete old.view;
    groups_ = std::move(groups);
    for (size_t g = 0; g < groups_.size(); ++g) {
        if (column_->indexOf(groups_[g].view) != int(g)) {
            column_->removeWidget(groups_[g].view);
            column_->insertWidget(int(g), groups_[g].view);
        }
    }
    if (isVisible())
        for (const size_t g : made) groups_[g].view->show();
    if (focused && !focused->hasFocus() && isVisible()) focused->setFocus(Qt::OtherFocusReason);
}

SettingsRow* SupportTicketList::rowOf(const QString& ticketId) const {
    for (const Group& group : groups_)
        if (SettingsRow* row = group.rows.value(ticketId).view) return row;
    return nullptr;
}
