#pragma once

#include <QWidget>

#include <optional>

class StyledText;

// The wallet's part of a payment: the balance (none before the wallet was read) and, when it
// falls short of the total, by how much.
class WalletPayment : public QWidget {
    Q_OBJECT
public:
    WalletPayment(std::optional<qint64> balanceCents, qint64 totalCents, qint64 shortfallCents,
                  QWidget* parent = nullptr);

    void set(std::optional<qint64> balanceCents, qint64 totalCents, qint64 shortfallCents);
    QString balanceText() const;
    QString shortfallText() const;   // "" when nothing is missing

private:
    StyledText* balance_;
    QWidget* shortRow_;
    StyledText* shortfall_;
};
