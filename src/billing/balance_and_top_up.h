#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PrimaryButton;
class StyledText;

// The balance card at the top of the wallet: "Balance", the amount as a price ("…" until the
// wallet has loaded) on one line shrunk to fit, and "Add money". From `sideBySide` pixels of
// width the button sits at the amount's right, both on the bottom line; narrower, it spans the
// width under the amount.
class BalanceAndTopUp : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideBySide = 520;
    static constexpr int besideGap = 12;
    static constexpr int belowGap = 14;
    static constexpr int labelGap = 4;
    static constexpr int buttonWidth = 170;

    BalanceAndTopUp(std::function<void()> addMoney, QWidget* parent = nullptr);

    void set(std::optional<qint64> balanceCents, bool allowed);

    QString amountText() const;
    PrimaryButton* addMoneyButton() const { return button_; }
    // Whether the button sits beside the amount at the present width.
    bool besideAmount() const { return beside(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Amount;
    static bool beside(int width) { return width >= sideBySide; }
    int place(int width, bool apply);

    StyledText* label_;
    Amount* amount_;
    PrimaryButton* button_;
};
