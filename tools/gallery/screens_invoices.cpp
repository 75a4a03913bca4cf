// The account's invoices and receipts over the stand-in's seed, one invoice as a page, and the
// paper alone (its colours are its own in both palettes).
#include "gallery_screen.h"

#include "billing/date_range_picker.h"
#include "billing/invoice_paper.h"
#include "billing/invoice_screen.h"
#include "billing/invoices_screen.h"
#include "records/api_invoice.h"
#include "shell/shell_tab.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QDateTime>
#include <QJsonObject>
#include <QVBoxLayout>

namespace {

QString daysAgo(int days) {
    return Clock::current().now().toUTC().addDays(-days).toString(Qt::ISODateWithMs);
}

// The seed's coupon purchase, here also paid partly from the wallet to show that line.
ApiInvoice couponInvoice() {
    return ApiInvoice(QJsonObject{{"id", "inv_buy_202"}, {"kind", "purchase"}, {"status", "paid"},
                                  {"number", "ORV-2026-0202"}, {"at", daysAgo(41)}, {"plan", "gaming"},
                                  {"term", "quarter"}, {"device_id", "ph-1003"}, {"device_name", "Gaming rig"},
                                  {"period_start", daysAgo(41)}, {"period_end", daysAgo(-49)}, {"amount_cents", 1500},
                                  {"discount_cents", 500}, {"coupon_code", "SPRING"}, {"wallet_cents_used", 400},
                                  {"provider", "stripe"}, {"card_brand", "visa"}, {"card_last4", "4242"}});
}

// A card top-up of which a part went back.
ApiInvoice refundedReceipt() {
    return ApiInvoice(QJsonObject{{"id", "inv_topup_103"}, {"kind", "topup"}, {"status", "paid"}, {"number", "ORV-R-0103"},
                                  {"at", daysAgo(15)}, {"provider", "stripe"}, {"amount_cents", 1000},
                                  {"amount_refunded_cents", 300}, {"card_brand", "visa"}, {"card_last4", "4242"}});
}

// The paper on a plain page, as wide as the invoice page gives it.
class PaperStage : public QWidget {
public:
    PaperStage() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 32, 32, 32);
        layout->addWidget(new InvoicePaper(refundedReceipt(), QStringLiteral("demo@orvane.example")), 0, Qt::AlignHCenter);
        layout->addStretch(1);
    }
};

QCoro::Task<> openRange(QWidget* shell) {
    const QDate today = Clock::current().now().date();
    co_await DateRangePicker::pick(shell, QDate(today.year() - 5, 1, 1), today,
                                   DateRange{QDate(today.year(), today.month(), 1).addMonths(-1), today});
}

const bool invoiceScreensAdded = gallery::add({
    gallery::overShell(
        QStringLiteral("invoices-range"), ShellTab::wallet,
        [](QWidget* shell, GalleryContext&) { detach(openRange(shell), QStringLiteral("gallery")); },
        [](const QWidget* top) { return top->findChild<DateRangeSheet*>() != nullptr; }),
    {.name = QStringLiteral("invoices"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* {
         InvoicesScreen::Options options;
         options.allKinds = true;
         return new InvoicesScreen(options);
     },
     .shown = {},
     .ready =
         [](const QWidget* screen) {
             const auto* page = qobject_cast<const InvoicesScreen*>(screen);
             return page && !page->loading();
         },
     .size = std::nullopt},
    {.name = QStringLiteral("invoice"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* {
         return new InvoiceScreen(couponInvoice(), QStringLiteral("3 months · Gaming rig · Gaming"));
     },
     .shown = {},
     .ready = [](const QWidget* screen) { return qobject_cast<const InvoiceScreen*>(screen) != nullptr; },
     .size = std::nullopt},
    {.name = QStringLiteral("invoice-paper"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new PaperStage; },
     .shown = {},
     .ready = [](const QWidget* screen) { return screen != nullptr; },
     .size = std::nullopt},
});

}  // namespace
