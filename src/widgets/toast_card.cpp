/*
 * Draws one toast card, with badge, message and optional action, and keeps it placed inside its
 * overlay. The widget is larger than the visible card by margin_ on each side, which leaves room
 * for the shadow; cardRect() gives the card itself. place() computes the geometry from the overlay
 * or the view given by setOver(), and it runs again on each overlay resize and each entrance step.
 * The measuring methods and the painting share the same style and paddings, so a change to one
 * needs the same change in the others. When first shown, the card tells screen readers about
 * itself.
 */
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

#include <algorithm>
#include <cmath>

namespace {

AppTextStyle withColorOf(const AppTextStyle& style, const ColorRef& color) {
    return color.token() ? style.withColor(color.token()) : style.withColor(color.resolve());
}

// Used both to measure and to paint the message, so that wrapping and height agree.
AppTextStyle messageStyle(const style::Toast& st) { return withColorOf(AppText::label().withSize(st.messageSize), st.message); }
AppTextStyle actionStyle(const style::Toast& st) { return withColorOf(AppText::chip().withSize(st.actionSize), st.action); }

// The action: its label in the action colour, pressable.
class ToastAction final : public PressScale {
public:
    ToastAction(const QString& label, const style::Toast& st, QWidget* parent)
        : PressScale(st.actionPressFactor, parent, *st.press), st_(st), label_(label) {
        setFocusRadius(st.actionFocusRadius);
    }
    QString faceText() const override { return label_; }

protected:
    QSize faceSizeHint() const override {
        const AppTextStyle style = actionStyle(st_);
        const int padding = int(std::ceil(2 * st_.actionPadding));
        return {int(std::ceil(style.advance(label_))) + padding, int(std::ceil(style.lineHeight())) + padding};
    }
    void paintFace(QPainter& painter, const QRectF& face) override {
        actionStyle(st_).drawLine(painter, face, label_, Qt::AlignCenter);
    }

private:
    // Held by reference: the style must outlive the action.
    const style::Toast& st_;
    QString label_;
};

class ToastCardAccessible final : public QAccessibleWidget {
public:
    // With announcements supported the card is a plain group; without them it is an alert named by
    // its message, which fits the events showEvent() sends.
    explicit ToastCardAccessible(QWidget* widget)
        : QAccessibleWidget(widget, Announcements::supported() ? QAccessible::Grouping : QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && !Announcements::supported())
            return static_cast<ToastCard*>(widget())->message();
        return QAccessibleWidget::text(t);
    }
};

// Goes by the object, not the class name, so classes derived from ToastCard are covered too; null
// leaves the object to Qt's other factories.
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
                     std::function<void()> onAction, QWidget* overlay, const style::Toast& st)
    : QWidget(overlay), st_(st), message_(message), accent_(accent), icon_(&icon),
      margin_(int(std::ceil(Shadows::extent(Shadows::toast())))) {
    installToastCardAccessible();
    if (!actionLabel.isEmpty()) {
        action_ = new ToastAction(actionLabel, st_, this);
        action_->setTapAction(std::move(onAction));
    }
    overlay->installEventFilter(this);
    // The first placing comes after the action exists, because its width counts, and before the
    // entrance, whose slide is a share of the card's height.
    place();
    if (!ReducedMotion::enabled()) {
        fade_ = new ScaleFadeEffect(this);
        fade_->setOpacity(0);
        setGraphicsEffect(fade_);
        entrance_ = new QVariantAnimation(this);
        entrance_->setDuration(int(st_.entranceDuration.count()));
        entrance_->setStartValue(0.0);
        entrance_->setEndValue(1.0);
        connect(entrance_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const qreal t = value.toReal();
            fade_->setOpacity(t);
            // Begins at entranceRise card heights from the resting place and eases to 0, while the
            // opacity goes up evenly.
            slide_ = (1 - Curves::easeOutCubic().valueForProgress(t)) * cardRect().height() * st_.entranceRise;
            place();
        });
        // Removing the effect deletes it, so fade_ must not be used afterwards; without it the
        // card paints directly, not through a pixmap.
        connect(entrance_, &QVariantAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
        slide_ = cardRect().height() * st_.entranceRise;
        place();
        entrance_->start();
    }
}

bool ToastCard::isEntering() const { return entrance_ && entrance_->state() == QAbstractAnimation::Running; }

QRect ToastCard::cardRect() const { return rect().adjusted(margin_, margin_, -margin_, -margin_); }

// The constructor has placed the card over the window already, so it is placed anew.
void ToastCard::setOver(std::function<QRect()> over) {
    over_ = std::move(over);
    place();
}

