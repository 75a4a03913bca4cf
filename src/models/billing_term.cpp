#include "models/billing_term.h"

#include "models/plan.h"
#include "util/fmt.h"
#include "util/saturating.h"

#include <algorithm>

namespace {

struct TermFacts {
    const char* apiId;   // null when the service has no name for the term
    const char* label;
    const char* shortLabel;
    const char* suffix;
    int days;
    int factorPct;
};

constexpr TermFacts facts[] = {
    {"day", "1 day", "day", "/day", 1, 185},
    {"3days", "3 days", "3 days", "/3 days", 3, 160},
    {"week", "1 week", "week", "/week", 7, 140},
    {"2weeks", "2 weeks", "2 weeks", "/2 weeks", 14, 120},
    {"month", "1 month", "month", "/mo", 30, 100},
    {nullptr, "2 months", "2 months", "/2 mo", 60, 97},
    {"quarter", "3 months", "3 months", "/3 mo", 90, 95},
    {"halfyear", "6 months", "6 months", "/6 mo", 180, 88},
    {nullptr, "9 months", "9 months", "/9 mo", 270, 85},
    {"year", "1 year", "year", "/yr", 365, 80},
};

// A monthly price beyond ten billion units is not a real plan; holding it there keeps
// days × cents × factor inside 64 bits.
constexpr qint64 maxMonthlyCents = 1'000'000'000'000;

}  // namespace

std::optional<QString> BillingTerm::apiId() const {
    if (!facts[value_].apiId) return std::nullopt;
    return QLatin1String(facts[value_].apiId);
}

QString BillingTerm::label() const { return QString::fromUtf8(facts[value_].label); }
QString BillingTerm::shortLabel() const { return QString::fromUtf8(facts[value_].shortLabel); }
QString BillingTerm::suffix() const { return QString::fromUtf8(facts[value_].suffix); }
int BillingTerm::days() const { return facts[value_].days; }
int BillingTerm::factorPct() const { return facts[value_].factorPct; }

BillingTerm BillingTerm::fromApiId(const std::optional<QString>& id) {
    if (!id) return month;
    for (const Value value : all)
        if (facts[value].apiId && *id == QLatin1String(facts[value].apiId)) return value;
    return month;
}

std::optional<TermOffer> BillingTerm::offerIn(const Plan& plan) const {
    if (const auto id = apiId())
        if (auto offer = plan.offer(id)) return offer;
    for (const auto& offer : plan.terms)
        if (offer.days == days()) return offer;
    return std::nullopt;
}

qint64 BillingTerm::priceCentsIn(const Plan& plan) const {
    if (const auto offer = offerIn(plan)) return offer->priceCents;
    return priceCentsFor(plan);
}

qint64 BillingTerm::priceCentsFor(const Plan& plan) const {
    const qint64 monthlyCents = std::clamp<qint64>(plan.monthlyCents, 0, maxMonthlyCents);
    const qint64 termDays = days();
    const qint64 factor = factorPct();
    const qint64 x = termDays * monthlyCents * factor;
    if (termDays < 30) {
        // The term's share scaled by the factor, up to the next half unit, one cent below it.
        return std::max<qint64>((x + 149'999) / 150'000 * 50 - 1, 49);
    }
    // The factored price to the nearest whole unit, ending in .99.
    qint64 cents = std::max<qint64>((x + 150'000) / 300'000, 1) * 100 - 1;
    if (factor <= 100) {
        // Never dearer than straight proration of the monthly price.
        const qint64 prorated = termDays * monthlyCents / 30;
        const qint64 cap = (prorated + 1) / 50 * 50 - 1;
        if (cap < cents) cents = std::max<qint64>(cap, 49);
    }
    return cents;
}

int BillingTerm::savingsIn(const Plan& plan) const {
    if (const auto offer = offerIn(plan)) return offer->savingsPct;
    return savingsFor(plan);
}

int BillingTerm::savingsFor(const Plan& plan) const {
    const double price = priceFor(plan);
    const double base = plan.monthlyPrice() / 30 * days();
    if (!(base > 0) || price >= base) return 0;
    // The tiny addend keeps 20 % from flooring to 19 when the division lands just below it.
    return saturating::toInt(saturating::floor((1 - price / base) * 100 + 0.000000001));
}

QString BillingTerm::displayIn(const Plan& plan) const {
    if (const auto offer = offerIn(plan); offer && !offer->display.isEmpty()) return offer->display;
    return Fmt::price(priceIn(plan));
}
