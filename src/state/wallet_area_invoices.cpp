#include "state/wallet_area.h"

#include "api/rozorodive_api.h"
#include "records/api_invoice.h"
#include "state/app_state.h"

// Invoices are read for the screen that shows them and kept there: nothing of them lives in the
// session, so a late answer after sign-out reaches only a screen that is gone.
QCoro::Task<QList<ApiInvoice>> WalletArea::loadInvoices(std::optional<QString> kind) {
    const auto session = state_.sessionGuard();
    session.require();
    co_return co_await state_.api().invoices(std::move(kind));
}

QCoro::Task<QByteArray> WalletArea::invoicePdf(QString invoiceId) {
    const auto session = state_.sessionGuard();
    session.require();
    co_return co_await state_.api().invoicePdf(std::move(invoiceId));
}
