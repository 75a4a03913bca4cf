#pragma once

#include "widgets/placeholder_page.h"

#include <optional>

// Which invoices a list shows: purchases (phones, renewals, upgrades) or wallet receipts.
enum class InvoiceKind { purchase, topup };

// The account's invoices and receipts, until the list is built: a page naming what it will
// list.
class InvoicesScreen : public PlaceholderPage {
    Q_OBJECT
public:
    struct Options {
        InvoiceKind kind = InvoiceKind::purchase;
        bool allKinds = false;                  // both kinds, with a kind filter
        std::optional<QString> openInvoiceId;   // opened once the list has loaded
        std::optional<QString> deviceId;        // only this phone's invoices
        std::optional<QString> subtitle;        // under the title
    };

    explicit InvoicesScreen(Options options, QWidget* parent = nullptr);

    const Options& options() const { return options_; }

private:
    Options options_;
};
