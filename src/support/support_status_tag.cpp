/*
 * Draws a conversation's status as a small pill in the status's colour, with a width that follows
 * its label. One tone from toneOf() gives the text, the border and the fill, the last two at lower
 * alpha.
 */
#include "support/support_status_tag.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal tagFillAlpha = 0.12;
constexpr qreal tagBorderAlpha = 0.35;
constexpr int tagPaddingX = 9;
constexpr int tagHeight = 22;

AppTextStyle tagStyle() { return AppText::interfaceStyle(600, 11.5, 14); }

}  // namespace

SupportStatusTag::SupportStatusTag(SupportStatus status, QWidget* parent) : QWidget(parent), status_(status) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(status_.label());
}

void SupportStatusTag::setStatus(SupportStatus status) {
    if (status == status_) return;
    status_ = status;
    setAccessibleName(status_.label());
    // The width depends on the label, so the layout has to ask for sizeHint() again; update()
    // alone would repaint at the old width.
    updateGeometry();
    update();
}

QColor SupportStatusTag::toneOf(SupportStatus status) {
    switch (status) {
    case SupportStatus::waitingUser: return AppColors::accent();
    case SupportStatus::solved: return AppColors::online();
    case SupportStatus::closed: return AppColors::textMuted();
    // These share the neutral tone returned after the switch, as would a value with no case here.
    case SupportStatus::open:
    case SupportStatus::waitingAdmin: break;
    }
    return AppColors::textSecondary();
}

QSize SupportStatusTag::sizeHint() const {
    // The text width is rounded up so the label is not cut: 60.3 becomes 61, plus 18 of padding
    // gives 79.
    return {int(std::ceil(tagStyle().advance(status_.label()))) + 2 * tagPaddingX, tagHeight};
}

void SupportStatusTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tone = toneOf(status_);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(AppColors::withAlpha(tone, tagBorderAlpha), 1));
    painter.setBrush(AppColors::withAlpha(tone, tagFillAlpha));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    AppTextStyle style = tagStyle();
    style.color = tone;
    style.drawLine(painter, QRectF(rect()).adjusted(tagPaddingX, 0, -tagPaddingX, 0), status_.label(), Qt::AlignCenter);
}
