/*
 * Works out a sale's discount in whole percent.
 */
#include "models/term_offer.h"

#include "util/saturating.h"

#include <limits>

int TermOffer::discountPct() const {
    if (!onSale || listPriceCents <= 0 || priceCents >= listPriceCents) return 0;
    // The bound keeps the multiplication by 100 within qint64. From 1499 down to 999 cents gives
    // 50000 / 1499 = 33.
    if (priceCents >= 0 && listPriceCents - priceCents <= std::numeric_limits<qint64>::max() / 100)
        return int((listPriceCents - priceCents) * 100 / listPriceCents);
    // Only absurd amounts get here; a real number cannot overflow.
    const double pct = (double(listPriceCents) - double(priceCents)) * 100 / double(listPriceCents);
    return saturating::toInt(saturating::floor(pct));
}
