#include "support/support_ticket_list.h"

#include "models/support_ticket.h"
#include "support/support_tickets_screen.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/surface_styles.h"
#include "widgets/press_scale.h"
#include "widgets/section_label.h"
#include "widgets/styled_text.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int headerAbove = 6;
constexpr int headerBelow = 2;
constexpr qreal cardRadius = 16;
constexpr int cardBorder = 1;
constexpr qsizetype keptHidden = 300;   // rows kept aside for a query taken back

AppTextStyle countStyle() {
    return AppText::interfaceStyle(500, 11, 14, ColorRef(&AppColors::textMuted), std::nullopt, true);
}


// The rows of one card, top to bottom, `cardBorder` apart, each at its height for the card's
// width. A box layout keeps the heights of one width only and asks every row again, down to its
// texts, whenever another width is asked or any row comes or goes; a search shows and hides
// dozens of rows per keystroke under a page asked at two widths. The stack takes each row's
// height from the row's own answers, which stay until that row changes, and keeps its total for
// the last few widths until a row changes.
class RowStack final : public QLayout {
public:
    explicit RowStack(QWidget* parent) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(cardBorder);
    }
    ~RowStack() override { qDeleteAll(items_); }

    void insertWidget(int index, QWidget* widget) {
        addChildWidget(widget);
        items_.insert(std::clamp<qsizetype>(index, 0, items_.size()), new QWidgetItemV2(widget));
        invalidate();
    }

    void addItem(QLayoutItem* item) override {
        items_.append(item);
        invalidate();
    }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= items_.size()) return nullptr;
        QLayoutItem* item = items_.takeAt(index);
        invalidate();
        return item;
    }

    void invalidate() override {
        totals_.fill({-1, 0});
        QLayout::invalidate();
    }

    Qt::Orientations expandingDirections() const override {
        Qt::Orientations out;
        for (const QLayoutItem* item : items_)
            if (!item->isEmpty()) out |= item->expandingDirections();
        return out;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        for (const auto& [at, height] : totals_)
            if (at == width) return height;
        int height = 0;
        int shown = 0;
        for (const QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            height += rowHeight(item, width);
            ++shown;
        }
        height += std::max(0, shown - 1) * spacing();
        std::rotate(totals_.rbegin(), totals_.rbegin() + 1, totals_.rend());
        totals_[0] = {width, height};
        return height;
    }
    QSize sizeHint() const override {
        return extent([](const QLayoutItem* item) { return item->sizeHint(); });
    }
    QSize minimumSize() const override {
        return extent([](const QLayoutItem* item) { return item->minimumSize(); });
    }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        int y = rect.top();
        for (QLayoutItem* item : std::as_const(items_)) {
            if (item->isEmpty()) continue;
            const int height = rowHeight(item, rect.width());
            item->setGeometry(QRect(rect.left(), y, rect.width(), height));
            y += height + spacing();
        }
    }

private:
    static int rowHeight(const QLayoutItem* item, int width) {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }

    template <typename Size>
    QSize extent(Size size) const {
        int width = 0;
        int height = 0;
        int shown = 0;
        for (const QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize one = size(item);
            width = std::max(width, one.width());
            height += one.height();
            ++shown;
        }
        return {width, height + std::max(0, shown - 1) * spacing()};
    }

    QList<QLayoutItem*> items_;
    mutable std::array<std::pair<int, int>, 3> totals_{{{-1, 0}, {-1, 0}, {-1, 0}}};   // width, height; newest first
};

}  // namespace

// The rows of one group in one card: a divider-coloured border with 16 px corners, neighbours
// sharing one full-width line. Rows not shown now stay hidden at the end, ready to come back.
class SupportTicketCard final : public QWidget {
public:
    using Make = std::function<SettingsRow*(const SupportListEntry&)>;

