/*
 * Sizes and paints a toolbar button from its stored options and a style. The setters store the new
 * value and ask for a repaint; those that alter the width also call updateGeometry, so that the
 * surrounding layout takes the new size. look() alone picks the border, icon and label colours,
 * while paintFace chooses the fill by the same order of states. The size hint and measure() share
 * one frame sum, which keeps the width a pane predicts in step with the width the button asks for.
 */
#include "widgets/toolbar_button.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

AppTextStyle buttonLabelStyle(const style::ToolbarButton& st) { return AppText::chip().withSize(st.labelSize); }

// The frame around a labelled button's text: padding, icon, gap and the border on each side.
qreal buttonLabelledFrame(const style::ToolbarButton& st) {
    // Has to match the horizontal steps in paintFace, or the label's box there no longer fits its
    // text.
    return 2 * st.paddingX + st.icon + st.iconGap + 2 * st.borderWidth;
}

}  // namespace

// The style is kept by reference, so it must outlive the button.
ToolbarButton::ToolbarButton(Options options, QWidget* parent, const style::ToolbarButton& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), options_(std::move(options)) {
    setFocusRadius(st.radius);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setEnabled(options_.enabled);
    setSemanticLabel(options_.label);
    setAccessibleName(options_.label);   // named even while it has nothing to run
    if (options_.selected) PressScale::setSelected(true);
    relabel();
    // Moves the action out of options_, so options_.onTap holds nothing usable from here on.
    setTapAction(std::move(options_.onTap));
}

// With the default extra, a label 41.3 wide gives 20 + 22 + 41.3 = 83.3, rounded up to 84.
qreal ToolbarButton::measure(const QString& label, qreal extra, const style::ToolbarButton& st) {
    // 20 of the default extra are the button's side padding; the 22 are its icon, gap and border.
    // Rounded up as the button's own width is.
    return std::ceil(extra + (buttonLabelledFrame(st) - 2 * st.paddingX) + buttonLabelStyle(st).advance(label));
}

void ToolbarButton::setLabel(const QString& label) {
    if (label == options_.label) return;
    options_.label = label;
    setSemanticLabel(label);
    setAccessibleName(label);
    relabel();
    updateGeometry();
    update();
}

// Only the address is kept, so the icon must live as long as the button paints it. The size stays
// the same, because the hint reserves the icon's box even when there is no icon.
void ToolbarButton::setIcon(const IconSpec& icon) {
    options_.icon = &icon;
    update();
}

void ToolbarButton::setPrimary(bool primary) {
    if (primary == options_.primary) return;
    options_.primary = primary;
    update();
}

void ToolbarButton::setSelected(bool selected) {
    if (selected == options_.selected) return;
    options_.selected = selected;
    // Off is passed as no value instead of false, in line with the constructor, which tells the
    // base nothing for an unselected button.
    PressScale::setSelected(selected ? std::optional(true) : std::nullopt);
    update();
}

void ToolbarButton::setShowLabel(bool show) {
    if (show == options_.showLabel) return;
    options_.showLabel = show;
    relabel();
    updateGeometry();
    update();
}

// An icon alone still tells the pointer what it does.
void ToolbarButton::relabel() { setToolTip(options_.showLabel ? QString() : options_.label); }

ToolbarButton::Look ToolbarButton::look() const {
    const QColor accent = st_.accent.resolve();
    // Primary is tested before selected, here and in paintFace, so a button that is both looks
    // primary.
    if (options_.primary) {
        const QColor on = st_.onAccent.resolve();
        return {AppColors::withAlpha(accent, st_.primaryBorderAlpha), on, on};
    }
    if (options_.selected) return {AppColors::withAlpha(accent, st_.selectedBorderAlpha), accent, accent};
    return {st_.border.resolve(), st_.iconColor.resolve(), st_.label.resolve()};
}

QSize ToolbarButton::faceSizeHint() const {
    const qreal width = options_.showLabel ? buttonLabelledFrame(st_) + buttonLabelStyle(st_).advance(options_.label)
                                           : 2 * st_.iconOnlyPaddingX + st_.icon + 2 * st_.borderWidth;
    return {int(std::ceil(width)), int(std::ceil(st_.height))};
}

void ToolbarButton::paintFace(QPainter& painter, const QRectF& face) {
    const Look colours = look();
    // A pen is centred on its path, so the path moves in by half the border: at a width of 1 it
    // lies 0.5 inside and the stroke ends at the face's edge. The radius shrinks by the same half
    // to keep the outer curve.
    const qreal half = st_.borderWidth / 2;
    const QRectF edge = face.adjusted(half, half, -half, -half);
    painter.setPen(QPen(colours.border, st_.borderWidth));
    if (options_.primary) painter.setBrush(AppColors::fill(st_.accent.resolve()));
    else if (options_.selected) painter.setBrush(st_.selectedFill.resolve());
    else painter.setBrush(st_.fill.resolve());
    painter.drawRoundedRect(edge, st_.radius - half, st_.radius - half);

    const qreal padding = options_.showLabel ? st_.paddingX : st_.iconOnlyPaddingX;
    const qreal inner = face.left() + st_.borderWidth + padding;
    const QRectF iconBox(inner, face.center().y() - st_.icon / 2, st_.icon, st_.icon);
    if (options_.icon) IconPainter::paint(painter, *options_.icon, iconBox, colours.icon);
    if (!options_.showLabel) return;
    const qreal labelLeft = iconBox.right() + st_.iconGap;
    const QRectF labelBox(labelLeft, face.top(), face.right() - st_.borderWidth - st_.paddingX - labelLeft, face.height());
    buttonLabelStyle(st_).withColor(colours.label).drawLine(painter, labelBox, options_.label);
}
