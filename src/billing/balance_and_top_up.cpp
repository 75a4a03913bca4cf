#include "billing/balance_and_top_up.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/fmt.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QString balancePending = QStringLiteral("…");

AppTextStyle balanceAmountStyle() { return AppText::dataXL().withColor(&AppColors::textPrimary); }

}  // namespace

// The amount on one line: a text wider than the room is drawn smaller instead of being cut.
class BalanceAndTopUp::Amount : public QWidget {
public:
    explicit Amount(QWidget* parent) : QWidget(parent) { setText(balancePending); }

    QString text() const { return text_; }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const AppTextStyle style = balanceAmountStyle();
        return {int(std::ceil(style.advance(text_))), int(std::ceil(style.lineHeight()))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        AppTextStyle style = balanceAmountStyle();
        const qreal natural = style.advance(text_);
        if (natural > width() && natural > 0) style = style.withSize(style.size * width() / natural);
        style.drawLine(painter, QRectF(rect()), text_, Qt::AlignLeft | Qt::AlignBottom);
    }

private:
    QString text_;
};

BalanceAndTopUp::BalanceAndTopUp(std::function<void()> addMoney, QWidget* parent) : QWidget(parent) {
    label_ = new StyledText(QStringLiteral("Balance"), [] { return AppText::caption().withColor(&AppColors::textMuted); },
                            false, this);
    amount_ = new Amount(this);
    button_ = new PrimaryButton(QStringLiteral("Add money"), std::move(addMoney), this);
    button_->setLeadingIcon(&AppIcons::plus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void BalanceAndTopUp::set(std::optional<qint64> balanceCents, bool allowed) {
    amount_->setText(balanceCents ? Fmt::price(double(*balanceCents) / 100) : balancePending);
    button_->setEnabled(allowed);
}

QString BalanceAndTopUp::amountText() const { return amount_->text(); }

int BalanceAndTopUp::heightForWidth(int width) const { return const_cast<BalanceAndTopUp*>(this)->place(width, false); }

QSize BalanceAndTopUp::sizeHint() const { return {sideBySide, heightForWidth(sideBySide)}; }

QSize BalanceAndTopUp::minimumSizeHint() const { return {0, heightForWidth(sideBySide - 1)}; }

void BalanceAndTopUp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(width(), true);
}

int BalanceAndTopUp::place(int width, bool apply) {
    const int labelHeight = label_->sizeHint().height();
    const int amountHeight = amount_->sizeHint().height();
    const int buttonHeight = button_->sizeHint().height();
    const int amountTop = labelHeight + labelGap;
    if (beside(width)) {
        const int buttonW = std::max(buttonWidth, button_->sizeHint().width());
        const int bottom = std::max(amountTop + amountHeight, buttonHeight);
        if (apply) {
            const int amountWidth = std::max(0, width - buttonW - besideGap);
            label_->setGeometry(0, bottom - amountHeight - labelGap - labelHeight, amountWidth, labelHeight);
            amount_->setGeometry(0, bottom - amountHeight, amountWidth, amountHeight);
            button_->setGeometry(width - buttonW, bottom - buttonHeight, buttonW, buttonHeight);
        }
        return bottom;
    }
    const int buttonTop = amountTop + amountHeight + belowGap;
    if (apply) {
        label_->setGeometry(0, 0, width, labelHeight);
        amount_->setGeometry(0, amountTop, width, amountHeight);
        button_->setGeometry(0, buttonTop, width, buttonHeight);
    }
    return buttonTop + buttonHeight;
}
