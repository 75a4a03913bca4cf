#pragma once

#include "widgets/press_scale.h"

#include <QWidget>

#include <optional>

class StyledText;
class TagPill;

// The order is paid from the wallet: the balance (none while it is being read), the amount due
// and, when the balance falls short, the tag that says so. Pressing it adds money, preset to
// what is missing.
class WalletPayment : public PressScale {
    Q_OBJECT
public:
    WalletPayment(std::optional<qint64> balanceCents, qint64 dueCents, qint64 shortfallCents, QWidget* parent = nullptr);

    void set(std::optional<qint64> balanceCents, qint64 dueCents, qint64 shortfallCents);
    bool insufficient() const { return shortfall_ > 0; }
    qint64 shortfallCents() const { return shortfall_; }
    QString balanceText() const;
    QString dueText() const;
    bool tagShown() const;

private:
    qint64 shortfall_ = 0;
    StyledText* balance_;
    StyledText* due_;
    QWidget* tag_;
};
