/*
 * Restyles the running program when its palette or text scale changes. applyPalette and
 * refreshTextScale both install the style, palette and fonts on the application first and then
 * send a rebuild event through the widget tree of each top-level window. That order matters,
 * because the handlers read the current palette and text styles while they run. The style object
 * also lays out and paints the scroll bars and shapes the tooltips, taking the wishes of single
 * widgets from dynamic properties named in AppTheme.
 */
#include "widgets/app_theme.h"

#include "theme/app_colors.h"
#include "theme/app_fonts.h"
#include "theme/app_text.h"
#include "theme/stock_style.h"
#include "util/build_phase.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleHintReturnMask>
#include <QStyleOption>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// `relayout`: sizes changed too (the text scale), so every layout measures its widgets again.
void rebuildWindows(bool relayout) {
    BuildPhase::Scope building;
    QList<QPointer<QWidget>> windows;
    // Collected as guarded pointers, since a handler in one window may close and delete another
    // before its turn comes.
    for (QWidget* window : QApplication::topLevelWidgets()) windows.append(window);
    for (const QPointer<QWidget>& window : windows) {
        if (!window) continue;
        // A handler may recreate its children: the ones it deletes are skipped, and the ones it
        // makes are built in the new palette already.
        QList<QPointer<QWidget>> all{window.data()};
        for (QWidget* child : window->findChildren<QWidget*>()) all.append(child);
        for (const QPointer<QWidget>& widget : all) {
            if (!widget) continue;
            // sendEvent runs the handler at once, inside this loop, so the widget may be gone when
            // it returns; hence the second check below.
            QEvent rebuild(AppTheme::rebuildEvent());
            QCoreApplication::sendEvent(widget, &rebuild);
            if (!widget) continue;
            if (relayout) {
                // Cached sizes are dropped in the widget's own layout, and updateGeometry then
                // tells the layout above it that its hint may differ.
                if (QLayout* layout = widget->layout()) layout->invalidate();
                widget->updateGeometry();
            }
            widget->update();
        }
    }
}

// The platform's style with the tooltip's delay and shape (its fill, rounded; the window is
// cut to the rounded shape, so nothing shows beyond the corners), what widgets say of their
// own password character and text cursor, and the program's one scroll bar, drawn here so
// that no platform's bar with its step buttons shows anywhere.
class StockStyle final : public QProxyStyle {
public:
    // Only the address is kept, so the style values must outlive this object; applyStock also
    // compares that address to see whether the style is still the right one.
    explicit StockStyle(const style::Stock& st) : st_(&st) {}

    const style::Stock* stock() const { return st_; }

