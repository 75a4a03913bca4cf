#include "support/support_ticket_list.h"

#include "models/support_ticket.h"
#include "support/support_tickets_screen.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "theme/surface_styles.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int headerAbove = 6;
constexpr int headerBelow = 2;
constexpr qreal cardRadius = 16;
constexpr qreal rowPressFactor = 0.99;

const style::SettingsRow& rowStyle() { return style::SettingsRow::standard(); }
AppTextStyle titleStyle() { return AppText::labelLg().withHeight(rowStyle().labelLineHeight).withColor(&AppColors::textPrimary); }
AppTextStyle lineStyle() { return AppText::footnote().withSize(rowStyle().statusSize); }
AppTextStyle countStyle() {
    return AppText::interfaceStyle(500, 11, 14, ColorRef(&AppColors::textMuted), std::nullopt, true);
}
AppTextStyle headerStyle() { return AppText::overline().withColor(style::SectionLabel::standard().text); }

}  // namespace

SupportTicketRow::SupportTicketRow(QWidget* parent)
    : PressScale(rowPressFactor, parent, *rowStyle().press), dot_(new SupportUnreadDot(this)) {
    dot_->hide();
    setHaptic(false);
    setFocusRadius(rowStyle().focusRadius);
    setFocusGap(rowStyle().focusGap);
}

void SupportTicketRow::show(const SupportTicket& ticket) {
    id_ = ticket.id;
    title_ = ticket.title();
    line_ = ticket.line();
    dot_->setVisible(ticket.unread);
    setObjectName(u"support-ticket-"_s + ticket.id);
    update();
}

bool SupportTicketRow::unread() const { return dot_->isVisibleTo(this); }

QString SupportTicketRow::faceText() const {
    QString text = title_ + u", "_s + line_;
    if (unread()) text += u", "_s + SupportTexts::unread;
    return text;
}

QSize SupportTicketRow::faceSizeHint() const { return QSize(320, SupportTicketList::rowHeight); }

void SupportTicketRow::resizeEvent(QResizeEvent* event) {
    PressScale::resizeEvent(event);
    const style::SettingsRow& st = rowStyle();
    const int right = width() - st.paddingX - int(st.chevron) - st.chevronGap;
    dot_->setGeometry(right - SupportUnreadDot::side, (height() - SupportUnreadDot::side) / 2, SupportUnreadDot::side,
                      SupportUnreadDot::side);
}

void SupportTicketRow::paintFace(QPainter& painter, const QRectF& face) {
    const style::SettingsRow& st = rowStyle();
    qreal x = face.left() + st.paddingX;
    IconPainter::paint(painter, AppIcons::chat, QRectF(x, face.center().y() - st.icon / 2, st.icon, st.icon), st.iconColor.resolve());
    x += st.icon + st.iconGap;
    const qreal chevronLeft = face.right() - st.paddingX - st.chevron;
    IconPainter::paint(painter, AppIcons::chevronRight, QRectF(chevronLeft, face.center().y() - st.chevron / 2, st.chevron, st.chevron),
                       st.chevronColor.resolve());
    qreal end = chevronLeft - st.chevronGap;
    if (unread()) end -= SupportUnreadDot::side + SupportUnreadDot::gap;
    const qreal width = std::max<qreal>(0, end - x);
    const AppTextStyle title = titleStyle();
    const AppTextStyle line = lineStyle();
    const qreal block = title.lineHeight() + st.statusGap + line.lineHeight();
    qreal y = face.top() + (face.height() - block) / 2;
    title.drawLine(painter, QRectF(x, y, width, title.lineHeight()), title_);
    y += title.lineHeight() + st.statusGap;
    line.drawLine(painter, QRectF(x, y, width, line.lineHeight()), line_);
}

SupportTicketList::SupportTicketList(Open open, QWidget* parent) : QWidget(parent), open_(std::move(open)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    tops_ = {0};
}

int SupportTicketList::headerHeight() {
    const style::SectionLabel& st = style::SectionLabel::standard();
    return headerAbove + st.padding.top() + int(std::ceil(headerStyle().lineHeight())) + st.padding.bottom() + headerBelow;
}

int SupportTicketList::heightOf(const SupportListEntry& entry) const {
    return entry.isHeader() ? headerHeight() : rowHeight;
}

void SupportTicketList::setEntries(std::vector<SupportListEntry> entries) {
    entries_ = std::move(entries);
    const int header = headerHeight();
    tops_.resize(entries_.size() + 1);
    int y = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        tops_[i] = y;
        y += entries_[i].isHeader() ? header : rowHeight;
    }
    tops_.back() = y;
    setFixedHeight(y);
    placeRows();
    update();
}

void SupportTicketList::setViewport(QWidget* viewport) {
    if (viewport_) viewport_->removeEventFilter(this);
    viewport_ = viewport;
    // A taller viewport shows more rows without the list itself changing size.
    if (viewport_) viewport_->installEventFilter(this);
}

bool SupportTicketList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) placeRows();
    return QWidget::eventFilter(watched, event);
}

