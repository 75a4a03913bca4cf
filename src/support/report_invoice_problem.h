#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class ApiInvoice;
class QWidget;

// Opens a new support conversation about an invoice: category billing, the invoice linked and
// the subject "About <label>". Completes when the sheet closes.
QCoro::Task<> reportInvoiceProblem(QWidget* context, QString invoiceId, QString label);

// Opens a refund request for a wallet top-up: category refund, the invoice linked, the subject
// "Refund request: wallet top-up $25.00 on Mar 5, 2026" (no date without one), and a first line
// the user writes under.
QCoro::Task<> requestTopUpRefund(QWidget* context, ApiInvoice invoice);

// The refund request's subject and first line.
QString topUpRefundSubject(const ApiInvoice& invoice);
inline const QString topUpRefundFirstLine =
    QStringLiteral("Please refund this top-up to the card I paid with. I have not spent it.\n\n");