    using QProxyStyle::polish;
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (qobject_cast<QScrollBar*>(widget)) widget->setAttribute(Qt::WA_Hover);   // the thumb lights up
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return int(st_->toolTipWakeUp.count());
        // Transient bars would fade out when idle; zero keeps them in place.
        if (hint == SH_ScrollBar_Transient) return 0;
        // A widget that has not set the property falls through to the platform's character at the
        // end.
        if (hint == SH_LineEdit_PasswordCharacter && widget) {
            const QVariant mask = widget->property(AppTheme::passwordCharacterProperty);
            if (mask.isValid()) return mask.toChar().unicode();
        }
        if (hint == SH_ToolTip_Mask && option) {
            if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returned))
                mask->region = QRegion(toolTip(option->rect).toFillPolygon().toPolygon());
            // Nonzero tells Qt that the mask applies; the region itself went out through
            // `returned`.
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth) {
            // A line edit asks without naming itself; its option does.
            const QObject* asker = widget ? widget : option ? option->styleObject : nullptr;
            // A width of zero keeps Qt's cursor from showing in widgets that draw their own.
            if (asker && asker->property(AppTheme::ownCursorProperty).toBool()) return 0;
        }
        // A floating bar reports an overlap equal to its extent, so the scroll area keeps its full
        // viewport and the bar lies over the content. Any other bar overlaps by 0 and takes its
        // extent from the viewport.
        const bool floats = widget && widget->property(AppTheme::scrollBarFloatsProperty).toBool();
        if (metric == PM_ScrollBarExtent) return floats ? st_->floatingScrollBarExtent() : st_->scrollBarExtent;
        if (metric == PM_ScrollBarSliderMin) return st_->scrollThumbMinLength;
        if (metric == PM_ScrollView_ScrollBarOverlap) return floats ? st_->floatingScrollBarExtent() : 0;
        if (metric == PM_ScrollView_ScrollBarSpacing) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_ScrollBar) return size;   // the extent alone, nothing added around it
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (control == CC_ScrollBar)
            if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) return scrollBarPart(*bar, part, widget);
        return QProxyStyle::subControlRect(control, option, part, widget);
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& point,
                                     const QWidget* widget) const override {
        if (control == CC_ScrollBar) {
            if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
                // The groove contains the thumb and both pages, so it is tried last; tried first,
                // it would claim every point on the track.
                for (SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage, SC_ScrollBarGroove})
                    if (scrollBarPart(*bar, part, widget).contains(point)) return part;
                return SC_None;
            }
        }
        return QProxyStyle::hitTestComplexControl(control, option, point, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control == CC_ScrollBar) {
            if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
                paintScrollBar(*bar, *painter, widget);
                return;
            }
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_PanelTipLabel) return QProxyStyle::drawPrimitive(element, option, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(toolTip(option->rect), st_->toolTipFill.resolve());
        painter->restore();
    }

