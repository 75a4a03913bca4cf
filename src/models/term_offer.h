#pragma once

#include <QString>

// The service's price of one term of a plan.
struct TermOffer {
    QString termId{};        // the term's wire identifier
    int days = 1;
    qint64 priceCents = 0;
    QString display{};       // ready-made price text; "" when none
    int savingsPct = 0;
    qint64 listPriceCents = 0;   // before a sale; the builder sets it to priceCents when unknown
    bool onSale = false;
    QString saleLabel{};

    // Percent off the list price while on sale, rounded down; 0 otherwise.
    int discountPct() const;

    friend bool operator==(const TermOffer&, const TermOffer&) = default;
};
