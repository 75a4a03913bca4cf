#include "widgets/info_tip_card.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/reduced_motion.h"
#include "theme/shadows.h"
#include "widgets/info_button.h"
#include "widgets/overlay_layer.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

AppTextStyle titleStyle() { return AppText::labelStrong(); }
AppTextStyle bodyStyle(const style::InfoTip& st) { return AppText::interfaceStyle(400, st.bodySize, st.bodyLineHeight, st.body); }

QRectF wrapped(const AppTextStyle& style, const QString& text, qreal width) {
    return style.metrics().boundingRect(QRectF(0, 0, std::max<qreal>(1, width), 1e6), Qt::TextWordWrap, text);
}

// One container that speaks as a whole, read out when it appears.
class InfoTipCardAccessible final : public QAccessibleWidget {
public:
    explicit InfoTipCardAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::AlertMessage) {}
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* card = qobject_cast<InfoTipCard*>(object)) return new InfoTipCardAccessible(card);
    return nullptr;
}

void installAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace

InfoTipCard::InfoTipCard(const QString& title, const QString& body, InfoButton* button, QWidget* overlay,
                         const style::InfoTip& st)
    : QWidget(overlay), st_(st), title_(title), body_(body), button_(button),
      margin_(int(std::ceil(Shadows::extent(Shadows::orb())))) {
    installAccessible();
    setAccessibleName(title + QStringLiteral(". ") + body);
    if (ReducedMotion::enabled()) return;
    opacity_ = 0;
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(int(st_.fadeIn.count()));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toReal();
        update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize InfoTipCard::cardSize(const QSize& overlay, int top, int bottom) const {
    const int widest = std::clamp(overlay.width() - 2 * edge, 0, maxWidth);
    const int tallest = std::max(0, overlay.height() - 2 * edge - top - bottom);
    const int padX = st_.paddingLeft + st_.paddingRight;
    const qreal textWidth = widest - padX;
    const QRectF t = wrapped(titleStyle(), title_, textWidth);
    const QRectF b = wrapped(bodyStyle(st_), body_, textWidth);
    const int width = int(std::ceil(std::max(t.width(), b.width()))) + padX;
    const int height = int(std::ceil(t.height() + st_.titleGap + b.height())) + st_.paddingTop + st_.paddingBottom;
    return {std::min(width, widest), std::min(height, tallest)};
}

QPoint InfoTipCard::placement(const QSize& overlay, const QRect& anchor, const QSize& card, int top, int bottom) {
    const qreal w = overlay.width();
    const qreal h = overlay.height();
    const qreal centre = anchor.x() + anchor.width() / 2.0;
    const qreal x = std::clamp(centre - 22, qreal(edge), std::max<qreal>(edge, w - edge - card.width()));
    qreal y = anchor.y() + anchor.height() + 6;
    if (y + card.height() > h - edge - bottom) {
        y = anchor.y() - 6 - card.height();
        if (y < top + edge) y = std::max<qreal>(top + edge, h - edge - bottom - card.height());
    }
    return {int(std::round(x)), int(std::round(y))};
}

void InfoTipCard::place(const QRect& anchor) {
    const QSize overlay = parentWidget()->size();
    const QSize size = cardSize(overlay);
    const QRect card(placement(overlay, anchor, size), size);
    setGeometry(card.adjusted(-margin_, -margin_, margin_, margin_));
    OverlayLayer::setHitRect(this, QRect(QPoint(margin_, margin_), size));
}

void InfoTipCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    const QRectF card = QRectF(rect()).adjusted(margin_, margin_, -margin_, -margin_);
    const qreal radius = st_.radius;
    const qreal half = st_.borderWidth / 2;
    Shadows::paint(p, Shadows::orb(), card, radius);
    p.setPen(QPen(st_.border.resolve(), st_.borderWidth));
    p.setBrush(AppColors::sheen(st_.surface.resolve(), st_.sheen));
    p.drawRoundedRect(card.adjusted(half, half, -half, -half), radius - half, radius - half);

    const qreal left = card.left() + st_.paddingLeft;
    const qreal top = card.top() + st_.paddingTop;
    const qreal textWidth = card.width() - st_.paddingLeft - st_.paddingRight;
    const AppTextStyle title = titleStyle();
    const QRectF t = wrapped(title, title_, textWidth);
    title.drawWrapped(p, QRectF(left, top, textWidth, t.height()), title_);
    const qreal bodyTop = top + t.height() + st_.titleGap;
    bodyStyle(st_).drawWrapped(p, QRectF(left, bodyTop, textWidth, card.bottom() - st_.paddingBottom - bodyTop), body_);
}

void InfoTipCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A live region's events: screen readers read the tip when it appears.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
}

void InfoTipCard::enterEvent(QEnterEvent*) {
    if (button_) button_->setPointerOverCard(true);
}

void InfoTipCard::leaveEvent(QEvent*) {
    if (button_) button_->setPointerOverCard(false);
}

// The card keeps its clicks from what lies under it.
void InfoTipCard::mousePressEvent(QMouseEvent* event) { event->accept(); }
void InfoTipCard::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
