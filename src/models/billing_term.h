#pragma once

#include <QString>

#include <array>
#include <optional>

struct Plan;
struct TermOffer;

// The length of a paid period, with its labels and the price factor that prices a term the
// service gives no price for. Prices are computed in integer cents.
class BillingTerm {
public:
    enum Value : quint8 { day, threeDays, week, twoWeeks, month, twoMonths, threeMonths, sixMonths, nineMonths, year };
    static constexpr std::array<Value, 10> all = {day,       threeDays,   week,      twoWeeks,   month,
                                                  twoMonths, threeMonths, sixMonths, nineMonths, year};

    constexpr BillingTerm(Value value = month) : value_(value) {}
    constexpr operator Value() const { return value_; }

    std::optional<QString> apiId() const;   // none for twoMonths and nineMonths
    QString label() const;                  // "1 week"
    QString shortLabel() const;             // "week"
    QString suffix() const;                 // "/week"
    int days() const;
    int factorPct() const;                  // the price factor in percent (1.85 → 185)
    double priceFactor() const { return factorPct() / 100.0; }

    // Any identifier that names no other term, "month" and none included, gives month.
    static BillingTerm fromApiId(const std::optional<QString>& id);

    // The plan's offer for this term: by identifier, else the first with the same days.
    std::optional<TermOffer> offerIn(const Plan& plan) const;

    qint64 priceCentsIn(const Plan& plan) const;   // the offer's price, else the computed one
    qint64 priceCentsFor(const Plan& plan) const;  // computed from the monthly price
    double priceIn(const Plan& plan) const { return priceCentsIn(plan) / 100.0; }
    double priceFor(const Plan& plan) const { return priceCentsFor(plan) / 100.0; }

    int savingsIn(const Plan& plan) const;    // the offer's percentage, else savingsFor
    int savingsFor(const Plan& plan) const;   // against paying monthly, rounded down
    QString displayIn(const Plan& plan) const;

private:
    Value value_;
};
