/*
 * Turns a time in milliseconds into a frame of blocks that light up and clear in waves. The
 * timeline reduces its time to the running loop, a block's order in the grid gives its phase
 * there, and the phase becomes the opacity, scale, offset and highlight that the painter draws.
 * Layers that depend only on size, pixel ratio and picture are kept between frames. Starting the
 * finish pins the current loop, and from then on no block clears.
 */
#include "viewer/preview_loading_wave.h"

#include "theme/app_colors.h"
#include "theme/curves.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace preview_loading {

namespace {

QEasingCurve bezier(QPointF first, QPointF second) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

// A block springs up past its place and settles back.
const QEasingCurve& springUp() {
    static const QEasingCurve curve = bezier(QPointF(0.3, 1.35), QPointF(0.6, 1.0));
    return curve;
}
const QEasingCurve& easeOut() {
    static const QEasingCurve curve = Curves::easeOut();
    return curve;
}
const QEasingCurve& easeIn() {
    static const QEasingCurve curve = bezier(QPointF(0.42, 0), QPointF(1, 1));
    return curve;
}

// The two olive tones the plain blocks are blended from.
constexpr QRgb earlyTone = 0xFF1A2212;
constexpr QRgb lateTone = 0xFF4A5A30;


constexpr QRgb highlightGold = 0xFFD2B667;

}  // namespace

// Solves 0.9 * reveal + revealMs = expected, so the block of order 0.9 is fully lit just as the
// expected wait ends. 3000 ms gives a reveal of about 2911; waits under 758 ms or over 4538 ms
// meet the clamp.
Pace Pace::forExpected(std::optional<std::chrono::milliseconds> expected) {
    if (!expected) return Pace{};
    const double reveal = (double(expected->count()) - revealMs) / 0.9;
    return Pace{std::clamp(reveal, shortestReveal, longestReveal)};
}

void Timeline::setTime(double ms) {
    t_ = ms;
    emit changed();
}

// Only the first loop runs at the timeline's own pace; later ones are counted from its end in
// default cycles of 2660 ms. If the first pace is the default too, t = 6000 gives k = 1 and an
// origin of 5320.
std::pair<Pace, double> Timeline::loop() const {
    if (finish_) return {finish_->pace, finish_->origin};
    const double first = pace_.cycle();
    if (t_ < first) return {pace_, 0};
    const Pace standard;
    const double k = std::floor((t_ - first) / standard.cycle());
    return {standard, first + k * standard.cycle()};
}

// At the default pace a block of order 0.5 lights from 525 to 905 ms of the loop and clears from
// 2030 to 2290 ms. Clearing is tested first, because the reveal progress is past 1 by then and
// would still report the block as lit.
BlockPhase Timeline::phaseOf(double order) const {
    const auto [pace, origin] = loop();
    const double a = t_ - origin;
    if (!finish_) {
        const double clearing = pace.clearStart() + clearStaggerMs * order;
        if (a >= clearing) {
            const double g = (a - clearing) / clearMs;
            return g < 1 ? BlockPhase{BlockPhase::Kind::clearing, g} : BlockPhase{BlockPhase::Kind::gone, 1};
        }
    }
    double g = (a - order * pace.reveal) / revealMs;
    if (finish_) {
        const double e = finish_->share;
        const double v = e < 1 ? std::clamp((order - e) / (1 - e), 0.0, 1.0) : 0.0;
        // The larger progress wins, so a block already lighting never steps back. If the finish
        // begins at 525 ms of a default loop, share is 0.5 and a block of order 0.75 gets v = 0.5:
        // it lights from 575 to 695 ms instead of about 788 to 1168.
        g = std::max(g, (a - finish_->startedAt - finishStaggerMs * v) / finishRevealMs);
    }
    if (g > 0) return {BlockPhase::Kind::revealing, std::min(g, 1.0)};
    return {BlockPhase::Kind::hidden, 0};
}

bool Timeline::startFinish() {
    if (finish_) return true;
    const auto [pace, origin] = loop();
    const double at = t_ - origin;
    // The last block, order 1, is fully lit at this moment. Clearing starts holdMs later, so a
    // finish never begins on a loop whose blocks are already going.
    if (at >= pace.reveal + revealMs) return false;
    finish_ = Finish{at, std::clamp(at / pace.reveal, 0.0, 1.0), origin, pace};
    return true;
}

std::optional<double> Timeline::finishEnd() const {
    if (!finish_) return std::nullopt;
    // With share at 1 every block has v = 0, so the stagger drops out. A finish begun at 525 ms of
    // a default loop ends at 525 + 100 + 120 = 745 ms after the origin.
    return finish_->origin + finish_->startedAt + (finish_->share >= 1 ? 0 : finishStaggerMs) + finishRevealMs;
}