QSize SupportTicketList::sizeHint() const { return QSize(360, tops_.back()); }
QSize SupportTicketList::minimumSizeHint() const { return QSize(0, tops_.back()); }

SupportTicketRow* SupportTicketList::rowOf(const QString& ticketId) const {
    for (SupportTicketRow* row : pool_)
        if (row->isVisibleTo(this) && row->ticketId() == ticketId) return row;
    return nullptr;
}

SupportTicketRow* SupportTicketList::rowAt(size_t index) {
    while (pool_.size() <= index) {
        auto* row = new SupportTicketRow(this);
        // Looked up again when tapped: a pooled row shows other tickets as the list scrolls.
        const QPointer<SupportTicketRow> held(row);
        row->setTapAction([this, held] {
            if (held && open_) open_(held->ticketId());
        });
        pool_.push_back(row);
    }
    return pool_[index];
}

void SupportTicketList::placeRows() {
    size_t first = 0;
    size_t end = entries_.size();
    if (viewport_ && viewport_->isAncestorOf(this)) {
        const QRect seen = QRect(mapFrom(viewport_, QPoint(0, 0)), viewport_->size()).intersected(rect());
        if (seen.isEmpty()) {
            end = 0;
        } else {
            // The first entry reaching into view, and the first one starting below it.
            first = size_t(std::upper_bound(tops_.begin(), tops_.end() - 1, seen.top()) - tops_.begin());
            first = first > 0 ? first - 1 : 0;
            end = size_t(std::upper_bound(tops_.begin(), tops_.end() - 1, seen.bottom()) - tops_.begin());
        }
    }
    size_t used = 0;
    for (size_t i = first; i < end; ++i) {
        const SupportListEntry& entry = entries_[i];
        if (entry.isHeader()) continue;
        SupportTicketRow* row = rowAt(used++);
        row->show(*entry.ticket);
        // Inside the card's one-pixel border on the left and right.
        row->setGeometry(1, tops_[i] + (entry.first ? 1 : 0), width() - 2, rowHeight - (entry.first ? 1 : 0) - (entry.last ? 1 : 0));
        row->setVisible(true);
        // The hover fill keeps inside the card's rounded corners.
        if (entry.first || entry.last) {
            const qreal inner = cardRadius - 1;
            const QRectF own(QPointF(0, 0), QSizeF(row->size()));
            const QRectF grown = own.adjusted(0, entry.first ? 0 : -inner, 0, entry.last ? 0 : inner);
            QPainterPath shape;
            shape.addRoundedRect(grown, inner, inner);
            QPainterPath clip;
            clip.addRect(own);
            row->setMask(QRegion(shape.intersected(clip).toFillPolygon().toPolygon()));
        } else {
            row->clearMask();
        }
    }
    for (size_t rest = used; rest < pool_.size(); ++rest) pool_[rest]->hide();
}

void SupportTicketList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRows();
}

void SupportTicketList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeRows();
}

void SupportTicketList::paintEvent(QPaintEvent* event) {
    if (entries_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    const size_t from = size_t(std::max<qsizetype>(
        0, std::upper_bound(tops_.begin(), tops_.end() - 1, dirty.top()) - tops_.begin() - 1));
    const size_t to = size_t(std::upper_bound(tops_.begin(), tops_.end() - 1, dirty.bottom()) - tops_.begin());
    const QColor border = AppColors::divider();
    const AppTextStyle header = headerStyle();
    const AppTextStyle count = countStyle();
    // A card runs from its group's first row to its last: step back to the card holding the
    // first dirty entry so that its outline is drawn whole.
    size_t i = from;
    while (i > 0 && !entries_[i].isHeader() && !entries_[i].first) --i;
    for (; i < entries_.size() && i < to; ++i) {
        const SupportListEntry& entry = entries_[i];
        if (entry.isHeader()) {
            const style::SectionLabel& st = style::SectionLabel::standard();
            const QRectF line(0, tops_[i] + headerAbove + st.padding.top(), width(), header.lineHeight());
            const QString number = QString::number(entry.count);
            const qreal numberWidth = count.advance(number) + 1;
            header.drawLine(painter, line.adjusted(0, 0, -numberWidth - 8, 0), entry.label.toUpper());
            count.drawLine(painter, QRectF(line.right() - numberWidth, line.top(), numberWidth, line.height()), number,
                           Qt::AlignRight | Qt::AlignVCenter);
            continue;
        }
        size_t last = i;
        while (last + 1 < entries_.size() && !entries_[last].last) ++last;
        const QRectF card = QRectF(0, tops_[i], width(), tops_[last + 1] - tops_[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);   // the page's ground, as settings groups show it
        painter.drawRoundedRect(card, cardRadius, cardRadius);
        // Neighbours share one line; only the rows near the dirty part get theirs.
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (size_t row = std::max(i + 1, from); row <= last && row < to + 1; ++row)
            painter.drawLine(QPointF(1, tops_[row]), QPointF(width() - 1, tops_[row]));
        painter.setRenderHint(QPainter::Antialiasing);
        i = last;
    }
}
