#pragma once

#include "widgets/app_card.h"

#include <QMargins>
#include <QString>

#include <functional>
#include <optional>

class PrimaryButton;

// The balance card at the top of the wallet: "Balance", the amount as a price ("…" until the
// wallet has loaded) on one line shrunk to fit, and "Add money". From `sideBySide` pixels of
// card width, its padding included, the button sits at the amount's right, both on the bottom
// line; narrower, it spans the width under the amount.
class BalanceAndTopUp : public AppCard {
    Q_OBJECT
public:
    static constexpr int sideBySide = 520;
    static constexpr int besideGap = 12;
    static constexpr int belowGap = 14;
    static constexpr int labelGap = 4;
    static constexpr int buttonWidth = 170;
    static constexpr QMargins padding{18, 16, 18, 18};

    explicit BalanceAndTopUp(std::function<void()> addMoney, QWidget* parent = nullptr);

    void set(std::optional<qint64> balanceCents, bool allowed);

    QString amountText() const;
    PrimaryButton* addMoneyButton() const;
    // Whether the button sits beside the amount at the card's present width.
    bool besideAmount() const { return beside(width()); }

private:
    class Amount;
    class Body;

    static bool beside(int cardWidth) { return cardWidth >= sideBySide; }

    Body* body_;
};