// The shorter side gets six cells, the longer as many nearly square ones as fit, from 1 to 64. For
// 360 by 780 the cell and its gap take 59.5, and 777 / 59.5 rounds to 13 rows; block sizes are
// then worked out again so that blocks and gaps fill the area exactly.
Grid Grid::forSize(QSize size) {
    Grid grid;
    grid.size = size;
    if (size.width() <= 0 || size.height() <= 0) return grid;
    const double width = size.width();
    const double height = size.height();
    const bool portrait = height >= width;
    const double shorter = portrait ? width : height;
    const double longer = portrait ? height : width;
    const double cell = (shorter - (cellsAcross + 1) * gap) / cellsAcross + gap;
    const double along = cell > 0 ? std::round((longer - gap) / cell) : 1;
    const int cells = int(std::clamp(along, 1.0, double(mostCells)));
    const int columns = portrait ? cellsAcross : cells;
    const int rows = portrait ? cells : cellsAcross;
    grid.columns = columns;
    grid.rows = rows;
    const double rowHeight = (height - (rows + 1) * gap) / rows;
    const double columnWidth = (width - (columns + 1) * gap) / columns;
    // An area too small for its gaps keeps its column and row counts but has no blocks.
    if (rowHeight <= 0 || columnWidth <= 0) return grid;
    // The largest sum the loop below can reach, so order stays within 0 to 1: 12 + 2.5 = 14.5 for
    // 13 rows and 6 columns. A column weighs half a row, so the wave crosses two columns while it
    // climbs one row.
    const double divisor = (rows - 1) + 0.5 * (columns - 1);
    grid.blocks.reserve(rows * columns);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const double order = divisor == 0 ? 0 : ((rows - i - 1) + 0.5 * j) / divisor;
            grid.blocks.append(Block{QRectF(gap + j * (columnWidth + gap), gap + i * (rowHeight + gap), columnWidth, rowHeight),
                                     order, AppColors::lerp(QColor::fromRgba(earlyTone), QColor::fromRgba(lateTone), 0.15 + 0.7 * order)});
        }
    }
    return grid;
}

std::optional<BlockLook> lookOf(const Block& block, const Timeline* timeline, bool withPicture) {
    if (!timeline) return BlockLook{withPicture ? 0.18 : 0.5, 1, 0, 0};
    const BlockPhase phase = timeline->phaseOf(block.order);
    switch (phase.kind) {
    case BlockPhase::Kind::revealing: {
        const double g = phase.progress;
        // Rises a little above 1 before it ends, so the block is briefly larger than its place. It
        // starts at 0.55 of its size, shifted up by 0.22 of its height, and is opaque from g = 0.6
        // while the highlight lasts until g = 1.
        const double h = springUp().valueForProgress(g);
        return BlockLook{easeOut().valueForProgress(std::clamp(g / 0.6, 0.0, 1.0)), 0.55 + 0.45 * h,
                         -0.22 * block.rect.height() * (1 - h), (1 - g) * (1 - g)};
    }
    case BlockPhase::Kind::clearing: {
        const double g = phase.progress;
        return BlockLook{1 - easeIn().valueForProgress(g), 1 - 0.08 * g, 0, 0};
    }
    case BlockPhase::Kind::hidden:
    case BlockPhase::Kind::gone: break;
    }
    return std::nullopt;
}

