/*
 * Draws and turns a drum of half-hour slots and wraps it in a sheet that returns the picked time.
 * Two values drive the wheel: slot_, the decided rest, and position_, the place drawn, which may
 * lag behind during a glide or run ahead during a drag. Keys, mouse wheel, clicks, drags and
 * screen readers all end in settleOn(), which starts the glide and, on a change, emits settled.
 * The sheet turns that signal into its picked time, and "Set" closes the route with it for
 * showTimeWheelSheet() to return.
 */
#include "widgets/time_wheel_sheet.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/reduced_motion.h"
#include "util/clock_format.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int glideMs = 180;
constexpr int wheelNotch = 120;     // angle units of one mouse-wheel step
constexpr qreal dragSlop = 4;       // px before a press turns into a drag
constexpr qreal pickedSize = 20;
constexpr qreal otherSize = 16;
constexpr qreal bandRadius = 10;
constexpr int titleGap = 14;
constexpr int wheelButtonGap = 12;
constexpr qreal buttonHeight = 52;
constexpr qreal buttonRadius = 16;

// Read as text ("6:30 AM") and set as a number: the slot, 0 to 47.
class TimeWheelAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TimeWheelAccessible(QWidget* wheel) : QAccessibleWidget(wheel, QAccessible::SpinBox) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return wheel()->valueText();
        return QAccessibleWidget::text(kind);
    }
    // The cast to the value interface moves the pointer to the second base; a plain this would
    // reach the caller as the wrong type.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return wheel()->slot(); }
    void setCurrentValue(const QVariant& value) override { wheel()->settleOn(value.toInt()); }
    QVariant maximumValue() const override { return TimeWheel::slotCount - 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    TimeWheel* wheel() const { return static_cast<TimeWheel*>(widget()); }
};

// Qt asks with the class names along an object's inheritance, so the exact name is tested; it is
// also what makes the static casts to TimeWheel hold.
QAccessibleInterface* wheelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("TimeWheel") && object && object->isWidgetType())
        return new TimeWheelAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

// Rounds down to the half hour: 6:29 gives 12, 6:30 gives 13 and 23:59 gives 47. An invalid time
// gives midnight's slot.
int TimeWheel::slotOf(const QTime& time) {
    if (!time.isValid()) return 0;
    return time.hour() * 2 + (time.minute() >= 30 ? 1 : 0);
}

QTime TimeWheel::timeOf(int slot) {
    slot = std::clamp(slot, 0, slotCount - 1);
    return QTime(slot / 2, slot % 2 == 0 ? 0 : 30);
}

TimeWheel::TimeWheel(int slot, QWidget* parent)
    : QWidget(parent), slot_(std::clamp(slot, 0, slotCount - 1)), position_(slot_), glide_(new QVariantAnimation(this)) {
    static const bool registered = [] {
        QAccessible::installFactory(wheelAccessible);
        return true;
    }();
    Q_UNUSED(registered);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(wheelHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    glide_->setDuration(glideMs);
    glide_->setEasingCurve(Curves::easeOutCubic());
    connect(glide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toReal();
        update();
    });
}

QSize TimeWheel::sizeHint() const { return {240, wheelHeight}; }

QString TimeWheel::valueText() const {
    const QTime time = timeOf(slot_);
    return ClockFormat::text(time.hour(), time.minute());
}

void TimeWheel::settleOn(int slot) {
    slot = std::clamp(slot, 0, slotCount - 1);
    // The glide starts even for the slot already held, since a short drag can leave the drawing
    // between slots.
    glideTo(slot);
    if (slot == slot_) return;
    // Stored before the event and the signal, so that listeners asking for slot() or valueText()
    // get the new value.
    slot_ = slot;
    update();
    QAccessibleValueChangeEvent changed(this, valueText());
    QAccessible::updateAccessibility(&changed);
    emit settled(slot_);
}

// The rest is decided at once; only the drawing follows it.
void TimeWheel::glideTo(qreal target) {
    glide_->stop();
    // qFuzzyCompare compares relatively and fails against 0, so both sides are moved up by one:
    // slot 0 is a usual target.
    if (ReducedMotion::enabled() || !isVisible() || qFuzzyCompare(position_ + 1, target + 1)) {
        position_ = target;
        update();
        return;
    }
    glide_->setStartValue(position_);
    glide_->setEndValue(target);
    glide_->start();
}

// Undoes the sine in paintEvent(), so both must use the same radius, here 220 * 1.6 / 2 = 176. A
// click 88 px below the middle gives asin(0.5) * 176 = 92 px along the wheel, or 2.09 slots, and
// so the second slot down. The result may lie off the wheel's ends; settleOn() clamps it.
int TimeWheel::slotAt(qreal y) const {
    const qreal radius = wheelHeight * diameterRatio / 2;
    const qreal fromMiddle = std::clamp((y - height() / 2.0) / radius, -1.0, 1.0);
    // Back from the drawn curve to the distance along the wheel.
    const qreal along = std::asin(fromMiddle) * radius;
    return int(std::lround(position_ + along / itemHeight));
}