private:
    // The parts of a bar: the track inside its insets, the thumb on it and the pages beside
    // the thumb. There are no step buttons.
    QRect scrollBarPart(const QStyleOptionSlider& bar, SubControl part, const QWidget* widget) const {
        const bool vertical = bar.orientation == Qt::Vertical;
        QMargins extra = widget ? widget->property(AppTheme::scrollBarInsetsProperty).value<QMargins>() : QMargins();
        const QMargins corners = cornerInsets(bar.rect, vertical, widget);
        // The larger of the two insets wins on each side; they are not added. A wish of 8 at the
        // top with a corner reach of 12 gives 12.
        extra = QMargins(std::max(extra.left(), corners.left()), std::max(extra.top(), corners.top()),
                         std::max(extra.right(), corners.right()), std::max(extra.bottom(), corners.bottom()));
        const int inset = st_->scrollTrackInset;
        QRect track = vertical ? bar.rect.adjusted(0, inset + extra.top(), 0, -inset - extra.bottom())
                               : bar.rect.adjusted(inset + extra.left(), 0, -inset - extra.right(), 0);
        if (track.isEmpty()) track = bar.rect;   // too short for its insets
        const int length = vertical ? track.height() : track.width();
        // Widened before subtracting, because the span between two int limits may not fit an int.
        const qint64 range = qint64(bar.maximum) - bar.minimum;
        // With nothing to scroll the thumb fills the track.
        int thumb = length;
        if (range > 0) {
            // The thumb's share of the track is the page's share of the content. A track of 200, a
            // range of 300 and a page of 100 give 200 * 100 / 400 = 50.
            const qint64 share = qint64(length) * std::max(bar.pageStep, 0) / (range + std::max(bar.pageStep, 0));
            // The lower bound is capped at the track's length, since clamp needs its bounds in
            // order and a short track may be under the minimum thumb.
            thumb = int(std::clamp<qint64>(share, std::min(st_->scrollThumbMinLength, length), length));
        }
        // The thumb's start moves over the track less the thumb. Continuing with a thumb of 50 on
        // 200, position 150 of 0 to 300 starts it at 75, so the pages cover 0 to 75 and 125 to
        // 200.
        const int start = sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, length - thumb, bar.upsideDown);
        const auto along = [&](int from, int size) {
            return vertical ? QRect(track.x(), track.y() + from, track.width(), size)
                            : QRect(track.x() + from, track.y(), size, track.height());
        };
        QRect found;
        switch (part) {
        case SC_ScrollBarGroove: found = track; break;
        case SC_ScrollBarSlider: found = along(start, thumb); break;
        case SC_ScrollBarSubPage: found = along(0, start); break;
        case SC_ScrollBarAddPage: found = along(start + thumb, length - start - thumb); break;
        default: return {};
        }
        // The parts are computed left to right; a horizontal bar is mirrored inside its rectangle
        // for right-to-left layouts, a vertical one needs no mirroring.
        return vertical ? found : visualRect(bar.direction, bar.rect, found);
    }

    // How far a bar's track keeps from its ends to stay clear of the rounded corners of the
    // nearest ancestor clipped to them: an end that runs into a corner's square stops where
    // the corner begins.
    static QMargins cornerInsets(const QRect& rect, bool vertical, const QWidget* widget) {
        if (!widget) return {};
        for (const QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
            const QVariant corners = above->property(AppTheme::roundedCornersProperty);
            // The nearest ancestor that has the property decides alone: even with a radius of 0
            // the search stops there.
            if (!corners.isValid()) continue;
            const int radius = int(std::ceil(corners.toReal()));
            if (radius <= 0) return {};
            // Bar and box are compared in the ancestor's coordinates, however deep the bar is
            // nested.
            const QRect bar(widget->mapTo(above, rect.topLeft()), rect.size());
            const QRect box = above->rect();
            // How deep an end of the bar reaches into the band `radius` wide along an edge.
            const auto into = [radius](int gap) { return std::max(0, radius - gap); };
            if (vertical) {
                // A bar that lies wholly between the corner squares touches no curve. In a box
                // from 0 to 99 with a radius of 12, that means a left of at least 12 and a right
                // of at most 87.
                if (bar.left() > box.left() + radius - 1 && bar.right() < box.right() - radius + 1) return {};
                return {0, into(bar.top() - box.top()), 0, into(box.bottom() - bar.bottom())};
            }
            if (bar.top() > box.top() + radius - 1 && bar.bottom() < box.bottom() - radius + 1) return {};
            return {into(bar.left() - box.left()), 0, into(box.right() - bar.right()), 0};
        }
        return {};
    }

    void paintScrollBar(const QStyleOptionSlider& bar, QPainter& painter, const QWidget* widget) const {
        if (bar.maximum <= bar.minimum) return;   // nothing to scroll: no bar to see
        const bool vertical = bar.orientation == Qt::Vertical;
        const qreal thickness = st_->scrollThumbWidth;
        // The line the track and thumb run along, on the bar's outer side.
        const auto line = [&](const QRect& part) {
            const QRectF r(part);
            if (!vertical) return QRectF(r.left(), r.bottom() + 1 - st_->scrollThumbOuterGap - thickness, r.width(), thickness);
            const qreal x = bar.direction == Qt::RightToLeft ? r.left() + st_->scrollThumbOuterGap
                                                            : r.right() + 1 - st_->scrollThumbOuterGap - thickness;
            return QRectF(x, r.top(), thickness, r.height());
        };
        const qreal radius = thickness / 2;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(st_->scrollTrack.resolve());
        painter.drawRoundedRect(line(scrollBarPart(bar, SC_ScrollBarGroove, widget)), radius, radius);
        // The sunken state alone may come from a press on the track, so the thumb must also be the
        // active part.
        const bool pressed = (bar.state & State_Sunken) && (bar.activeSubControls & SC_ScrollBarSlider);
        const qreal alpha = pressed                          ? st_->scrollThumbPressedAlpha
                            : (bar.state & State_MouseOver) ? st_->scrollThumbHoverAlpha
                                                            : st_->scrollThumbAlpha;
        // A widget may bring its own thumb colour; the alpha for resting, hovered and pressed
        // still applies to it.
        const QVariant own = widget ? widget->property(AppTheme::scrollThumbProperty) : QVariant();
        const QColor thumb = own.isValid() ? own.value<QColor>() : st_->scrollThumb.resolve();
        painter.setBrush(AppColors::withAlpha(thumb, alpha));
        painter.drawRoundedRect(line(scrollBarPart(bar, SC_ScrollBarSlider, widget)), radius, radius);
        painter.restore();
    }

    QPainterPath toolTip(const QRect& rect) const {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect), st_->toolTipRadius, st_->toolTipRadius);
        return shape;
    }

    const style::Stock* st_;
};

}  // namespace

