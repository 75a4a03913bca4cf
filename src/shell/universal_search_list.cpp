#include "shell/universal_search_list.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/density.h"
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

const style::SettingsRow& resultRowStyle() { return style::SettingsRow::standard(); }
const style::SettingsGroup& resultGroupStyle() { return style::SettingsGroup::standard(); }

AppTextStyle resultLabelStyle() {
    const auto& st = resultRowStyle();
    return AppText::labelLg().withHeight(st.labelLineHeight).withColor(st.label);
}
AppTextStyle resultStatusStyle() { return AppText::footnote().withSize(resultRowStyle().statusSize); }
AppTextStyle resultValueStyle() {
    const auto& st = resultRowStyle();
    return AppText::bodyXs().withSize(st.valueSize).withHeight(st.valueLineHeight);
}

int resultBorder() { return int(std::ceil(resultGroupStyle().borderWidth)); }

}  // namespace

// ---- One row

SearchResultRow::SearchResultRow(QWidget* parent) : PressScale(resultRowStyle().pressFactor, parent, *resultRowStyle().press) {
    const auto& st = resultRowStyle();
    setHaptic(false);
    setHoverFill(true);
    setFocusRadius(st.focusRadius);
    setFocusGap(st.focusGap);
}

void SearchResultRow::bind(const SearchResult& result) {
    if (result == result_) return;
    result_ = result;
    update();
}

// Spoken as a settings row is: its texts in reading order.
QString SearchResultRow::faceText() const {
    QStringList parts{result_.title};
    if (!result_.detail.isEmpty()) parts << result_.detail;
    if (!result_.value.isEmpty()) parts << result_.value;
    return parts.join(u' ');
}

QSize SearchResultRow::faceSizeHint() const { return QSize(320, SearchResultGroup::rowHeight(result_)); }

void SearchResultRow::paintFace(QPainter& painter, const QRectF& face) {
    const auto& st = resultRowStyle();
    painter.setRenderHint(QPainter::Antialiasing);
    qreal left = face.left() + st.paddingX;
    qreal right = face.right() - st.paddingX;

    const QRectF chevron(right - st.chevron, face.center().y() - st.chevron / 2, st.chevron, st.chevron);
    IconPainter::paint(painter, AppIcons::chevronRight, chevron, st.chevronColor.resolve());
    right = chevron.left() - st.chevronGap;

    if (result_.icon) {
        const QRectF icon(left, face.center().y() - st.icon / 2, st.icon, st.icon);
        IconPainter::paint(painter, *result_.icon, icon, st.iconColor.resolve(), {}, st.iconKnockout.resolve());
        left = icon.right() + st.iconGap;
    }

    if (!result_.value.isEmpty()) {
        const AppTextStyle value = resultValueStyle();
        const qreal width = std::min<qreal>(value.advance(result_.value) + 1, st.valueMaxWidth);
        value.drawLine(painter, QRectF(right - width, face.top(), width, face.height()), result_.value,
                       Qt::AlignRight | Qt::AlignVCenter);
        right -= width + st.valueGap;
    }

    const AppTextStyle label = resultLabelStyle();
    const AppTextStyle status = resultStatusStyle();
    const bool twoLines = !result_.detail.isEmpty();
    const qreal block = label.lineHeight() + (twoLines ? st.statusGap + status.lineHeight() : 0);
    const qreal width = std::max<qreal>(0, right - left);
    qreal y = face.top() + (face.height() - block) / 2;
    label.drawLine(painter, QRectF(left, y, width, label.lineHeight()), result_.title);
    if (twoLines) {
        y += label.lineHeight() + st.statusGap;
        status.drawLine(painter, QRectF(left, y, width, status.lineHeight()), result_.detail);
    }
}

// ---- The group

SearchResultGroup::SearchResultGroup(Handler handler, QWidget* parent) : QWidget(parent), handler_(std::move(handler)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    tops_.push_back(0);
}

int SearchResultGroup::rowHeight(const SearchResult& result) {
    const auto& st = resultRowStyle();
    if (result.detail.isEmpty())
        return std::max(Density::row, int(std::ceil(resultLabelStyle().lineHeight() + 2 * st.textPaddingY)));
    const qreal block = resultLabelStyle().lineHeight() + st.statusGap + resultStatusStyle().lineHeight();
    return std::max(Density::rowTall, int(std::ceil(block + 2 * st.textPaddingY)));
}

void SearchResultGroup::setResults(QList<SearchResult> results) {
    if (results == results_) return;
    results_ = std::move(results);
    const int divider = style::Hairline::standard().thickness;
    tops_.assign(1, 0);
    tops_.reserve(size_t(results_.size()) + 1);
    for (qsizetype i = 0; i < results_.size(); ++i)
        tops_.push_back(tops_.back() + rowHeight(results_[i]) + (i + 1 < results_.size() ? divider : 0));
    setFixedHeight(totalHeight());
    updateGeometry();
    placeRows();
    update();
}

int SearchResultGroup::totalHeight() const {
    if (results_.isEmpty()) return 0;
    return tops_.back() + 2 * resultBorder() + resultGroupStyle().gapAfter;
}

QSize SearchResultGroup::sizeHint() const { return QSize(360, totalHeight()); }
QSize SearchResultGroup::minimumSizeHint() const { return QSize(0, totalHeight()); }

