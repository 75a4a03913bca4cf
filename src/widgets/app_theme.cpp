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
#include <QStyleHintReturnMask>
#include <QStyleOption>
#include <QToolTip>
#include <QWidget>

namespace {

// `relayout`: sizes changed too (the text scale), so every layout measures its widgets again.
void rebuildWindows(bool relayout) {
    BuildPhase::Scope building;
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) windows.append(window);
    for (const QPointer<QWidget>& window : windows) {
        if (!window) continue;
        // A handler may recreate its children: the ones it deletes are skipped, and the ones it
        // makes are built in the new palette already.
        QList<QPointer<QWidget>> all{window.data()};
        for (QWidget* child : window->findChildren<QWidget*>()) all.append(child);
        for (const QPointer<QWidget>& widget : all) {
            if (!widget) continue;
            QEvent rebuild(AppTheme::rebuildEvent());
            QCoreApplication::sendEvent(widget, &rebuild);
            if (!widget) continue;
            if (relayout) {
                if (QLayout* layout = widget->layout()) layout->invalidate();
                widget->updateGeometry();
            }
            widget->update();
        }
    }
}

// The platform's style with the tooltip's delay and shape (its fill, rounded; the window is
// cut to the rounded shape, so nothing shows beyond the corners), and what widgets say of
// their own password character and text cursor.
class StockStyle final : public QProxyStyle {
public:
    explicit StockStyle(const style::Stock& st) : st_(&st) {}

    const style::Stock* stock() const { return st_; }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return int(st_->toolTipWakeUp.count());
        if (hint == SH_LineEdit_PasswordCharacter && widget) {
            const QVariant mask = widget->property(AppTheme::passwordCharacterProperty);
            if (mask.isValid()) return mask.toChar().unicode();
        }
        if (hint == SH_ToolTip_Mask && option) {
            if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returned))
                mask->region = QRegion(toolTip(option->rect).toFillPolygon().toPolygon());
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth) {
            // A line edit asks without naming itself; its option does.
            const QObject* asker = widget ? widget : option ? option->styleObject : nullptr;
            if (asker && asker->property(AppTheme::ownCursorProperty).toBool()) return 0;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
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
    QPainterPath toolTip(const QRect& rect) const {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect), st_->toolTipRadius, st_->toolTipRadius);
        return shape;
    }

    const style::Stock* st_;
};

}  // namespace

QEvent::Type AppTheme::rebuildEvent() {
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
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.textDisabled);
    return p;
}

QFont AppTheme::stockFont() {
    QFont font = QApplication::font();
    font.setFamilies({AppFonts::family(AppFonts::Face::interface)});
    return font;
}

void AppTheme::applyStock() { applyStock(style::Stock::standard()); }

void AppTheme::applyStock(const style::Stock& st) {
    const auto* current = dynamic_cast<StockStyle*>(QApplication::style());
    if (!current || current->stock() != &st) QApplication::setStyle(new StockStyle(st));
    const QPalette stock = buildTheme(st);
    QApplication::setPalette(stock);
    QApplication::setFont(stockFont());
    QToolTip::setPalette(stock);
    QToolTip::setFont(AppText::caption().font());
}

bool applyPalette(const AppPalette& palette) {
    if (!AppColors::setPalette(palette)) return false;
    AppTheme::applyStock();
    // Views read colours from the current palette, not from an inherited one, so each is told.
    BuildPhase::runOrDefer(qApp, [] {
        rebuildWindows(false);
        emit AppTheme::notifier().paletteChanged();
    });
    return true;
}

void refreshTextScale() {
    // The tooltip font is built from the caption style at the scale of the moment.
    AppTheme::applyStock();
    BuildPhase::runOrDefer(qApp, [] { rebuildWindows(true); });
}
