#include "billing/wallet_payment.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "util/fmt.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QWidget* line(const QString& label, StyledText* value, AppTextStyle (*style)(), QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new StyledText(label, [style] { return style().withColor(&AppColors::textSecondary); }, false, row), 1);
    value->setParent(row);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value);
    return row;
}

}  // namespace

WalletPayment::WalletPayment(std::optional<qint64> balanceCents, qint64 totalCents, qint64 shortfallCents,
                             QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    balance_ = new StyledText({}, [] { return AppText::bodySm(); });
    layout->addWidget(line(QStringLiteral("Wallet balance"), balance_, &AppText::bodySm, this));
    shortfall_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::warning); });
    shortRow_ = line(QStringLiteral("Still needed"), shortfall_, &AppText::bodySm, this);
    layout->addWidget(shortRow_);
    set(balanceCents, totalCents, shortfallCents);
}

void WalletPayment::set(std::optional<qint64> balanceCents, qint64, qint64 shortfallCents) {
    balance_->setText(balanceCents ? Fmt::price(*balanceCents / 100.0) : QStringLiteral("Checking…"));
    shortfall_->setText(shortfallCents > 0 ? Fmt::price(shortfallCents / 100.0) : QString());
    shortRow_->setVisible(shortfallCents > 0);
    setAccessibleName(QStringLiteral("Wallet balance: ") + balance_->text());
}

QString WalletPayment::balanceText() const { return balance_->text(); }

QString WalletPayment::shortfallText() const { return shortfall_->text(); }
