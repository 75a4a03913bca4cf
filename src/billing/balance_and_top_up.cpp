/*
 * Shows the balance and its button in a card whose arrangement depends on the card's outer width.
 * Body::place() does both the measuring and the placing: heightForWidth() runs it without applying
 * anything and resizeEvent() runs it again to set the geometry, so the height asked for matches
 * the height used. Amount measures its text at full size and shrinks it while painting, so a long
 * amount never widens the layout's minimum. set() is the way in for new data and may be called
 * repeatedly.
 */
#include "billing/balance_and_top_up.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/fmt.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QLayout>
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
    // Goes through setText() so that the accessible name is set from the start too.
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
        // Rounded up, so that a text 100.2 wide asks for 101 pixels and is not shrunk for want of
        // a fraction.
        return {int(std::ceil(style.advance(text_))), int(std::ceil(style.lineHeight()))};
    }
    // A minimum width of zero lets the row get narrower than the text; paintEvent() then makes the
    // text fit.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        AppTextStyle style = balanceAmountStyle();
        const qreal natural = style.advance(text_);
        // A text 300 wide in 200 pixels goes from size 30 to size 20. The widget keeps its full
        // height, and the bottom alignment below keeps the smaller text on the button's bottom
        // line.
        if (natural > width() && natural > 0) style = style.withSize(style.size * width() / natural);
        style.drawLine(painter, QRectF(rect()), text_, Qt::AlignLeft | Qt::AlignBottom);
    }

private:
    QString text_;
};

// What the card holds. Where the button goes depends on the card's width, not on this
// body's: the card's padding and rim count too.
class BalanceAndTopUp::Body : public QWidget {
public:
    explicit Body(std::function<void()> addMoney) {
        label_ = new StyledText(QStringLiteral("Balance"), [] { return AppText::caption().withColor(&AppColors::textMuted); },
                                false, this);
        amount_ = new Amount(this);
        button_ = new PrimaryButton(QStringLiteral("Add money"), std::move(addMoney), this);
        button_->setLeadingIcon(&AppIcons::plus);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Tells layouts that the height follows from the width, since the stacked arrangement is
        // taller than the one side by side.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    Amount* amount() const { return amount_; }
    PrimaryButton* button() const { return button_; }

    bool hasHeightForWidth() const override { return true; }
    // With `apply` false place() sets no geometry, so casting const away changes nothing in the
    // body.
    int heightForWidth(int width) const override { return const_cast<Body*>(this)->place(width, false); }
    QSize sizeHint() const override {
        // Prefers the narrowest width that still goes side by side: with an inset of 36 the body
        // asks for 484, which makes the card 520.
        const int width = sideBySide - inset();
        return {width, heightForWidth(width)};
    }
    // Measures one pixel below the switch, so the minimum height is that of the stacked, taller
    // arrangement.
    QSize minimumSizeHint() const override { return {0, heightForWidth(sideBySide - 1 - inset())}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place(width(), true);
    }

private:
    // The card's width beyond this body's.
    int inset() const {
        const QWidget* card = parentWidget();
        if (!card || !card->layout()) return 0;
        const QMargins margins = card->layout()->contentsMargins();
        return margins.left() + margins.right();
    }

    // Returns the height needed. With label 16, amount 40 and button 44, side by side gives max(16
    // + 4 + 40, 44) = 60 with the button starting at 16; stacked, the button starts at 60 + 14 =
    // 74 and the height is 118.
    int place(int width, bool apply) {
        const int labelHeight = label_->sizeHint().height();
        const int amountHeight = amount_->sizeHint().height();
        const int buttonHeight = button_->sizeHint().height();
        const int amountTop = labelHeight + labelGap;
        if (beside(width + inset())) {
            const int buttonW = std::max(buttonWidth, button_->sizeHint().width());
            // When the button is the taller part, the label and amount move down with this line
            // instead of staying at the top.
            const int bottom = std::max(amountTop + amountHeight, buttonHeight);
            if (apply) {
                // A wide button could leave less than nothing for the amount, and a negative width
                // must not reach setGeometry().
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

    StyledText* label_;
    Amount* amount_;
    PrimaryButton* button_;
};

BalanceAndTopUp::BalanceAndTopUp(std::function<void()> addMoney, QWidget* parent)
    : AppCard(new Body(std::move(addMoney)),
              {.padding = padding, .face = ColorRef(&AppColors::surface1), .border = ColorRef(&AppColors::border)}, parent),
      body_(static_cast<Body*>(child())) {}

void BalanceAndTopUp::set(std::optional<qint64> balanceCents, bool allowed) {
    // Tests whether a balance is present, not its value: 0 cents is shown as a price, and just a
    // missing balance gives "…". 1250 cents go to the formatter as 12.5.
    body_->amount()->setText(balanceCents ? Fmt::price(double(*balanceCents) / 100) : balancePending);
    body_->button()->setEnabled(allowed);
}

QString BalanceAndTopUp::amountText() const { return body_->amount()->text(); }

PrimaryButton* BalanceAndTopUp::addMoneyButton() const { return body_->button(); }
