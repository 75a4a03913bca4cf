/*
 * Builds the list behind the payment row and picks the wallet entries that belong to one source.
 * topUpsFor keeps only top-ups and their refunds, in their given order, then splits them by
 * viaPlay, so an entry paid through Google Play is not listed under a card.
 */
#include "billing/payment_source.h"

namespace {

QString textOf(const std::optional<QString>& value) { return value.value_or(QString()); }

bool isTopUp(const WalletEntry& entry) { return entry.kind == u"topup" || entry.kind == u"topup_refund"; }

// The detail text counts only when no provider is given; a provider other than Play outweighs it.
bool viaPlay(const WalletEntry& entry) {
    const QString provider = textOf(entry.provider);
    return provider == u"play" || (provider.isEmpty() && entry.detail == u"Google Play");
}

// A matching id or matching last digits is enough, so two cards ending alike can both list an
// entry. An entry with neither goes to the only saved card; with two saved, it matches none.
bool paidWith(const WalletEntry& entry, const ApiPaymentMethod& card, const QList<ApiPaymentMethod>& savedCards) {
    const QString methodId = textOf(entry.paymentMethodId);
    const QString last4 = textOf(entry.cardLast4);
    if (!methodId.isEmpty() && methodId == card.id()) return true;
    if (!last4.isEmpty() && last4 == card.last4()) return true;
    return methodId.isEmpty() && last4.isEmpty() && savedCards.size() == 1;
}

}  // namespace

QList<PaymentSource> sourcesWithAddTile(const QList<ApiPaymentMethod>& cards) {
    QList<PaymentSource> sources;
    for (const ApiPaymentMethod& card : cards) sources << SavedCardSource{card};
    // The screen relies on the add tile being last: its index equals the number of cards.
    sources << AddCardSource{};
    return sources;
}

QList<WalletEntry> topUpsFor(const PaymentSource& source, const QList<WalletEntry>& entries,
                             const QList<ApiPaymentMethod>& savedCards) {
    QList<WalletEntry> out;
    if (std::holds_alternative<AddCardSource>(source)) return out;
    for (const WalletEntry& entry : entries) {
        if (!isTopUp(entry)) continue;
        if (std::holds_alternative<PlaySource>(source)) {
            if (viaPlay(entry)) out << entry;
        } else if (!viaPlay(entry) && paidWith(entry, std::get<SavedCardSource>(source).card, savedCards)) {
            out << entry;
        }
    }
    return out;
}
