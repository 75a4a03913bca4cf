/*
 * Draws a pressable tile: an icon on a round plate, a label below it and an optional value line.
 * The spec holds all the content; the setters change it and call refresh(), which derives the
 * dimming, the tap action and the spoken text from it together. A non-empty reason is what marks
 * the tile as disabled.
 */
#include "phones/grid_action.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal tilePress = 0.96;
constexpr qreal faceWidth = 104;
constexpr qreal narrowest = 64;

AppTextStyle labelStyle() { return AppText::label().withWeight(600).withColor(&AppColors::textPrimary); }

}  // namespace

GridAction::GridAction(Spec spec, QWidget* parent) : PressScale(tilePress, parent), spec_(std::move(spec)) {
    setFocusRadius(plate / 2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
}

// Only the icon's address is kept and it is read at each paint, so the IconSpec must outlive the
// tile.
GridAction::GridAction(const IconSpec& icon, const QString& label, Action tap, QWidget* parent)
    : GridAction(Spec{.icon = &icon, .label = label, .onTap = std::move(tap)}, parent) {}

void GridAction::setValue(std::optional<QString> value, std::optional<ColorRef> color) {
    spec_.value = std::move(value);
    spec_.valueColor = color;
    refresh();
}

void GridAction::setReason(const QString& reason) {
    if (reason == spec_.reason) return;
    spec_.reason = reason;
    refresh();
}

QColor GridAction::valueColor() const { return spec_.valueColor ? spec_.valueColor->resolve() : AppColors::textMuted(); }

// Label "Lock", value "Off" and reason "Offline" give "Lock, Off, Offline"; empty parts leave no
// stray comma.
QString GridAction::spokenOf(const QString& label, const std::optional<QString>& value, const QString& reason) {
    QStringList parts{label};
    if (value && !value->isEmpty()) parts << *value;
    if (!reason.isEmpty()) parts << reason;
    return parts.join(QStringLiteral(", "));
}

void GridAction::refresh() {
    const bool dimmed = !spec_.reason.isEmpty();
    setDimmed(dimmed);
    // A dimmed tile swaps its action for onDisabledTap, so the normal one cannot run while a
    // reason is set.
    setTapAction(dimmed ? spec_.onDisabledTap : spec_.onTap);
    setSemanticLabel(spokenOf(spec_.label, spec_.value, spec_.reason));
    update();
}

QSize GridAction::faceSizeHint() const {
    // The value line is counted even when there is no value, so tiles in a row share one height
    // and setting a value later moves nothing.
    return {int(faceWidth), int(std::ceil(plate + plateGap + labelStyle().lineHeight() + valueLine + bottomGap))};
}

QSize GridAction::faceMinimumSizeHint() const { return {int(narrowest), faceSizeHint().height()}; }

void GridAction::paintFace(QPainter& p, const QRectF& face) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(face.center().x() - plate / 2, face.top(), plate, plate);
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(AppColors::surface2());
    // The half-pixel inset keeps the one-wide outline, which is centred on its path, inside the
    // plate's bounds.
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF icon(circle.center().x() - plateIcon / 2, circle.center().y() - plateIcon / 2, plateIcon, plateIcon);
    IconPainter::paint(p, spec_.icon ? *spec_.icon : AppIcons::grid, icon, AppColors::textPrimary());
    const AppTextStyle label = labelStyle();
    const qreal labelTop = circle.bottom() + plateGap;
    label.drawLine(p, QRectF(face.left(), labelTop, face.width(), label.lineHeight()), spec_.label, Qt::AlignCenter);
    if (!spec_.value || spec_.value->isEmpty()) return;
    AppText::caption().withColor(valueColor()).drawLine(p, QRectF(face.left(), labelTop + label.lineHeight(), face.width(), valueLine),
                                                        *spec_.value, Qt::AlignCenter);
}
