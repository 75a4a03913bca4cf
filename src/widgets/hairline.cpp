#include "widgets/hairline.h"

#include "theme/app_colors.h"

#include <QPainter>

Hairline::Hairline(int leftInset, int rightInset, QWidget* parent) : QWidget(parent), left_(leftInset), right_(rightInset) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Hairline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(left_, 0, std::max(0, width() - left_ - right_), 1), AppColors::divider());
}
