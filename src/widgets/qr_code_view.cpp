#include "widgets/qr_code_view.h"

#include "platform/qr_codes.h"

#include <QPainter>

#include <algorithm>

QrCodeView::QrCodeView(const QString& text, int side, QWidget* parent)
    : QWidget(parent), text_(text), code_(QrCodes::draw(text)) {
    setFixedSize(side, side);
    // The code itself means nothing read aloud; the sheet says what to do with it.
    setAccessibleName(QString());
}

void QrCodeView::paintEvent(QPaintEvent*) {
    if (code_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);   // readers need dark modules on light whatever the palette
    p.drawRoundedRect(QRectF(rect()), plateRadius, plateRadius);
    // Whole pixels per module keep every module the same size.
    const qreal room = std::min(width(), height()) - 2 * platePadding;
    const int module = std::max(1, int(room / code_.width()));
    const int side = module * code_.width();
    const QRect target((width() - side) / 2, (height() - side) / 2, side, side);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, code_);
}
