#include "widgets/hairline.h"

#include <QPainter>

Hairline::Hairline(int leftInset, int rightInset, QWidget* parent, const style::Hairline& st)
    : QWidget(parent), st_(st), left_(leftInset), right_(rightInset) {
    setFixedHeight(st.thickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Hairline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(left_, 0, std::max(0, width() - left_ - right_), st_.thickness), st_.color.resolve());
}
