/*
 * Builds the wallet's activity rows and keeps them current without making the widgets again. The
 * constructor makes one row per entry, and setEntries() later rewrites those rows by index, so
 * entries_, rows_ and texts_ keep the same order and length. What a tap opens is fixed when the
 * row is made, so setEntries() only suits entries whose keyOf() equals that of the rows. Both
 * paths go through the same text and style helpers, so a new row and an updated one read alike.
 */
#include "billing/wallet_activity_list.h"

#include "billing/invoices_screen.h"
#include "billing/row_texts.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/page_opening.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"

#include <QVBoxLayout>

#include <algorithm>


namespace {

const QString activityArea = QStringLiteral("billing[activity]");

AppTextStyle activityAmountStyle(qint64 cents) {
    // Zero is not above zero here nor in signedAmount(), so it takes the plain text colour along
    // with the minus sign.
    AppTextStyle style = AppText::label().withWeight(600).withColor(cents > 0 ? &AppColors::online : &AppColors::textPrimary);
    style.tabular = true;
    return style;
}

}  // namespace

WalletActivityList::WalletActivityList(const QList<WalletEntry>& entries, QWidget* lastRow, QWidget* parent)
    : QWidget(parent), entries_(entries) {
    QList<QWidget*> rows;
    for (const WalletEntry& entry : entries) {
        SettingsRow::Options options;
        options.label = entry.title;
        auto* texts = new RowTexts(entry.title, statusLine(entry));
        texts_ << texts;
        options.labelView = texts;
        options.value = signedAmount(entry.amountCents);
        options.valueStyle = activityAmountStyle(entry.amountCents);
        if (opensReceipt(entry)) {
            options.chevron = true;
            // The id is copied into the callback, which runs on a later tap, when the caller's
            // list may be gone.
            options.onTap = life_.guard([this, id = *entry.invoiceId] { openReceipt(this, id); });
        }
        auto* row = new SettingsRow(options);
        row->setMinimumHeight(Density::rowTall);
        rows_ << row;
        rows << row;
    }
    if (lastRow) rows << lastRow;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SettingsGroup(rows));
}

// A top-up with receipt "a1" followed by an entry without one gives the lines "2", "a1" and "-".
// The dash holds the place, so a receipt that moves to another row changes the key.
QString WalletActivityList::keyOf(const QList<WalletEntry>& entries) {
    QStringList receipts;
    for (const WalletEntry& entry : entries) receipts << (opensReceipt(entry) ? *entry.invoiceId : QStringLiteral("-"));
    return QString::number(entries.size()) + u'\n' + receipts.join(u'\n');
}

void WalletActivityList::setEntries(const QList<WalletEntry>& entries) {
    Q_ASSERT(entries.size() == rows_.size());
    entries_ = entries;
    // The assertion is compiled out of release builds; the smaller size then keeps the index
    // inside both lists.
    for (qsizetype i = 0; i < std::min(entries.size(), rows_.size()); ++i) {
        const WalletEntry& entry = entries[i];
        texts_[i]->set(entry.title, statusLine(entry));
        rows_[i]->setLabel(entry.title);
        rows_[i]->setValue(signedAmount(entry.amountCents));
        rows_[i]->setValueStyle(activityAmountStyle(entry.amountCents));
    }
}

QString WalletActivityList::signedAmount(qint64 cents) {
    const QString sign = cents > 0 ? QStringLiteral("+") : QStringLiteral("−");
    // The magnitude of the lowest qint64 has no qint64; as a double it is near enough.
    const double dollars = cents < 0 ? -(double(cents) / 100) : double(cents) / 100;
    return sign + Fmt::price(dollars);
}

QString WalletActivityList::statusLine(const WalletEntry& entry) {
    QString line = Fmt::date(entry.at);
    if (!entry.detail.isEmpty()) line += QStringLiteral(" · ") + entry.detail;
    return line;
}

bool WalletActivityList::opensReceipt(const WalletEntry& entry) {
    return entry.kind == QStringLiteral("topup") && entry.invoiceId && !entry.invoiceId->isEmpty();
}

void WalletActivityList::openReceipt(QWidget* context, const QString& invoiceId) {
    InvoicesScreen::Options options{.kind = InvoiceKind::topup, .allKinds = false, .openInvoiceId = invoiceId,
                                    .deviceId = std::nullopt, .subtitle = std::nullopt};
    detach(pushScreen(context, new InvoicesScreen(std::move(options))), activityArea);
}