QEvent::Type AppTheme::rebuildEvent() {
    // Registered once and kept: another call to registerEventType would yield a new number, and
    // senders and handlers would no longer agree.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

PaletteNotifier& AppTheme::notifier() {
    static PaletteNotifier value;
    return value;
}

QPalette AppTheme::buildTheme() { return buildTheme(style::Stock::standard()); }

QPalette AppTheme::buildTheme(const style::Stock& st) {
    const AppPalette& c = AppColors::palette();
    QPalette p;
    // Inactive gets the same colours as Active, so a window does not change its look when it loses
    // the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c.bg);
        p.setColor(group, QPalette::Base, c.surface1);
        p.setColor(group, QPalette::AlternateBase, c.surface2);
        p.setColor(group, QPalette::Button, c.surface1);
        p.setColor(group, QPalette::WindowText, c.textPrimary);
        p.setColor(group, QPalette::Text, c.textPrimary);
        p.setColor(group, QPalette::ButtonText, c.textPrimary);
        p.setColor(group, QPalette::PlaceholderText, c.textMuted);
        p.setColor(group, QPalette::BrightText, c.onAccent);
        p.setColor(group, QPalette::Highlight, AppColors::withAlpha(st.selection.resolve(), st.selectionAlpha));
        p.setColor(group, QPalette::HighlightedText, c.textPrimary);
        p.setColor(group, QPalette::Link, c.accent);
        p.setColor(group, QPalette::Mid, c.divider);
        p.setColor(group, QPalette::Midlight, c.border);
        p.setColor(group, QPalette::ToolTipBase, st.toolTipFill.resolve());
        p.setColor(group, QPalette::ToolTipText, st.toolTipText.resolve());
    }
    // Has to follow the loop, which writes the normal text colours into the Disabled group too.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.textDisabled);
    return p;
}

QFont AppTheme::stockFont() {
    // Starts from the application's present font and replaces only the families, so the size and
    // weight set there remain.
    QFont font = QApplication::font();
    font.setFamilies({AppFonts::family(AppFonts::Face::interface)});
    return font;
}

void AppTheme::applyStock() { applyStock(style::Stock::standard()); }

void AppTheme::applyStock(const style::Stock& st) {
    const auto* current = dynamic_cast<StockStyle*>(QApplication::style());
    // A new style is installed only if the present one is of another kind or built on other
    // values, as setStyle polishes the widgets anew. The application owns the style it is given
    // and deletes the one before.
    if (!current || current->stock() != &st) QApplication::setStyle(new StockStyle(st));
    const QPalette stock = buildTheme(st);
    QApplication::setPalette(stock);
    QApplication::setFont(stockFont());
    // Tooltips keep a palette and font of their own, apart from the application's, so both are set
    // again.
    QToolTip::setPalette(stock);
    QToolTip::setFont(AppText::caption().font());
}

// Returns false and leaves the windows alone when AppColors does not take the palette. On true the
// stock palette is already in place, while the rebuild of the windows may still be waiting for a
// running build to end.
bool applyPalette(const AppPalette& palette) {
    if (!AppColors::setPalette(palette)) return false;
    AppTheme::applyStock();
    // Views read colours from the current palette, not from an inherited one, so each is told.
    BuildPhase::runOrDefer(qApp, [] {
        rebuildWindows(false);
        // Sent after the windows are rebuilt, so listeners meet widgets that have already handled
        // the new colours.
        emit AppTheme::notifier().paletteChanged();
    });
    return true;
}

void refreshTextScale() {
    // The tooltip font is built from the caption style at the scale of the moment.
    AppTheme::applyStock();
    // Uses the relayout form because the text measures have changed; the palette has not, so
    // paletteChanged is not sent.
    BuildPhase::runOrDefer(qApp, [] { rebuildWindows(true); });
}
