/*
 * Builds the texts an invoice is shown under and the file name proposed for its PDF. The functions
 * keep no state: each reads the invoice's fields, leaves out the empty ones and joins the rest
 * with " · ". invoiceLabelOf() serves both one-line labels, which differ in whether the amount may
 * part from its date. Text from the service is mapped to fixed words where it is known and tidied
 * where it is not.
 */
#include "billing/invoice_labels.h"

#include "models/billing_term.h"
#include "records/api_invoice.h"
#include "util/fmt.h"

#include <QDateTime>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

// Raises the first character and keeps the rest as it came, so "pro" becomes "Pro" and "proMax"
// becomes "ProMax".
QString labelCapitalised(const QString& text) { return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1); }

QString invoiceTermLabel(const QString& term) { return term.isEmpty() ? QString() : BillingTerm::fromApiId(term).label(); }

// Takes whole cents: 1299 is passed on as 12.99.
QString invoiceDollars(qint64 cents) { return Fmt::price(double(cents) / 100); }

// Separators and drive marks could steer the dialog's path; the rest are refused by Windows
// file names, and "*" or "?" would read as a filter in its dialog.
bool unsafeInName(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"/\\:*?\"<>|").contains(c);
}

// The date is joined to the amount before unbroken() is applied, so the two are kept together as
// one piece while the rest of the label can still wrap. A missing date or number takes its own
// joining text with it, so no stray separator is left.
QString invoiceLabelOf(const ApiInvoice& invoice, bool amountWhole) {
    const std::optional<QDateTime> at = invoice.at();
    const QString date = at ? QStringLiteral(" on ") + Fmt::date(*at) : QString();
    const QString amount = invoiceDollars(invoice.amountCents()) + date;
    const QString number = invoice.number().isEmpty() ? QString() : invoice.number() + QStringLiteral(" · ");
    QString what;
    if (invoice.kind() == "topup"_L1) {
        what = QStringLiteral("Wallet top-up · ") + topUpSource(invoice);
    } else {
        // The plan comes before the term here, while invoiceContext() begins with the term and
        // adds the device's name.
        QStringList parts;
        if (!invoice.plan().isEmpty()) parts << labelCapitalised(invoice.plan());
        if (!invoice.term().isEmpty()) parts << invoiceTermLabel(invoice.term());
        what = parts.isEmpty() ? QStringLiteral("Subscription") : parts.join(QStringLiteral(" · "));
    }
    return number + what + QStringLiteral(" · ") + (amountWhole ? Fmt::unbroken(amount) : amount);
}

}  // namespace

QString topUpSource(const ApiInvoice& invoice) {
    const QString provider = invoice.provider();
    if (provider == "play"_L1) return QStringLiteral("Google Play");
    if (provider == "stripe"_L1) return QStringLiteral("Card");
    if (provider == "dev"_L1) return QStringLiteral("Test");
    // Also the answer for an empty or unknown provider.
    return QStringLiteral("Balance");
}

QString invoiceStatusLabel(const QString& status) {
    // Case and outer spaces don't matter: " Paid " and "paid" give the same label.
    const QString word = status.trimmed().toLower();
    if (word == "paid"_L1 || word == "succeeded"_L1) return QStringLiteral("Paid");
    if (word == "refunded"_L1) return QStringLiteral("Refunded");
    if (word == "partially_refunded"_L1 || word == "partly_refunded"_L1) return QStringLiteral("Partly refunded");
    if (word == "pending"_L1 || word == "open"_L1 || word == "processing"_L1) return QStringLiteral("Pending");
    if (word == "failed"_L1) return QStringLiteral("Failed");
    if (word == "void"_L1 || word == "voided"_L1 || word == "canceled"_L1 || word == "cancelled"_L1)
        return QStringLiteral("Cancelled");
    // An unknown word such as "on_hold" becomes "on hold" and then "On hold". simplified() also
    // folds the runs of spaces that neighbouring separators leave, and an empty status stays
    // empty.
    QString spoken = word;
    for (QChar& c : spoken)
        if (c == u'_' || c == u'-' || c == u'.') c = u' ';
    return labelCapitalised(spoken.simplified());
}

QString invoiceLabel(const ApiInvoice& invoice) { return invoiceLabelOf(invoice, false); }

QString invoiceWrappingLabel(const ApiInvoice& invoice) { return invoiceLabelOf(invoice, true); }

QString invoiceContext(const ApiInvoice& invoice) {
    if (invoice.kind() == "topup"_L1) return QStringLiteral("Wallet top-up · ") + topUpSource(invoice);
    QStringList parts;
    if (!invoice.term().isEmpty()) parts << invoiceTermLabel(invoice.term());
    if (!invoice.deviceName().isEmpty()) parts << invoice.deviceName();
    if (!invoice.plan().isEmpty()) parts << labelCapitalised(invoice.plan());
    return parts.isEmpty() ? QStringLiteral("Subscription") : parts.join(QStringLiteral(" · "));
}

QString invoiceSubtitle(const ApiInvoice& invoice) {
    QStringList parts;
    // Of the statuses only this exact word is named; for a paid or pending invoice the line starts
    // with the date.
    if (invoice.status() == "refunded"_L1) parts << invoiceStatusLabel(invoice.status());
    if (const std::optional<QDateTime> at = invoice.at()) parts << Fmt::dateLong(*at);
    if (!invoice.number().isEmpty()) parts << invoice.number();
    return parts.join(QStringLiteral(" · "));
}

QString invoicePdfName(const ApiInvoice& invoice) {
    QString stem;
    if (const std::optional<QDateTime> at = invoice.at()) {
        // "Mar 5, 2025" becomes "Mar-5,-2025", loses its comma and ends as "mar-5-2025". The id is
        // not part of it, so two invoices of one day get the same proposed name.
        stem = Fmt::dateLong(*at).replace(u' ', u'-').remove(u',').toLower();
    } else {
        stem = invoice.id();
        // Stays true while everything so far is "-", whether it was replaced or already there.
        // "../a" turns into "---a", while the dot in "a.b" is kept because a letter came before
        // it.
        bool leading = true;
        for (QChar& c : stem) {
            if (unsafeInName(c) || (leading && c == u'.')) c = u'-';
            leading = leading && c == u'-';
        }
    }
    return QStringLiteral("rozorodive-") + stem + QStringLiteral(".pdf");
}