void TimeWheel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal middle = height() / 2.0;
    const QRectF band(0, middle - itemHeight / 2.0, width(), itemHeight);
    painter.setPen(hasFocus() ? QPen(AppColors::accent(), 1) : QPen(AppColors::border(), 1));
    painter.setBrush(AppColors::surface2());
    painter.drawRoundedRect(band.adjusted(0.5, 0.5, -0.5, -0.5), bandRadius, bandRadius);

    // The items lie on a drum seen from the front: spaced and shrunk by the cosine of their angle.
    const qreal radius = wheelHeight * diameterRatio / 2;
    // Items rolling over the drum's top and bottom edges are cut there, as on a real drum.
    painter.setClipRect(rect());
    // Four slots each way are enough: one that far off sits at 1 radian, 148 px from the middle,
    // beyond the 110 px to the edge.
    const int first = std::max(0, int(std::floor(position_)) - 4);
    const int last = std::min(slotCount - 1, int(std::ceil(position_)) + 4);
    for (int i = first; i <= last; ++i) {
        // One slot is 44 / 176 = 0.25 radian, which puts a neighbour 43.5 px from the middle at 97
        // % of its height.
        const qreal angle = (i - position_) * itemHeight / radius;
        if (std::abs(angle) >= std::numbers::pi / 2) continue;
        const qreal y = middle + radius * std::sin(angle);
        const qreal squeeze = std::cos(angle);
        // The highlight goes with slot_, not with the drawing: it stays on the old slot during a
        // drag and jumps to the new one as the glide begins.
        const bool picked = i == slot_;
        const AppTextStyle style = AppText::mono()
                                       .withSize(picked ? pickedSize : otherSize)
                                       .withColor(picked ? &AppColors::textPrimary : &AppColors::textMuted);
        painter.save();
        painter.setOpacity(std::clamp(squeeze, 0.0, 1.0));
        painter.translate(width() / 2.0, y);
        painter.scale(1, squeeze);
        const QTime time = timeOf(i);
        style.drawLine(painter, QRectF(-width() / 2.0, -itemHeight / 2.0, width(), itemHeight),
                       ClockFormat::text(time.hour(), time.minute()), Qt::AlignCenter);
        painter.restore();
    }
}

void TimeWheel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    // Steps count from slot_, not from the drawn position, so quick presses add up during a glide.
    case Qt::Key_Up: settleOn(slot_ - 1); break;
    case Qt::Key_Down: settleOn(slot_ + 1); break;
    case Qt::Key_PageUp: settleOn(slot_ - pageStep); break;
    case Qt::Key_PageDown: settleOn(slot_ + pageStep); break;
    case Qt::Key_Home: settleOn(0); break;
    case Qt::Key_End: settleOn(slotCount - 1); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void TimeWheel::wheelEvent(QWheelEvent* event) {
    // Fine-grained devices send parts of a notch, which are saved up: three of 40 make one step,
    // and 300 makes two with 60 left over.
    wheelRest_ += event->angleDelta().y();
    const int steps = wheelRest_ / wheelNotch;
    wheelRest_ -= steps * wheelNotch;
    if (steps != 0) settleOn(slot_ - steps);
    event->accept();
}

void TimeWheel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A glide is held where it is drawn, and the drag or click is measured from there.
    glide_->stop();
    dragFrom_ = event->position().y();
    dragStart_ = position_;
    dragged_ = false;
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void TimeWheel::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) return;
    const qreal moved = event->position().y() - *dragFrom_;
    // Once past the slop the press stays a drag, even when the pointer comes back to its start.
    if (!dragged_ && std::abs(moved) < dragSlop) return;
    dragged_ = true;
    position_ = std::clamp(dragStart_ - moved / itemHeight, 0.0, qreal(slotCount - 1));
    update();
}

void TimeWheel::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragFrom_ || event->button() != Qt::LeftButton) return;
    dragFrom_.reset();
    const int target = dragged_ ? int(std::lround(position_)) : slotAt(event->position().y());
    settleOn(target);
    event->accept();
}

// With 9:47 the wheel shows 9:30, yet "Set" without a turn returns 9:47; after a turn away and
// back it returns 9:30.
TimeWheelSheet::TimeWheelSheet(const QString& title, const QTime& initial, QWidget* parent)
    : QWidget(parent), picked_(initial.isValid() ? initial : QTime(0, 0)) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(title, [] { return AppText::headingSm(); }));
    layout->addSpacing(titleGap);
    wheel_ = new TimeWheel(TimeWheel::slotOf(picked_));
    wheel_->setAccessibleName(title);
    layout->addWidget(wheel_);
    layout->addSpacing(wheelButtonGap);
    set_ = new PrimaryButton(QStringLiteral("Set"), [this] {
        if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant::fromValue(picked_));
    });
    set_->setButtonHeight(buttonHeight);
    set_->setRadius(buttonRadius);
    layout->addWidget(set_);
    connect(wheel_, &TimeWheel::settled, this, [this](int slot) { picked_ = TimeWheel::timeOf(slot); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
    setAccessibleName(title);
    setFocusProxy(wheel_);
}

QCoro::Task<std::optional<QTime>> showTimeWheelSheet(QWidget* context, QTime initial, QString title) {
    const QVariant chosen = co_await showAppSheet(context, [initial, title](QWidget* scope) {
        auto* sheet = new TimeWheelSheet(title, initial, scope);
        QPointer<TimeWheel> wheel(sheet->wheel());
        // Queued, so the focus is set after the builder has returned the sheet. The call is
        // dropped if the sheet is gone by then.
        QMetaObject::invokeMethod(sheet, [wheel] {
            if (wheel) wheel->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
        return sheet;
    });
    if (!chosen.isValid() || !chosen.canConvert<QTime>()) co_return std::nullopt;
    co_return chosen.value<QTime>();
}
