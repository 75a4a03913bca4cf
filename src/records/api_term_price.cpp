/*
 * Reads a price from its JSON: the id and the day count come from the nested "term" object, the
 * amounts and labels from the price's own keys.
 */
#include "records/api_term_price.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

QJsonObject ApiTermPrice::term() const { return strictObject("term"_L1).value_or(QJsonObject()); }

QString ApiTermPrice::termId() const {
    const QJsonObject term = this->term();
    // An empty "id" text still wins over "term_id", because only an absent or null one is passed
    // over.
    if (auto id = wire::optionalText(term, "id"_L1)) return *id;
    return text("term_id"_L1);
}

// The lenient rule is used here, so a missing term, missing days or days sent as text all give 0.
int ApiTermPrice::days() const { return saturating::toInt(wire::integer(term(), "days"_L1)); }
qint64 ApiTermPrice::priceCents() const { return integer("price_cents"_L1); }
qint64 ApiTermPrice::listPriceCents() const { return integer("list_price_cents"_L1, priceCents()); }
bool ApiTermPrice::onSale() const { return flag("on_sale"_L1); }
QString ApiTermPrice::saleLabel() const { return text("sale_label"_L1); }
QString ApiTermPrice::display() const { return text("display"_L1); }
int ApiTermPrice::savingsPct() const { return saturating::toInt(integer("savings_pct"_L1)); }
