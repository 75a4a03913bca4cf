#pragma once

#include "widgets/modal_route.h"

#include <QRectF>
#include <QSizeF>

#include <functional>

class SheetModalScope;

// Where a sheet may lie in a window: below the comfortable size it fills the window with no
// margin, else it keeps within 520 × (84 % of the height) and 24 inside that.
struct SheetPlacement {
    QSizeF limit;
    qreal margin = 0;

    static constexpr QSizeF comfortable{568, 360};
    static constexpr qreal maxWidth = 520;
    static constexpr qreal maxHeightFactor = 0.84;
    static constexpr qreal comfortableMargin = 24;

    static SheetPlacement forWindow(const QSizeF& window);
    // The surface's rect in the window, centred, for content of `heightForWidth`.
    QRectF surface(const QSizeF& window, const std::function<qreal(qreal width)>& heightForWidth) const;
};

// True when a window below `comfortable` in either direction should show its modal full size.
bool modalFillsWindow(const QSizeF& window, const QSizeF& comfortable);

// The route of a sheet: the scrim barrier (click or Escape dismisses), a 200 ms ease-out-cubic
// entrance fading in and growing from 0.97 about the centre, the content centred by the
// placement rules on every resize. A sheet opened from a sheet takes its place: the one below
// fades out under it, keeping its scrim as the only one, and is back when it leaves.
class AppSheetRoute : public ModalRoute {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duration{200};
    static constexpr qreal startScale = 0.97;

    using Builder = std::function<QWidget*(QWidget* scope)>;
    explicit AppSheetRoute(const Builder& builder);

    QWidget* content() const;
    // Puts this sheet, not yet open, in the place of `below`, the topmost sheet of the window.
    void stackOver(AppSheetRoute* below);

protected:
    void placeContent() override;
    QList<QWidget*> cards() const override;
    void paintSnapshot(QPainter& painter, QWidget* card, const QPixmap& snapshot, qreal shown) override;

private:
    SheetModalScope* scope_;
};

// Opens a sheet over the window of `context` with the content `builder` makes (handed the
// sheet's scope as parent). Completes with the value the sheet closed with, invalid when it
// was dismissed or the window went.
QCoro::Task<QVariant> showAppSheet(QWidget* context, const AppSheetRoute::Builder& builder);
