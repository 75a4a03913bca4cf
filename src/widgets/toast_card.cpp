#include "widgets/toast_card.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/icon_painter.h"
#include "theme/reduced_motion.h"
#include "theme/shadows.h"
#include "widgets/announce.h"
#include "widgets/overlay_layer.h"
#include "widgets/press_scale.h"
#include "widgets/scale_fade_effect.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr qreal toastCardPadX = 16;
constexpr qreal toastCardPadY = 12;
constexpr qreal badge = 24;
constexpr qreal badgeGap = 11;
constexpr qreal actionGap = 12;
constexpr qreal radius = 14;

AppTextStyle messageStyle() { return AppText::label().withSize(13.5).withColor(&AppColors::textPrimary); }
AppTextStyle actionStyle() { return AppText::chip().withSize(12.5).withColor(&AppColors::accent); }

// The action: its label in accent, pressable.
class ToastAction final : public PressScale {
public:
    ToastAction(const QString& label, QWidget* parent) : PressScale(0.97, parent), label_(label) {
        setFocusRadius(10);
    }
    QString faceText() const override { return label_; }

protected:
    QSize faceSizeHint() const override {
        const AppTextStyle style = actionStyle();
        return {int(std::ceil(style.advance(label_))) + 4, int(std::ceil(style.lineHeight())) + 4};
    }
    void paintFace(QPainter& painter, const QRectF& face) override {
        actionStyle().drawLine(painter, face, label_, Qt::AlignCenter);
    }

private:
    QString label_;
};

class ToastCardAccessible final : public QAccessibleWidget {
public:
    explicit ToastCardAccessible(QWidget* widget)
        : QAccessibleWidget(widget, Announcements::supported() ? QAccessible::Grouping : QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && !Announcements::supported())
            return static_cast<ToastCard*>(widget())->message();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* card = qobject_cast<ToastCard*>(object)) return new ToastCardAccessible(card);
    return nullptr;
}

}  // namespace

void installToastCardAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

ToastCard::ToastCard(const QString& message, ColorRef accent, const IconSpec& icon, const QString& actionLabel,
                     std::function<void()> onAction, QWidget* overlay)
    : QWidget(overlay), message_(message), accent_(accent), icon_(&icon),
      margin_(int(std::ceil(Shadows::extent(Shadows::toast())))) {
    installToastCardAccessible();
    if (!actionLabel.isEmpty()) {
        action_ = new ToastAction(actionLabel, this);
        action_->setTapAction(std::move(onAction));
    }
    overlay->installEventFilter(this);
    place();
    if (!ReducedMotion::enabled()) {
        fade_ = new ScaleFadeEffect(this);
        fade_->setOpacity(0);
        setGraphicsEffect(fade_);
        entrance_ = new QVariantAnimation(this);
        entrance_->setDuration(200);
        entrance_->setStartValue(0.0);
        entrance_->setEndValue(1.0);
        connect(entrance_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const qreal t = value.toReal();
            fade_->setOpacity(t);
            slide_ = (1 - Curves::easeOutCubic().valueForProgress(t)) * cardRect().height() / 4;
            place();
        });
        connect(entrance_, &QVariantAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
        slide_ = cardRect().height() / 4.0;
        place();
        entrance_->start();
    }
}

bool ToastCard::isEntering() const { return entrance_ && entrance_->state() == QAbstractAnimation::Running; }

QRect ToastCard::cardRect() const { return rect().adjusted(margin_, margin_, -margin_, -margin_); }

int ToastCard::cardHeight(int cardWidth) const {
    const AppTextStyle style = messageStyle();
    qreal textWidth = cardWidth - 2 * toastCardPadX - badge - badgeGap;
    qreal actionHeight = 0;
    if (action_) {
        textWidth -= actionGap + action_->sizeHint().width();
        actionHeight = action_->sizeHint().height();
    }
    const QRectF text = style.metrics().boundingRect(QRectF(0, 0, std::max<qreal>(1, textWidth), 1e6),
                                                     Qt::TextWordWrap, message_);
    return int(std::ceil(std::max({badge, text.height(), actionHeight}) + 2 * toastCardPadY));
}

void ToastCard::place() {
    const QWidget* overlay = parentWidget();
    if (!overlay) return;
    const int width = std::max(0, overlay->width() - 2 * sideInset);
    const int height = cardHeight(width);
    const QRect card(sideInset, overlay->height() - bottomInset - height + int(std::round(slide_)), width, height);
    setGeometry(card.adjusted(-margin_, -margin_, margin_, margin_));
    OverlayLayer::setHitRect(this, cardRect());
    if (action_) {
        const QSize hint = action_->sizeHint();
        const QRect inner = cardRect();
        action_->setGeometry(int(inner.right() + 1 - toastCardPadX - hint.width()), inner.center().y() - hint.height() / 2,
                             hint.width(), hint.height());
    }
}

QRectF ToastCard::messageRect() const {
    const QRectF card = cardRect();
    qreal left = card.left() + toastCardPadX + badge + badgeGap;
    qreal right = card.right() + 1 - toastCardPadX;
    if (action_) right -= action_->sizeHint().width() + actionGap;
    return QRectF(left, card.top() + toastCardPadY, std::max<qreal>(0, right - left), card.height() - 2 * toastCardPadY);
}

void ToastCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    Shadows::paint(p, Shadows::toast(), card, radius);
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(AppColors::surface2());
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const QRectF circle(card.left() + toastCardPadX, card.center().y() - badge / 2, badge, badge);
    p.setPen(Qt::NoPen);
    p.setBrush(accent_.resolve());
    p.drawEllipse(circle);
    IconPainter::paint(p, *icon_, QRectF(circle.center() - QPointF(6, 6), QSizeF(12, 12)), AppColors::bg(), 3.0);

    const AppTextStyle style = messageStyle();
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(messageRect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, message_);
}

bool ToastCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void ToastCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (announced_) return;
    announced_ = true;
    // The live region's events: screen readers read an alert when it appears.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    if (!Announcements::supported()) {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}
