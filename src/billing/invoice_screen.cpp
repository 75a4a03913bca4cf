/*
 * Shows one invoice as a scrolling page with its paper, a download button and a support button,
 * and holds the PDF saving used by that button and by other callers. The constructor builds
 * everything from the record it is given; the billed address alone is filled in at the first show.
 * Button presses start coroutines, which can outlive the page, so they work on copies and guarded
 * pointers and look again at whether the caller is still shown after each wait. saving_ keeps the
 * page to one download at a time.
 */
#include "billing/invoice_screen.h"

#include "api/api_exception.h"
#include "billing/invoice_labels.h"
#include "billing/invoice_paper.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "support/report_invoice_problem.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "widgets/fact_line.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/primary_button.h"
#include "widgets/save_bytes.h"
#include "widgets/screen_header.h"
#include "widgets/secondary_button.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString invoiceArea = QStringLiteral("invoice");
constexpr int invoicePageWidth = 640;
constexpr QMargins invoicePageMargins{24, 20, 24, 28};
constexpr qreal downloadHeight = 52;
constexpr qreal supportHeight = 48;

// The steps after a wait go on only while the caller is still on its navigator: a page covered
// by another still counts, one popped and fading out does not.
bool callerShown(const QPointer<QWidget>& context) { return context && Navigator::holds(context); }

}  // namespace

// Callbacks go through life_, which is declared last and so is destroyed first, before the widgets
// and flags they use.
InvoiceScreen::InvoiceScreen(ApiInvoice invoice, QString label, QWidget* parent)
    : QWidget(parent), invoice_(std::move(invoice)), label_(std::move(label)) {
    const bool receipt = invoice_.kind() == "topup"_L1;
    setAccessibleName(receipt ? QStringLiteral("Receipt") : QStringLiteral("Invoice"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(invoicePageMargins);
    column->setSpacing(0);

    column->addWidget(new ScreenHeader({.title = accessibleName(), .subtitle = invoice_.number(),
                                        .onBack = life_.guard([this] {
                                            if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
                                        }),
                                        .trailing = nullptr, .titleStyle = std::nullopt}));
    column->addSpacing(16);
    // With no address yet, the paper names the billed party "Your account" until the first show
    // below.
    paper_ = new InvoicePaper(invoice_, QString());
    column->addWidget(paper_);
    column->addSpacing(20);

    // A click handler can't wait, so the coroutine is detached, and what save() throws ends up
    // there under this area's name.
    download_ = new PrimaryButton(QStringLiteral("Download PDF"), life_.guard([this] { detach(save(), invoiceArea); }));
    download_->setLeadingIcon(&AppIcons::download);
    download_->setButtonHeight(downloadHeight);
    download_->setFullWidth(true);
    column->addWidget(download_);
    column->addSpacing(10);

    // Decides both the button and the note, so the refund text appears only beside the refund
    // button.
    const bool refundable = invoice_.isRefundableTopUp();
    if (refundable) {
        support_ = new SecondaryButton(QStringLiteral("Request a refund"), life_.guard([this] {
            detach(requestTopUpRefund(this, invoice_), invoiceArea);
        }));
    } else {
        support_ = new SecondaryButton(QStringLiteral("Report a problem"), life_.guard([this] {
            detach(reportInvoiceProblem(this, invoice_.id(), label_), invoiceArea);
        }));
        support_->setIcon(&AppIcons::help);
    }
    support_->setButtonHeight(supportHeight);
    support_->setFullWidth(true);
    column->addWidget(support_);
    column->addSpacing(14);

    // Holds only while nothing has been refunded, by status or by amount, so a receipt already
    // paid back doesn't send the reader to Google Play.
    const bool playPaid = receipt && invoice_.viaPlay() && invoice_.status() != "refunded"_L1 &&
                          invoice_.amountRefundedCents() <= 0;
    if (refundable) {
        note_ = QStringLiteral("Refunds go back to the card you paid with, as long as the balance is still unspent.");
        auto* note = new StyledText(note_, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true);
        note->setAlignment(Qt::AlignHCenter);
        column->addWidget(note);
    } else if (playPaid) {
        note_ = QStringLiteral("Paid through Google Play: ask for a refund from your Google Play order history.");
        column->addWidget(new FactLine(note_, AppIcons::tag, &AppColors::textSecondary));
    }
    column->addStretch(1);
    outer->addWidget(scrollingColumn(invoicePageWidth, body, this));
    // The account's address is read once, when the page is first shown under the state: the
    // paper is a printed document, not a live view.
    AppScope::onFirstShow(this, [this] { paper_->setEmail(AppScope::read(this).accounts().accountEmail()); });
}

void InvoiceScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

// Flag, label and enabled state change together here; setting saving_ elsewhere would let the
// button disagree with it.
void InvoiceScreen::setSaving(bool saving) {
    saving_ = saving;
    download_->setLabel(saving ? QStringLiteral("Saving…") : QStringLiteral("Download PDF"));
    download_->setEnabled(!saving);
}

QCoro::Task<> InvoiceScreen::save() {
    // The flag is set before the first wait, so a second press during a running save ends here.
    if (saving_) co_return;
    setSaving(true);
    // Cleared whatever happens; a failure still reaches the caller.
    auto unmark = qScopeGuard(life_.guard([this] { setSaving(false); }));
    // The record is passed by value, so the download keeps its own copy even if this page is
    // destroyed meanwhile.
    co_await saveInvoicePdf(this, invoice_);
}

// Parameters are taken by value because a coroutine may resume after the caller's variables are
// gone. Without a context it ends before a screen is created.
QCoro::Task<> openInvoice(QWidget* context, ApiInvoice invoice, QString label) {
    if (!context) co_return;
    co_await pushScreen(context, new InvoiceScreen(std::move(invoice), std::move(label)));
}

QCoro::Task<> saveInvoicePdf(QWidget* context, ApiInvoice invoice) {
    // Taken before the first wait: the QPointer turns null when the widget is destroyed, whereas
    // the raw pointer would dangle. After the wait only caller is used.
    const QPointer<QWidget> caller(context);
    if (!context) co_return;
    // The state is looked up while the context is known to exist, not after the wait.
    const QPointer<AppState> state(&AppScope::read(context));
    QByteArray bytes;
    try {
        bytes = co_await state->wallet().invoicePdf(invoice.id());
    } catch (const ApiException& error) {
        // Only a refusal of the service is handled here; any other exception passes through to the
        // caller. Someone who has left the page gets no toast.
        if (!callerShown(caller)) co_return;
        ToastOptions options = ToastOptions::warning();
        const bool missing = error.isNotImplemented();
        Toast::show(caller, missing ? QStringLiteral("Invoice PDFs aren't available yet") : error.message(), options);
        co_return;
    }
    // The page may have been left during the fetch, and then no save dialog should open. The same
    // test follows the dialog, ahead of the closing toast.
    if (!callerShown(caller)) co_return;
    // This stands outside the try block, so an exception from it isn't taken for a refusal of the
    // service. A false result is reported as not saved.
    const bool saved = co_await saveBytes(caller, bytes, QStringLiteral("Save invoice"), invoicePdfName(invoice));
    if (!callerShown(caller)) co_return;
    if (saved) {
        ToastOptions options;
        options.icon = &AppIcons::check;
        options.accent = ColorRef(&AppColors::online);
        Toast::show(caller, QStringLiteral("Invoice saved"), options);
    } else {
        ToastOptions options;
        options.icon = &AppIcons::close;
        options.accent = ColorRef(&AppColors::textSecondary);
        Toast::show(caller, QStringLiteral("Invoice not saved"), options);
    }
}
