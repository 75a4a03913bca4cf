/*
 * Builds a quantity picker and a small text tag. The picker does not change its own value: a tap
 * reports the wanted number to the owner's callback, and the display moves when the owner calls
 * setValue(). That call and the constructor both go through refresh(), which brings the figure,
 * the spoken text and the state of the two buttons in line with the stored value. The tag paints
 * its own background and keeps its accessible name equal to its text.
 */
#include "billing/order_parts.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "widgets/app_icon_button.h"
#include "widgets/one_node.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int stepperBoxWidth = 40;

// The value's bordered box.
class StepperBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::divider(), 1));
        p.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the stroke on whole
        // pixels inside the widget: 40 px wide, the path runs from 0.5 to 39.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

AppIconButton* stepperButton(const IconSpec& icon, const QString& label, std::function<void()> tap, QWidget* parent) {
    auto* button = new AppIconButton(icon, std::move(tap), label, Stepper::tileSide, Stepper::iconSide, 8, parent);
    button->setBackground(&AppColors::surface3);
    button->setBorderColor(std::nullopt);
    button->setIconColor(&AppColors::textPrimary);
    button->setPressFactor(Stepper::pressFactor);
    button->setMinimumTapSize(Density::tapTarget);
    return button;
}

}  // namespace

Stepper::Stepper(int value, int minimum, int maximum, std::function<void(int)> onChanged, QWidget* parent)
    : QWidget(parent), value_(value), minimum_(minimum), maximum_(maximum), onChanged_(std::move(onChanged)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // A tap passes value_ - 1 on and leaves value_ alone, so an owner that refuses the change
    // simply doesn't call setValue(). An empty callback makes the tap do nothing.
    minus_ = stepperButton(AppIcons::minus, QStringLiteral("One fewer phone"), [this] {
        if (onChanged_) onChanged_(value_ - 1);
    }, this);
    row->addWidget(minus_);
    box_ = new StepperBox(this);
    // The box is read by its label alone; the figure inside is no node of its own.
    OneNode::mark(box_);
    box_->setFixedSize(stepperBoxWidth, tileSide);
    auto* boxLayout = new QHBoxLayout(box_);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    text_ = new StyledText({}, [] {
        AppTextStyle style = AppText::labelStrong();
        style.tabular = true;
        return style;
    }, false, box_);
    text_->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(text_);
    row->addWidget(box_);
    plus_ = stepperButton(AppIcons::plus, QStringLiteral("One more phone"), [this] {
        if (onChanged_) onChanged_(value_ + 1);
    }, this);
    row->addWidget(plus_);
    row->addStretch(1);
    // Comes last because refresh() touches the text, the box and both buttons.
    refresh();
}

// The value is stored as given, without clamping; the bounds act on the buttons alone.
void Stepper::setValue(int value) {
    value_ = value;
    refresh();
}

void Stepper::refresh() {
    text_->setText(QString::number(value_));
    // The plural reads for every value, one included.
    OneNode::close(box_, QStringLiteral("%1 phones").arg(value_));
    // The comparisons are strict, so a button goes dead on its bound. With bounds 1 and 5, a value
    // of 1 disables minus and leaves plus able to report 2.
    minus_->setEnabled(value_ > minimum_);
    minus_->setIconColor(value_ > minimum_ ? ColorRef(&AppColors::textPrimary) : ColorRef(&AppColors::textMuted));
    plus_->setEnabled(value_ < maximum_);
    plus_->setIconColor(value_ < maximum_ ? ColorRef(&AppColors::textPrimary) : ColorRef(&AppColors::textMuted));
}

OrderChip::OrderChip(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    text_ = new StyledText(text, [] { return AppText::bodyXs().withWeight(500).withSize(12).withColor(&AppColors::textSecondary); },
                           false, this);
    layout->addWidget(text_);
    // Maximum makes the size hint the upper limit, so a layout with room to spare doesn't stretch
    // the tag beyond its text and margins.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QString OrderChip::text() const { return text_->text(); }

void OrderChip::setText(const QString& text) {
    text_->setText(text);
    setAccessibleName(text);
}

void OrderChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::surface3());
    // With no pen there is no stroke to keep inside, so the full rectangle is filled without a
    // half-pixel inset.
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}
