/*
 * Sizes, opens and paints modal sheets. `showAppSheet` makes a route, whose constructor wraps the
 * builder's content in a `SheetModalScope`, and that scope is the one card the route lays out and
 * paints. `placeContent` takes the limits from `SheetPlacement::forWindow` and the final rectangle
 * from `surface`. When the topmost route is already a sheet, `stackOver` must run before the new
 * one opens, so that the two share a single scrim.
 */
#include "widgets/app_sheet_route.h"

#include "theme/app_colors.h"
#include "theme/curves.h"
#include "widgets/app_sheet.h"

#include <QPainter>

#include <algorithm>

bool modalFillsWindow(const QSizeF& window, const QSizeF& comfortable) {
    return window.width() < comfortable.width() || window.height() < comfortable.height();
}

SheetPlacement SheetPlacement::forWindow(const QSizeF& window) {
    if (modalFillsWindow(window, comfortable)) return {window, 0};
    return {{maxWidth, maxHeightFactor * window.height()}, comfortableMargin};
}

// The margin comes off after the limit is applied, so the card is narrower than `maxWidth`. A 1000
// × 800 window gives a limit of 520 × 672, hence a width of 472 and room for 624; content 300 high
// then lies at (264, 250).
QRectF SheetPlacement::surface(const QSizeF& window, const std::function<qreal(qreal)>& heightForWidth) const {
    const qreal width = std::max<qreal>(0, std::min(limit.width(), window.width()) - 2 * margin);
    const qreal room = std::max<qreal>(0, std::min(limit.height(), window.height()) - 2 * margin);
    const qreal height = std::min(room, heightForWidth(width));
    return {(window.width() - width) / 2, (window.height() - height) / 2, width, height};
}

AppSheetRoute::AppSheetRoute(const Builder& builder)
    : ModalRoute(duration, Curves::easeOutCubic()), scope_(new SheetModalScope(nullptr, this)) {
    setBarrier(&AppColors::scrim);
    setBarrierLabel(QStringLiteral("Dismiss"));
    if (builder) scope_->setChild(builder(scope_));
}

QWidget* AppSheetRoute::content() const { return scope_->child(); }

void AppSheetRoute::placeContent() {
    const QSizeF area = size();
    // The height limit is a share of the whole window, its own title bar included; the sheet
    // is still centred in, and kept inside, the area the route covers under that bar.
    const QSizeF window(area.width(), std::max<qreal>(area.height(), this->window()->height()));
    const auto heightFor = [this](qreal width) -> qreal {
        return scope_->hasHeightForWidth() ? scope_->heightForWidth(int(width)) : scope_->sizeHint().height();
    };
    scope_->setGeometry(SheetPlacement::forWindow(window).surface(area, heightFor).toRect());
}

// The lower sheet's scrim serves both. Should that sheet be destroyed first, this one takes the
// scrim back, or nothing would dim the window. With `this` as the connection's context, the
// handler goes when this route does.
void AppSheetRoute::stackOver(AppSheetRoute* below) {
    setBarrier({});
    connect(below, &QObject::destroyed, this, [this] {
        setBarrier(&AppColors::scrim);
        update();
    });
    below->yieldTo(this);
}

QList<QWidget*> AppSheetRoute::cards() const { return {scope_}; }

void AppSheetRoute::paintSnapshot(QPainter& painter, QWidget* card, const QPixmap& snapshot, qreal shown) {
    const QRectF box = card->geometry();
    growFromCentre(painter, box, shown, startScale);
    painter.drawPixmap(box.topLeft(), snapshot);
}

QCoro::Task<QVariant> showAppSheet(QWidget* context, const AppSheetRoute::Builder& builder) {
    auto* route = new AppSheetRoute(builder);
    if (auto* below = qobject_cast<AppSheetRoute*>(ModalRoute::topOf(context))) route->stackOver(below);
    return ModalRoute::open(context, route);
}
