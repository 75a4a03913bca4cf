/*
 * Lays out a grid of tiles while building only the rows near the part that shows. setCells(),
 * setShownRect() and refreshBuilt() record what changed and call layoutRows(), which walks the
 * rows from the top, fetches and places tiles, hides those that left and sets the grid's height.
 * Row heights are learned from the tiles' size hints and kept in heights_; estimate_ stands in for
 * the others, so positions can shift as rows are measured.
 */
#include "phones/devices_grid.h"

#include "phones/devices_grid_metrics.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Rows kept built above and below what shows, at least this much.
constexpr int minBuildMargin = 200;

}  // namespace

DevicesGrid::DevicesGrid(TileFor tileFor, QWidget* parent) : QWidget(parent), tileFor_(std::move(tileFor)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int DevicesGrid::rowCount() const { return DevicesGridMetrics::rowCount(int(keys_.size()), columns_); }

void DevicesGrid::setCells(const QStringList& keys, int columns, qreal tileWidth) {
    columns = std::max(columns, 1);
    if (keys == keys_ && columns == columns_ && tileWidth == tileWidth_) return;
    // Compared before the members are overwritten. New keys alone keep the estimate and the placed
    // tiles; a new column count or width may change the tiles' heights, so both are given up.
    const bool reflow = columns != columns_ || tileWidth != tileWidth_;
    keys_ = keys;
    columns_ = columns;
    tileWidth_ = tileWidth;
    // Rows hold other tiles now: heights measured before no longer apply.
    heights_.clear();
    if (reflow) {
        estimate_ = 0;
        stale_ = true;   // every tile is asked for again at the new width
    }
    layoutRows();
}

void DevicesGrid::setShownRect(const QRect& shown) {
    if (shown == shown_) return;
    shown_ = shown;
    layoutRows();
}

void DevicesGrid::refreshBuilt() {
    stale_ = true;
    heights_.clear();
    layoutRows();
}

QWidget* DevicesGrid::builtTile(const QString& key) const { return placed_.value(key); }

QStringList DevicesGrid::builtKeys() const {
    QStringList keys;
    // A tile belongs to its owner and may have been destroyed, which leaves a null pointer under
    // its key.
    for (auto it = placed_.cbegin(); it != placed_.cend(); ++it)
        if (it.value()) keys << it.key();
    return keys;
}

// The estimate is the first height measured since it was last reset, and 0 before that.
int DevicesGrid::rowHeight(int row) const { return heights_.value(row, estimate_); }

int DevicesGrid::rowTop(int row) const {
    int top = 0;
    for (int r = 0; r < row; ++r) top += rowHeight(r) + DevicesGridMetrics::rowGap;
    return top;
}

QSize DevicesGrid::sizeHint() const { return {QWidget::sizeHint().width(), height()}; }

void DevicesGrid::layoutRows() {
    const int rows = rowCount();
    // With 1000 to 1599 showing, the margin is 600 and the range 400 to 2199. If rows are 150
    // high, row 1 ends at 306 and is skipped, row 2 ends at 462 and is built, and row 14, starting
    // at 2184, is the last.
    const int margin = std::max(shown_.height(), minBuildMargin);
    const int from = shown_.top() - margin;
    const int to = shown_.bottom() + margin;
    const int width = int(std::lround(tileWidth_));

    QHash<QString, QPointer<QWidget>> placed;
    // These starting values leave first above last when no row is built.
    int first = rows, last = -1;
    int top = 0;
    for (int row = 0; row < rows && top <= to; ++row) {
        // A row above the built range keeps its measured or estimated height; one never
        // measured while nothing is known yet is built to learn it.
        const bool measurable = heights_.contains(row) || estimate_ > 0;
        if (measurable && top + rowHeight(row) < from) {
            top += rowHeight(row) + DevicesGridMetrics::rowGap;
            continue;
        }
        first = std::min(first, row);
        last = row;
        int tallest = 0;
        QList<QWidget*> tiles;
        // The last row may be short: 10 keys in 4 columns give row 2 only cells 8 and 9.
        for (int i = row * columns_; i < std::min<int>((row + 1) * columns_, int(keys_.size())); ++i) {
            QWidget* tile = stale_ ? nullptr : placed_.value(keys_[i]).data();
            if (!tile) {
                tile = tileFor_(keys_[i], tileWidth_);
                ++asked_;
            }
            // A missing tile is listed too, so that the index in the list stays the column.
            tiles << tile;
            if (!tile) continue;
            if (tile->parentWidget() != this) tile->setParent(this);
            placed.insert(keys_[i], tile);
            tallest = std::max(tallest, tile->sizeHint().height());
        }
        heights_.insert(row, tallest);
        if (estimate_ == 0) estimate_ = tallest;
        // A second pass, because each tile gets the height of the tallest in its row, known only
        // now.
        for (qsizetype col = 0; col < tiles.size(); ++col) {
            if (!tiles[col]) continue;
            // Each column is rounded from its exact place, so errors do not add up: at width
            // 100.4, column 2 starts at 244.8 and lands on 245.
            const int x = int(std::lround(DevicesGridMetrics::sidePadding + col * (tileWidth_ + DevicesGridMetrics::columnGap)));
            tiles[col]->setGeometry(x, top, width, tallest);
            tiles[col]->show();
        }
        top += tallest + DevicesGridMetrics::rowGap;
    }
    stale_ = false;

    // Must run before placed_ is replaced, as it finds the tiles that left by comparing the two.
    // They are hidden, not deleted.
    for (auto it = placed_.cbegin(); it != placed_.cend(); ++it)
        if (it.value() && !placed.contains(it.key())) it.value()->hide();
    bool changed = first != firstBuilt_ || last != lastBuilt_ || placed.size() != placed_.size();
    for (auto it = placed.cbegin(); !changed && it != placed.cend(); ++it) changed = placed_.value(it.key()) != it.value();
    placed_ = placed;
    firstBuilt_ = first;
    lastBuilt_ = last;

    // Three rows of 150 end at 312 + 150 = 462, and the bottom space makes the grid 558 high.
    const int total = rows > 0 ? rowTop(rows - 1) + rowHeight(rows - 1) : 0;
    setFixedHeight(total + DevicesGridMetrics::bottomSpace);
    // Emitted last, so a listener finds the new rows, tiles and height in place.
    if (changed) emit built();
}
