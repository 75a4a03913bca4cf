#include "billing/invoices_screen.h"

namespace {

QString invoicesTitle(const InvoicesScreen::Options& options) {
    if (options.allKinds) return QStringLiteral("Invoices and receipts");
    return options.kind == InvoiceKind::topup ? QStringLiteral("Receipts") : QStringLiteral("Invoices");
}

QString invoicesMessage(const InvoicesScreen::Options& options) {
    if (options.subtitle) return QStringLiteral("Invoices of %1 appear here.").arg(*options.subtitle);
    return options.kind == InvoiceKind::topup && !options.allKinds ? QStringLiteral("Your wallet receipts appear here.")
                                                                   : QStringLiteral("Your invoices appear here.");
}

}  // namespace

InvoicesScreen::InvoicesScreen(Options options, QWidget* parent)
    : PlaceholderPage(invoicesTitle(options), invoicesMessage(options), parent), options_(std::move(options)) {}
