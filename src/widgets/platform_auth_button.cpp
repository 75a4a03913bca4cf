/*
 * Draws a bordered button face with the Google mark and a label beside it. place() works out the
 * geometry for a given face: paintFace() draws from it, and shownText() and markRect() answer from
 * it for the current face. Pressing, focus and the hit area come from PressScale, which takes the
 * size hints and calls paintFace().
 */
#include "widgets/platform_auth_button.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "widgets/google_g.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal authButtonPressFactor = 0.97;
}

PlatformAuthButton::PlatformAuthButton(ColorRef fill, ColorRef textColor, qreal height, qreal fontSize, Action onTap,
                                       QWidget* parent)
    : PressScale(authButtonPressFactor, parent), fill_(fill), textColor_(textColor), height_(height), fontSize_(fontSize) {
    setMinimumTapSize(Density::tapTarget);
    setFocusRadius(radius);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTapAction(std::move(onTap));
}

AppTextStyle PlatformAuthButton::textStyle() const {
    return AppText::buttonSm().withSize(fontSize_).withColor(textColor_);
}

PlatformAuthButton::Placement PlatformAuthButton::place(const QRectF& face) const {
    const AppTextStyle style = textStyle();
    const qreal mark = GoogleG::size;
    // Clamped so that a face narrower than the mark and the gap leaves 0 for the text, not a
    // negative width.
    const qreal room = std::max<qreal>(0, face.width() - mark - markGap);
    const QString shown = style.elided(label(), room);
    // Measured after eliding, so a shortened label is centred by the width it really takes.
    const qreal textWidth = std::min(room, style.advance(shown));
    const qreal content = mark + markGap + textWidth;
    // Centred while it fits; pinned to the left edge when the box is narrower than the mark.
    const qreal left = std::max(face.left(), face.center().x() - content / 2);
    Placement placed;
    placed.mark = QRectF(left, face.center().y() - mark / 2, mark, mark);
    placed.text = QRectF(left + mark + markGap, face.top(), textWidth, face.height());
    placed.shown = shown;
    return placed;
}

QString PlatformAuthButton::shownText() const { return place(faceRect()).shown; }

QRectF PlatformAuthButton::markRect() const { return place(faceRect()).mark; }

void PlatformAuthButton::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 1 wide and centred on its path, so the path goes half a pixel inwards: on a face
    // 200 wide it runs from 0.5 to 199.5 and the border stays inside.
    const QRectF box = face.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(AppColors::border(), 1));
    painter.setBrush(fill_.resolve());
    painter.drawRoundedRect(box, radius, radius);
    const Placement placed = place(face);
    GoogleG::paint(painter, placed.mark);
    if (!placed.shown.isEmpty()) textStyle().drawLine(painter, placed.text, label(), Qt::AlignLeft | Qt::AlignVCenter);
}

QSize PlatformAuthButton::faceSizeHint() const {
    // The paddings and the gap make 52, to which the mark and the uncut label are added; rounding
    // up keeps a fractional advance from cutting the label.
    const qreal width = 2 * sidePadding + GoogleG::size + markGap + textStyle().advance(label());
    return {int(std::ceil(width)), int(std::ceil(height_))};
}

QSize PlatformAuthButton::faceMinimumSizeHint() const {
    return {int(std::ceil(GoogleG::size)), int(std::ceil(height_))};
}
