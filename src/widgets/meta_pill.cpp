#include "widgets/meta_pill.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int metaPillPadX = 10;
constexpr int metaPillPadY = 6;

AppTextStyle pillStyle() { return AppText::badge().withColor(&AppColors::textSecondary); }

}  // namespace

MetaPill::MetaPill(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize MetaPill::sizeHint() const {
    return {int(std::ceil(pillStyle().advance(text_))) + 2 * metaPillPadX, int(std::ceil(pillStyle().lineHeight())) + 2 * metaPillPadY};
}

void MetaPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::surface2());
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    pillStyle().drawLine(p, QRectF(rect()).adjusted(metaPillPadX, 0, -metaPillPadX, 0), text_, Qt::AlignCenter);
}