// The larger ratio wins, so the picture overflows on one axis instead of leaving a strip bare. 100
// by 200 over 360 by 780 scales by 3.9 to 390 by 780, placed at x = -15.
QRectF BlocksPainter::coverRect(QSizeF picture, QSizeF area) {
    if (picture.isEmpty() || area.isEmpty()) return {};
    const double scale = std::max(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF scaled = picture * scale;
    return QRectF(QPointF((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2), scaled);
}

void BlocksPainter::setPicture(const QImage& picture) {
    // Copies of one image share their cache key, so handing over the same picture again keeps the
    // layers.
    if (picture.cacheKey() == picture_.cacheKey()) return;
    picture_ = picture;
    stale_ = true;
}

// Has to run before a layer is read. The order inside matters: the ground takes the finished cover
// and dims it, and the lit layer starts as a copy of that dimmed ground.
void BlocksPainter::prepare(QSize size, qreal dpr) {
    if (grid_.size != size) {
        grid_ = Grid::forSize(size);
        stale_ = true;
    }
    if (!stale_ && dpr == dpr_) return;
    stale_ = false;
    still_ = QPixmap();
    dpr_ = dpr;
    // Both at device pixels and without a ratio of their own: the brush is then scaled by
    // exactly 1 / dpr, whatever the paint engine makes of ratios on textures.
    const QSize pixels = (QSizeF(size) * dpr).toSize();
    ground_ = QPixmap(pixels);
    ground_.fill(QColor::fromRgba(ground));
    cover_ = QPixmap();
    lit_ = QPixmap();
    // A null cover_ is what tells paintBlocks() to use the plain colours.
    if (picture_.isNull()) return;
    // Scaled once, with smooth filtering, to exactly the pixels it covers: each frame then only
    // samples it, untransformed.
    const QRectF cover = coverRect(picture_.size(), size);
    cover_ = QPixmap(pixels);
    cover_.fill(QColor::fromRgba(ground));
    {
        QPainter p(&cover_);
        p.scale(dpr, dpr);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(cover, picture_);
    }
    {
        QPainter p(&ground_);
        p.drawPixmap(0, 0, cover_);
        p.fillRect(ground_.rect(), QColor(0, 0, 0, qRound(255 * dim)));
    }
    // Every block lit in place over the ground, as a frame fills it: a block standing lit is
    // then copied from here rather than filled again.
    lit_ = ground_.copy();
    QPainter p(&lit_);
    p.scale(dpr, dpr);
    p.setRenderHint(QPainter::Antialiasing);
    QBrush texture(cover_);
    texture.setTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    QPainterPath blocks;
    for (const Block& block : grid_.blocks) blocks.addRoundedRect(block.rect, radius, radius);
    p.fillPath(blocks, texture);
}

void BlocksPainter::paint(QPainter& painter, QSize size, const Timeline* timeline) {
    if (size.width() <= 0 || size.height() <= 0) return;
    prepare(size, painter.device() ? painter.device()->devicePixelRatioF() : 1);
    if (!timeline) {
        // Standing blocks look the same every frame: drawn once, then copied.
        if (still_.isNull()) {
            still_ = QPixmap(ground_.size());
            QPainter p(&still_);
            p.scale(dpr_, dpr_);
            paintBlocks(p, size, nullptr);
        }
        painter.drawPixmap(QRectF(QPointF(), QSizeF(size)), still_, QRectF(still_.rect()));
        return;
    }
    paintBlocks(painter, size, timeline);
}

void BlocksPainter::paintBlocks(QPainter& painter, QSize size, const Timeline* timeline) {
    painter.save();
    painter.drawPixmap(QRectF(QPointF(), QSizeF(size)), ground_, QRectF(ground_.rect()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool withPicture = !cover_.isNull();
    QBrush texture;
    if (withPicture) {
        texture = QBrush(cover_);
        texture.setTransform(QTransform::fromScale(1 / dpr_, 1 / dpr_));
    }
    const QColor light = withPicture ? QColor(Qt::white) : QColor::fromRgba(highlightGold);
    const double lightShare = withPicture ? 0.14 : 0.22;
    // Blocks that stand lit in place are copied from the lit layer, each with the ground around
    // it; one a moving block reaches into is filled, with the others like it in a single pass.
    QList<QRectF> settled;
    QList<QRectF> moving;
    for (const Block& block : grid_.blocks) {
        const auto look = lookOf(block, timeline, withPicture);
        if (!look || look->opacity <= 0) continue;
        QRectF rect = block.rect;
        double corner = radius;
        if (look->scale != 1 || look->offset != 0) {
            const QPointF centre = rect.center() + QPointF(0, look->offset);
            rect.setSize(rect.size() * look->scale);
            rect.moveCenter(centre);
            corner *= look->scale;
        }
        // Only a block that looks exactly as it does in lit_ may be copied. Without a picture lit_
        // is null, so every visible block is filled instead.
        if (withPicture && look->opacity >= 1 && look->highlight <= 0 && look->scale == 1 && look->offset == 0) {
            settled << rect;
            continue;
        }
        moving << rect;
        painter.setOpacity(std::min(look->opacity, 1.0));
        painter.setBrush(withPicture ? texture : QBrush(block.color));
        painter.drawRoundedRect(rect, corner, corner);
        if (look->highlight > 0) {
            painter.setOpacity(std::min(1.0, look->highlight * lightShare * look->opacity));
            painter.setBrush(light);
            painter.drawRoundedRect(rect, corner, corner);
        }
    }
    painter.setOpacity(1);
    QPainterPath reached;
    const QRect layer = lit_.rect();
    for (const QRectF& rect : std::as_const(settled)) {
        // Whole device pixels with the edge's smoothing, so the copy is the fill to the pixel.
        const QRect pixels = QRectF(rect.topLeft() * dpr_, rect.size() * dpr_).toAlignedRect().adjusted(-1, -1, 1, 1) & layer;
        const QRectF area(QPointF(pixels.topLeft()) / dpr_, QSizeF(pixels.size()) / dpr_);
        const QRectF near = area.adjusted(-1 / dpr_, -1 / dpr_, 1 / dpr_, 1 / dpr_);   // a moving edge's smoothing
        // A copy carries a margin of bare ground and is drawn after the moving blocks, so it would
        // cut into a neighbour that reaches over that margin.
        const bool overlapped = std::any_of(moving.cbegin(), moving.cend(), [&](const QRectF& other) { return other.intersects(near); });
        if (overlapped) reached.addRoundedRect(rect, radius, radius);
        else painter.drawPixmap(area, lit_, QRectF(pixels));
    }
    if (!reached.isEmpty()) painter.fillPath(reached, texture);
    painter.restore();
}

}  // namespace preview_loading