std::optional<QRect> ToastCard::viewArea() const {
    const QWidget* overlay = parentWidget();
    const QRect global = over_ ? over_() : QRect();
    if (global.isEmpty()) return std::nullopt;
    // Cut to the overlay: a view reaching outside the window counts with its inside part, and one
    // wholly outside gives way to the window.
    const QRect within = QRect(overlay->mapFromGlobal(global.topLeft()), global.size()) & overlay->rect();
    if (within.isEmpty()) return std::nullopt;
    return within;
}

// The message on one line, with the badge, the action and the padding around them.
int ToastCard::naturalWidth() const {
    qreal width = 2 * st_.paddingX + st_.badge + st_.badgeGap;
    width += messageStyle(st_).metrics().boundingRect(QRectF(0, 0, 1e6, 1e6), 0, message_).width();
    if (action_) width += st_.actionGap + action_->sizeHint().width();
    // The extra pixel keeps rounding from wrapping the last word when cardHeight() takes the same
    // parts off again.
    return int(std::ceil(width)) + 1;
}

int ToastCard::cardHeight(int cardWidth) const {
    const AppTextStyle style = messageStyle(st_);
    qreal textWidth = cardWidth - 2 * st_.paddingX - st_.badge - st_.badgeGap;
    qreal actionHeight = 0;
    if (action_) {
        textWidth -= st_.actionGap + action_->sizeHint().width();
        actionHeight = action_->sizeHint().height();
    }
    // At least 1 px wide, since a narrow overlay can leave nothing or less for the text.
    const QRectF text = style.metrics().boundingRect(QRectF(0, 0, std::max<qreal>(1, textWidth), 1e6),
                                                     Qt::TextWordWrap, message_);
    return int(std::ceil(std::max({st_.badge, text.height(), actionHeight}) + 2 * st_.paddingY));
}

void ToastCard::place() {
    const QWidget* overlay = parentWidget();
    if (!overlay) return;
    // Over the window the card spans it; over one view it covers only what its words need, so
    // that it hides as little of that view (the phone's picture) as it can.
    const std::optional<QRect> view = viewArea();
    const QRect over = view.value_or(overlay->rect());
    const int room = std::max(0, over.width() - 2 * st_.sideInset);
    const int width = view ? std::min({naturalWidth(), st_.maxWidth, room}) : room;
    const int height = cardHeight(width);
    // QRect::bottom() is the last row inside, so 1 is added: in an 800 px overlay it is 799 and
    // the edge is 800. slide_ shifts the card from there during the entrance.
    const QRect card(over.left() + (over.width() - width) / 2, over.bottom() + 1 - st_.bottomInset - height + int(std::round(slide_)),
                     width, height);
    setGeometry(card.adjusted(-margin_, -margin_, margin_, margin_));
    // Set after the geometry, which cardRect() depends on; the shadow's margin stays out of it.
    OverlayLayer::setHitRect(this, cardRect());
    if (action_) {
        const QSize hint = action_->sizeHint();
        const QRect inner = cardRect();
        action_->setGeometry(int(inner.right() + 1 - st_.paddingX - hint.width()), inner.center().y() - hint.height() / 2,
                             hint.width(), hint.height());
    }
}

QRectF ToastCard::messageRect() const {
    const QRectF card = cardRect();
    qreal left = card.left() + st_.paddingX + st_.badge + st_.badgeGap;
    qreal right = card.right() + 1 - st_.paddingX;
    if (action_) right -= action_->sizeHint().width() + st_.actionGap;
    return QRectF(left, card.top() + st_.paddingY, std::max<qreal>(0, right - left), card.height() - 2 * st_.paddingY);
}

void ToastCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const qreal radius = st_.radius;
    const qreal half = st_.borderWidth / 2;
    Shadows::paint(p, Shadows::toast(), card, radius);
    p.setPen(QPen(st_.border.resolve(), st_.borderWidth));
    p.setBrush(st_.surface.resolve());
    // A pen is drawn centred on its path, so going in by half its width keeps the border inside
    // the card; the radius shrinks with it so the outer corner keeps its curve.
    p.drawRoundedRect(card.adjusted(half, half, -half, -half), radius - half, radius - half);

    const qreal badge = st_.badge;
    const QRectF circle(card.left() + st_.paddingX, card.center().y() - badge / 2, badge, badge);
    p.setPen(Qt::NoPen);
    p.setBrush(accent_.resolve());
    p.drawEllipse(circle);
    const qreal icon = st_.badgeIcon;
    IconPainter::paint(p, *icon_, QRectF(circle.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                       st_.badgeIconColor.resolve(), st_.badgeIconStroke);

    messageStyle(st_).drawWrapped(p, messageRect(), message_, Qt::AlignLeft | Qt::AlignVCenter);
}

bool ToastCard::eventFilter(QObject* watched, QEvent* event) {
    // The overlay has its new size when this event arrives, and the event still goes on to it.
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void ToastCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets another show event each time it is hidden and shown, and the message should be
    // told once.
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
