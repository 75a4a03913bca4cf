#pragma once

#include "models/wallet_entry.h"
#include "records/api_payment_method.h"

#include <QList>

#include <variant>

// What one face of a row of payment sources stands for.
struct SavedCardSource {
    ApiPaymentMethod card;
};
// The "Add a card" tile.
struct AddCardSource {};
// Google Play, the source of top-ups bought in the store.
struct PlaySource {};

using PaymentSource = std::variant<SavedCardSource, AddCardSource, PlaySource>;

// The saved cards as sources, followed by the add tile.
QList<PaymentSource> sourcesWithAddTile(const QList<ApiPaymentMethod>& cards);

// The entries of `entries` that are top-ups paid from `source`, in their order. `savedCards`
// are the cards the screen shows: an entry that names no card belongs to the only one.
QList<WalletEntry> topUpsFor(const PaymentSource& source, const QList<WalletEntry>& entries,
                             const QList<ApiPaymentMethod>& savedCards);
