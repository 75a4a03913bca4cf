#pragma once

#include <QString>

class ApiInvoice;

// How a top-up was paid, by its provider: "Google Play", "Card", "Test", else "Balance".
QString topUpSource(const ApiInvoice& invoice);

// An invoice's "status" as a user reads it: "Paid", "Refunded", "Partly refunded", "Pending",
// "Failed", "Cancelled"; any other word of the service with its separators as spaces and a
// capital first letter; "" for none.
QString invoiceStatusLabel(const QString& status);

// The one-line label of an invoice: "N · Wallet top-up · Card · $9.99 on Mar 5",
// "N · Cloud · 1 month · $9.99 on Mar 5", "Subscription · $12.99".
QString invoiceLabel(const ApiInvoice& invoice);
// The same label for a line that wraps: the amount and its date never part.
QString invoiceWrappingLabel(const ApiInvoice& invoice);

// The title an invoice row shows and hands on to its screen and to a problem report:
// "Wallet top-up · Card", or the term, phone and plan of a purchase ("Subscription" without).
QString invoiceContext(const ApiInvoice& invoice);

// The row's status line: "Refunded", the long date and the number, those that apply.
QString invoiceSubtitle(const ApiInvoice& invoice);

// The name proposed when an invoice's PDF is saved: "rozorodive-mar-5-2025.pdf", else from the
// id. An id from the service may carry separators, "..", a drive mark or control characters
// that would steer the dialog elsewhere: each such character becomes "-", and so do leading dots.
QString invoicePdfName(const ApiInvoice& invoice);
