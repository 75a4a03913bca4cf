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

SearchResultGroup::SearchResultGroup(Handler handler, QWidget* parent)
    : QWidget(parent), handler_(std::move(handler)), pool_([this] { return new SearchResultRow(this); }) {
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

QList<SearchResultRow*> SearchResultGroup::rowsInView() const {
    QList<SearchResultRow*> rows = pool_.shown();
    std::sort(rows.begin(), rows.end(), [](SearchResultRow* a, SearchResultRow* b) { return a->y() < b->y(); });
    return rows;
}

SearchResultRow* SearchResultGroup::rowOf(SearchResult::Source source, const QString& id) const {
    for (SearchResultRow* row : pool_.shown())
        if (row->result().source == source && row->result().id == id) return row;
    return nullptr;
}

int SearchResultGroup::indexOf(const SearchResult& result) const {
    for (qsizetype index = 0; index < results_.size(); ++index)
        if (results_[index].source == result.source && results_[index].id == result.id) return int(index);
    return -1;
}

void SearchResultGroup::placeRows() {
    const int border = resultBorder();
    const int count = int(results_.size());
    int first = 0;
    int last = count - 1;
    if (viewport_ && viewport_->isAncestorOf(this) && count > 0) {
        const QRect view(mapFrom(viewport_, QPoint(0, 0)), viewport_->size());
        const QRect seen = view.intersected(rect());
        if (seen.isEmpty()) {
            // Out of view, the group keeps the row the keys reach first from that side.
            first = last = view.top() >= height() ? count - 1 : 0;
        } else {
            // The first row whose bottom is below the top of the part in view, through the last
            // whose top is above its bottom.
            const auto from = std::upper_bound(tops_.begin() + 1, tops_.end(), seen.top() - border);
            first = std::min(count - 1, int(from - tops_.begin()) - 1);
            const auto to = std::upper_bound(tops_.begin(), tops_.end() - 1, seen.bottom() - border);
            last = std::min(count - 1, int(to - tops_.begin()) - 1);
            // One row more at each end, so Tab and Backtab have a row to move to, which the
            // scroll area then brings into view.
            first = std::max(0, first - 1);
            last = std::min(count - 1, last + 1);
        }
    }
    std::vector<int> wanted;
    for (int index = first; index <= last; ++index) wanted.push_back(index);
    // The row with the focus keeps its result wherever the list scrolls, while that result is
    // in the list.
    SearchResultRow* focused = nullptr;
    for (SearchResultRow* row : pool_.shown())
        if (row->hasFocus()) focused = row;
    if (focused) {
        if (const int index = indexOf(focused->result()); index >= 0 && (index < first || index > last)) {
            wanted.push_back(index);
            std::sort(wanted.begin(), wanted.end());
        }
    }

    // Each result still shown keeps its row; only rows left over go to results new in view.
    std::vector<std::pair<SearchResult::Source, QString>> keys;
    keys.reserve(wanted.size());
    for (const int index : wanted) keys.emplace_back(results_[index].source, results_[index].id);
    const std::vector<SearchResultRow*> rowFor =
        pool_.take(keys, [](const SearchResultRow& row) { return std::pair(row.result().source, row.result().id); });

    // The hover fills of the first and the last row stay inside the rounded box; a shape as tall
    // as a thousand rows would cost more than the rows themselves, so each mask is the row's own.
    const qreal inner = resultGroupStyle().radius - resultGroupStyle().borderWidth;
    for (size_t w = 0; w < wanted.size(); ++w) {
        SearchResultRow* row = rowFor[w];
        const int index = wanted[w];
        const SearchResult& result = results_[index];
        row->bind(result);
        // Bound to the result itself, not to the row's place in the list.
        row->setTapAction(life_.guard([this, result] { handler_(result); }));
        const int top = tops_[size_t(index)];
        const int bottom = tops_[size_t(index) + 1] - (index + 1 < count ? style::Hairline::standard().thickness : 0);
        row->setGeometry(border, border + top, width() - 2 * border, bottom - top);
        row->setVisible(true);

        const bool first = index == 0;
        const bool last = index == count - 1;
        if (!first && !last) {
            row->clearMask();
            continue;
        }
        const qreal reach = 2 * inner;   // past the row's ends, where the corners it lacks would be
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, first ? 0 : -reach, row->width(), row->height() + (first ? 0 : reach) + (last ? 0 : reach)),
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