    explicit SupportTicketCard(QWidget* parent = nullptr) : QWidget(parent), rows_(new QWidget(this)) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(cardBorder, cardBorder, cardBorder, cardBorder);
        outer->addWidget(rows_);
        column_ = new RowStack(rows_);   // the line between two rows is painted in their gap
        rows_->installEventFilter(this);
    }

    void show(const std::vector<const SupportListEntry*>& entries, const Make& make) {
        QList<SettingsRow*> wanted;
        wanted.reserve(qsizetype(entries.size()));
        for (const SupportListEntry* entry : entries) {
            Row& row = byId_[entry->id];
            const QString shape = supportRowShape(entry->title, entry->line, entry->unread);
            if (!row.view || row.shape != shape) {
                delete row.view;
                row.view = make(*entry);
                row.view->setParent(rows_);
                row.shape = shape;
            }
            wanted << row.view;
        }
        // Qt lays out a shown widget's parents at once, so every row shown one by one would lay
        // out the whole column again: the column stays off until every row stands.
        column_->setEnabled(false);
        // Put the wanted rows first, in order; the others sink to the end and hide.
        bool moved = false;
        for (int i = 0; i < wanted.size(); ++i) {
            QLayoutItem* at = column_->itemAt(i);
            if (at && at->widget() == wanted[i]) continue;
            column_->removeWidget(wanted[i]);
            column_->insertWidget(i, wanted[i]);
            moved = true;
        }
        shown_ = wanted;
        for (int i = int(wanted.size()); i < column_->count(); ++i)
            if (QWidget* rest = column_->itemAt(i)->widget(); rest && !rest->isHidden()) rest->hide();
        bool revealed = false;
        for (SettingsRow* row : std::as_const(wanted)) {
            if (!row->isHidden()) continue;
            row->setVisible(true);
            revealed = true;
        }
        column_->setEnabled(true);
        // Then what showing a row does, once for them all.
        if (revealed)
            for (QWidget* level = rows_; level->isVisible() && level->layout(); level = level->parentWidget()) {
                level->layout()->activate();
                if (level->isWindow() || !level->parentWidget()) break;
            }
        dropSurplus();
        // Tab follows the list, whatever order the rows were made in.
        if (moved)
            for (qsizetype i = 1; i < wanted.size(); ++i)
                if (wanted[i - 1]->press() && wanted[i]->press()) setTabOrder(wanted[i - 1]->press(), wanted[i]->press());
        update();
    }

    SettingsRow* rowOf(const QString& id) const {
        const auto it = byId_.constFind(id);
        return it != byId_.cend() && it->view && !it->view->isHidden() ? it->view.data() : nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The rows' hover fills stay inside the rounded border.
        if (watched == rows_ && event->type() == QEvent::Resize) {
            QPainterPath shape;
            const qreal inner = cardRadius - cardBorder;
            shape.addRoundedRect(QRectF(rows_->rect()), inner, inner);
            rows_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor line = AppColors::divider();
        painter.setPen(QPen(line, cardBorder));
        painter.setBrush(Qt::NoBrush);   // the page's ground, as settings groups show it
        const qreal half = cardBorder / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), cardRadius - half, cardRadius - half);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (qsizetype i = 0; i + 1 < shown_.size(); ++i) {
            const int y = rows_->y() + shown_[i]->geometry().bottom() + 1;
            painter.fillRect(QRect(cardBorder, y, width() - 2 * cardBorder, cardBorder), line);
        }
    }

private:
    struct Row {
        QString shape;
        QPointer<SettingsRow> view;
    };

    void dropSurplus() {
        qsizetype hidden = byId_.size() - shown_.size();
        for (auto it = byId_.begin(); it != byId_.end() && hidden > keptHidden;) {
            if (it->view && !it->view->isHidden()) {
                ++it;
                continue;
            }
            delete it->view;
            it = byId_.erase(it);
            --hidden;
        }
    }

    QWidget* rows_;
    RowStack* column_;
    QHash<QString, Row> byId_;
    QList<SettingsRow*> shown_;
};

SupportListEntry SupportListEntry::header(const QString& label, int count, bool attention) {
    SupportListEntry entry;
    entry.label = label;
    entry.count = count;
    entry.attention = attention;
    return entry;
}

SupportListEntry SupportListEntry::row(const SupportTicket& ticket, bool attention, bool first, bool last) {
    SupportListEntry entry;
    entry.id = ticket.id;
    entry.title = ticket.title();
    entry.line = ticket.line();
    entry.unread = ticket.unread;
    entry.attention = attention;
    entry.first = first;
    entry.last = last;
    return entry;
}

SupportTicketList::SupportTicketList(Open open, QWidget* parent) : QWidget(parent), open_(std::move(open)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (Section& section : sections_) {
        section.view = new QWidget;
        auto* box = new QVBoxLayout(section.view);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        section.card = new SupportTicketCard;
        box->addWidget(section.card);
        column->addWidget(section.view);
        section.view->hide();
    }
}

void SupportTicketList::setEntries(std::vector<SupportListEntry> entries) {
    entries_ = std::move(entries);
    const SupportTicketCard::Make make = [this](const SupportListEntry& entry) {
        SettingsRow* row = supportTicketRow(entry.title, entry.line, entry.unread, life_.guard([this, id = entry.id] {
            if (open_) open_(id);
        }));
        row->setObjectName(u"support-ticket-"_s + entry.id);
        return row;
    };
    std::array<std::vector<const SupportListEntry*>, 2> rows;
    std::array<const SupportListEntry*, 2> headers{nullptr, nullptr};
    for (const SupportListEntry& entry : entries_) {
        const size_t at = entry.attention ? 0 : 1;
        if (entry.isHeader()) headers[at] = &entry;
        else rows[at].push_back(&entry);
    }
    for (size_t at = 0; at < sections_.size(); ++at) {
        Section& section = sections_[at];
        if (const SupportListEntry* header = headers[at]) {
            if (!section.header) {
                section.header = new QWidget;
                auto* box = new QVBoxLayout(section.header);
                box->setContentsMargins(0, headerAbove, 0, headerBelow);
                section.count = new StyledText(QString(), [] { return countStyle(); });
                auto* label = new SectionLabel(header->label, section.count);
                label->setAccessibleName(header->label);
                box->addWidget(label);
                static_cast<QVBoxLayout*>(section.view->layout())->insertWidget(0, section.header);
            }
            section.count->setText(QString::number(header->count));
        }
        if (section.header) section.header->setVisible(headers[at] != nullptr);
        section.card->show(rows[at], make);
        section.view->setVisible(!rows[at].empty());
    }
}

SettingsRow* SupportTicketList::rowOf(const QString& ticketId) const {
    for (const Section& section : sections_)
        if (SettingsRow* row = section.view->isHidden() ? nullptr : section.card->rowOf(ticketId)) return row;
    return nullptr;
}
