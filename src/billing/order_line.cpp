#include "billing/order_line.h"

#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>

OrderLine::OrderLine(const QString& label, const QString& amount, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new StyledText(label, [] { return AppText::labelStrong(); }, false, this), 1);
    amount_ = new StyledText(amount, [] { return AppText::labelStrong(); }, false, this);
    amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(amount_);
    setAccessibleName(label + QStringLiteral(": ") + amount);
}

QString OrderLine::amount() const { return amount_->text(); }

void OrderLine::setAmount(const QString& amount) {
    amount_->setText(amount);
    setAccessibleName(accessibleName().section(QStringLiteral(": "), 0, 0) + QStringLiteral(": ") + amount);
}
