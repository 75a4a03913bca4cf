#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One line of wallet activity as shown.
struct WalletEntry {
    std::optional<QString> provider;
    std::optional<QString> paymentMethodId;
    std::optional<QString> cardLast4;
    qint64 amountCents = 0;   // positive for money added, negative for money spent
    QDateTime at;
    QString kind;             // "topup", "purchase", "renewal", "upgrade"; "" when unknown
    std::optional<QString> invoiceId;
    QString title;
    QString detail;

    friend bool operator==(const WalletEntry&, const WalletEntry&) = default;
};
