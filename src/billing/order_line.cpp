/*
 * Shows a label and a value on one row, the label taking the spare width and the value keeping to
 * the right edge. The texts live in the two child labels, with no copy here. The constructor and
 * both setters finish with name(), which reads those texts back to build the accessible name, so
 * it has to run after the labels hold their new text.
 */
#include "billing/order_line.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>

OrderLine::OrderLine(const QString& label, const QString& value, std::optional<ColorRef> valueColor, QWidget* parent)
    : QWidget(parent), color_(valueColor) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, gapBelow);
    label_ = new StyledText(label, [] {
        return AppText::bodySm().withWeight(500).withSize(12.5).withColor(&AppColors::textSecondary);
    }, false, this);
    layout->addWidget(label_, 1);
    // The style callback reads color_ through this when it runs, and color_ is already set by the
    // initialiser list by then.
    value_ = new StyledText(value, [this] {
        AppTextStyle style = AppText::dataS().withWeight(600).withSize(12);
        style.tabular = true;
        return style.withColor(color_.value_or(ColorRef(&AppColors::textPrimary)));
    }, false, this);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value_);
    name();
}

QString OrderLine::label() const { return label_->text(); }
QString OrderLine::value() const { return value_->text(); }

void OrderLine::setLabel(const QString& label) {
    label_->setText(label);
    name();
}

void OrderLine::setValue(const QString& value) {
    value_->setText(value);
    name();
}

QColor OrderLine::valueColor() const { return value_->textStyle().color; }

// With label "Amount" and value "$5.00" the row is announced as "Amount: $5.00".
void OrderLine::name() { setAccessibleName(label_->text() + QStringLiteral(": ") + value_->text()); }
