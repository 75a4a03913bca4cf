#pragma once

#include "models/wallet_entry.h"
#include "util/lifetime.h"

#include <QList>
#include <QString>
#include <QWidget>

class RowTexts;
class SettingsRow;

// Wallet activity as one group of rows in the order given: title, signed amount, the date as
// received and the detail; a top-up with a receipt opens it. An optional last row (a
// "View all") follows the entries.
class WalletActivityList : public QWidget {
    Q_OBJECT
public:
    explicit WalletActivityList(const QList<WalletEntry>& entries, QWidget* lastRow = nullptr, QWidget* parent = nullptr);

    // "+$19.99" above zero, else the minus sign U+2212: "−$5.00", "−$0.00".
    static QString signedAmount(qint64 cents);
    // "Mar 5" of the time as it was received, then " · " and the detail when there is one.
    static QString statusLine(const WalletEntry& entry);
    // A top-up with a receipt to open.
    static bool opensReceipt(const WalletEntry& entry);
    // Shows the top-up receipts with `invoiceId` picked out, on the navigator of `context`.
    static void openReceipt(QWidget* context, const QString& invoiceId);

    // How many rows and which receipts they open: a list is made anew only when it changes.
    static QString keyOf(const QList<WalletEntry>& entries);
    // Entries of the same key as now: titles, dates, details and amounts changed in place.
    void setEntries(const QList<WalletEntry>& entries);

    const QList<WalletEntry>& entries() const { return entries_; }
    const QList<SettingsRow*>& rows() const { return rows_; }

private:
    QList<WalletEntry> entries_;
    QList<SettingsRow*> rows_;
    QList<RowTexts*> texts_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