void SearchResultGroup::setViewport(QWidget* viewport) {
    if (viewport_) viewport_->removeEventFilter(this);
    viewport_ = viewport;
    // A taller viewport shows more rows without the group itself changing size.
    if (viewport_) viewport_->installEventFilter(this);
}

bool SearchResultGroup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) placeRows();
    return QWidget::eventFilter(watched, event);
}

SearchResultRow* SearchResultGroup::rowAt(int slot) {
    while (int(pool_.size()) <= slot) {
        auto* row = new SearchResultRow(this);
        pool_.push_back(row);
    }
    return pool_[size_t(slot)];
}

QList<SearchResultRow*> SearchResultGroup::rowsInView() const {
    QList<SearchResultRow*> rows;
    // The pool is handed out from its first row on, top to bottom.
    for (SearchResultRow* row : pool_) {
        if (!row->isVisibleTo(this)) break;
        rows << row;
    }
    return rows;
}

SearchResultRow* SearchResultGroup::rowOf(SearchResult::Source source, const QString& id) const {
    for (SearchResultRow* row : pool_)
        if (row->isVisibleTo(this) && row->result().source == source && row->result().id == id) return row;
    return nullptr;
}

void SearchResultGroup::placeRows() {
    const int border = resultBorder();
    const int count = int(results_.size());
    int first = 0;
    int last = count - 1;
    if (viewport_ && viewport_->isAncestorOf(this)) {
        const QRect seen = QRect(mapFrom(viewport_, QPoint(0, 0)), viewport_->size()).intersected(rect());
        if (seen.isEmpty()) {
            last = -1;
        } else {
            // The first row whose bottom is below the top of the part in view, through the last
            // whose top is above its bottom.
            const auto from = std::upper_bound(tops_.begin() + 1, tops_.end(), seen.top() - border);
            first = std::min(count, int(from - tops_.begin()) - 1);
            const auto to = std::upper_bound(tops_.begin(), tops_.end() - 1, seen.bottom() - border);
            last = std::min(count - 1, int(to - tops_.begin()) - 1);
        }
    }
    int used = 0;
    for (int index = first; index <= last; ++index, ++used) {
        SearchResultRow* row = rowAt(used);
        const SearchResult& result = results_[index];
        row->bind(result);
        // Bound to the result itself: the row is handed another one as the list moves.
        const QPointer<SearchResultGroup> self(this);
        row->setTapAction([self, result] {
            if (self) self->handler_(result);
        });
        const int top = tops_[size_t(index)];
        const int bottom = tops_[size_t(index) + 1] - (index + 1 < count ? style::Hairline::standard().thickness : 0);
        row->setGeometry(border, border + top, width() - 2 * border, bottom - top);
        row->setVisible(true);
    }
    for (size_t rest = size_t(used); rest < pool_.size(); ++rest) pool_[rest]->hide();
    // The hover fills of the first and the last row stay inside the rounded box; a shape as tall
    // as a thousand rows would cost more than the rows themselves, so each mask is the row's own.
    const qreal inner = resultGroupStyle().radius - resultGroupStyle().borderWidth;
    for (int slot = 0; slot < used; ++slot) {
        SearchResultRow* row = pool_[size_t(slot)];
        const int index = first + slot;
        const bool top = index == 0;
        const bool bottom = index == count - 1;
        if (!top && !bottom) {
            row->clearMask();
            continue;
        }
        const qreal reach = 2 * inner;   // past the row's ends, where the corners it lacks would be
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, top ? 0 : -reach, row->width(), row->height() + (top ? 0 : reach) + (bottom ? 0 : reach)),
                             inner, inner);
        row->setMask(QRegion(shape.toFillPolygon().toPolygon()).intersected(row->rect()));
    }
}

void SearchResultGroup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRows();
}

void SearchResultGroup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeRows();
}

void SearchResultGroup::paintEvent(QPaintEvent* event) {
    if (results_.isEmpty()) return;
    const auto& st = resultGroupStyle();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = st.borderWidth / 2;
    painter.setPen(QPen(st.border.resolve(), st.borderWidth));
    painter.setBrush(Qt::NoBrush);
    // Only the part being painted is stroked: the box may be tens of thousands of pixels tall.
    // Its ends are cut well outside the clip, so the corners drawn there never show.
    const QRect dirty = event->rect();
    const qreal reach = st.radius + st.borderWidth + 1;
    const qreal from = std::max<qreal>(half, dirty.top() - reach);
    const qreal to = std::min<qreal>(height() - st.gapAfter - half, dirty.bottom() + 1 + reach);
    painter.setClipRect(dirty);
    if (to > from) painter.drawRoundedRect(QRectF(half, from, width() - 2 * half, to - from), st.radius - half, st.radius - half);
    painter.setClipping(false);

    // The lines between rows start under the labels: every result carries an icon.
    const auto& line = style::Hairline::standard();
    const int border = resultBorder();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (qsizetype index = 0; index + 1 < results_.size(); ++index) {
        const int y = border + tops_[size_t(index) + 1] - line.thickness;
        if (y < dirty.top()) continue;
        if (y > dirty.bottom()) break;
        painter.fillRect(QRect(border + st.iconDividerInset, y, width() - 2 * border - st.iconDividerInset - st.dividerInset,
                               line.thickness),
                         line.color.resolve());
    }
}
