/*
 * Shows the current value in a bordered box and, on a tap, runs a coroutine that opens a menu of
 * the options and waits for the choice. A choice is only reported through onChanged_; the box
 * keeps showing value_ until its owner calls setValue(). Value, label function and name also feed
 * the accessible label, which is a stored string and has to be set again whenever the value
 * changes.
 */
#include "widgets/select_box.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/detach.h"
#include "widgets/app_menu.h"

#include <QPainter>

#include <cmath>

SelectBox::SelectBox(const QVariant& value, const QList<QVariant>& options, LabelOf labelOf, ChangeAction onChanged,
                     const QString& name, bool enabled, QWidget* parent, const style::SelectBox& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), value_(value), options_(options), labelOf_(std::move(labelOf)),
      onChanged_(std::move(onChanged)), name_(name) {
    setHoverFill(true);
    setFocusRadius(st.radius);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setEnabled(enabled);
    PressScale::setSemanticLabel(semanticLabel());
    // A tap cannot wait for the menu, so the task is detached and runs on by itself.
    setTapAction([this] { detach(openMenu(), QStringLiteral("select box")); });
}

// Does not call onChanged_, so an owner may call it from that callback without a loop.
void SelectBox::setValue(const QVariant& value) {
    value_ = value;
    PressScale::setSemanticLabel(semanticLabel());
    update();
}

// Trimming drops the joining space when a part is empty: "Theme" and "Dark" give "Theme Dark",
// "Theme" and no value give "Theme".
QString SelectBox::semanticLabel() const { return (name_ + u' ' + valueText()).trimmed(); }

QColor SelectBox::textColor() const { return isEnabled() ? st_.text.resolve() : st_.disabledText.resolve(); }

QSize SelectBox::faceSizeHint() const { return {int(std::ceil(st_.width)), int(std::ceil(st_.height))}; }

void SelectBox::paintFace(QPainter& painter, const QRectF& face) {
    const qreal half = st_.borderWidth / 2;
    // Half the pen's width inside the face, so the stroke is not cut off at the edge.
    const QRectF box = face.adjusted(half, half, -half, -half);
    painter.setPen(QPen(st_.border.resolve(), st_.borderWidth));
    painter.setBrush(st_.fill.resolve());
    painter.drawRoundedRect(box, st_.radius, st_.radius);
    const qreal mid = face.center().y();
    const qreal chevron = st_.chevron;
    // Placed from the right edge inwards; the text then gets what is left before the chevron and
    // its gap, never less than zero.
    const qreal chevronLeft = face.right() - st_.paddingRight - chevron;
    const qreal textLeft = face.left() + st_.paddingLeft;
    const AppTextStyle style = AppText::label().withColor(textColor());
    style.drawLine(painter, QRectF(textLeft, mid - style.lineHeight() / 2,
                                   std::max<qreal>(0, chevronLeft - st_.chevronGap - textLeft), style.lineHeight()),
                   valueText());
    IconPainter::paint(painter, AppIcons::chevronDown, QRectF(chevronLeft, mid - chevron / 2, chevron, chevron),
                       st_.chevronColor.resolve(), st_.chevronStroke);
}

QCoro::Task<> SelectBox::openMenu() {
    if (!isVisible()) co_return;
    QList<AppMenuEntry> entries{AppMenuEntry::header(name_)};
    for (const QVariant& option : std::as_const(options_))
        entries << AppMenuEntry::action(labelOf_ ? labelOf_(option) : option.toString(), option);
    // Made before the wait, because the box may be deleted while the menu is open. An invalid
    // QVariant counts as no choice, and the comparison uses value_ as it is when the menu closes.
    auto choose = life_.guard([this](const QVariant& chosen) {
        if (chosen.isValid() && chosen != value_ && onChanged_) onChanged_(chosen);
    });
    choose(co_await showAppMenuUnder(this, this, entries, st_.width, value_));
}
