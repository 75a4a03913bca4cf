/*
 * Plays both sides of paying by card: the service's billing routes and the provider that issues
 * card tokens. A card goes from tokenize(), which puts its token in issued_, through addCard(),
 * which saves it under the account in cards_, to charge(), which raises the balance and records
 * the charge, the wallet entry and the receipt. topUp() stands before charge() and answers
 * repeated requests from topUps_. load() must run first, as it sets the provider's key and the
 * coupons, and it empties what earlier requests left behind.
 */
#include "payments.h"

#include "accounts.h"
#include "catalogue.h"
#include "demo_top_ups.h"
#include "request.h"
#include "router.h"
#include "seed.h"
#include "standin_clock.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// `entries` with `more` among them, newest first (ISO times in UTC sort as text).
QJsonArray mergedNewestFirst(const QJsonArray& entries, const QJsonArray& more) {
    QList<QJsonObject> all;
    for (const QJsonValue& value : entries) all << value.toObject();
    for (const QJsonValue& value : more) all << value.toObject();
    // Equal times fall back to the smaller id, so the order doesn't vary between runs; std::sort
    // keeps none among equals.
    std::sort(all.begin(), all.end(), [](const QJsonObject& a, const QJsonObject& b) {
        const QString atA = a.value("created_at").toString();
        const QString atB = b.value("created_at").toString();
        return atA != atB ? atA > atB : a.value("id").toString() < b.value("id").toString();
    });
    QJsonArray out;
    for (const QJsonObject& entry : all) out.append(entry);
    return out;
}

Refusal invalid(const QString& message) { return Refusal{400, QStringLiteral("invalid_request"), message}; }

// Goes from the last digit to the first and doubles every second one; taking 9 from a product
// above 9 equals adding its two digits, as 7 gives 14 and then 5. In 4000000000000002 the 2 counts
// once and the 4 is doubled to 8, which makes 10, so the number passes. It expects digits alone,
// which tokenize() checks before calling.
bool luhn(const QString& digits) {
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int value = digits[i].unicode() - u'0';
        if (doubled && (value *= 2) > 9) value -= 9;
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

// Goes by the leading digits alone: 55 gives mastercard, 37 gives amex, and 6011 gives discover
// while another number in 60 stays unknown. The prefixes don't overlap, so the order of the tests
// doesn't matter.
QString brandOf(const QString& digits) {
    const int two = digits.left(2).toInt();
    if (digits.startsWith(u'4')) return QStringLiteral("visa");
    if (two == 34 || two == 37) return QStringLiteral("amex");
    if ((two >= 51 && two <= 55) || (two >= 22 && two <= 27)) return QStringLiteral("mastercard");
    if (digits.startsWith(u"6011") || two == 65) return QStringLiteral("discover");
    return QStringLiteral("unknown");
}

// The provider's own error shape: {"error": {"message", "type", "code"}}.
Reply providerError(int status, const QString& code, const QString& message) {
    // Returned as a reply and not thrown as a Refusal, because the provider's errors have another
    // shape than the service's. Only a 401 gets the request type; the 400 and 402 answers are both
    // card errors.
    return Reply::json({{"error", QJsonObject{{"type", status == 401 ? "invalid_request_error" : "card_error"},
                                              {"code", code},
                                              {"message", message}}}},
                       status);
}

}  // namespace

Payments::Payments(StandinClock& clock, const Catalogue& catalogue, Balance balance, CardPaymentsOn cardPaymentsOn)
    : clock_(clock), catalogue_(catalogue), balance_(std::move(balance)), cardPaymentsOn_(std::move(cardPaymentsOn)) {}

// Leaves requiresAction out, so a client learns of it only when a charge is refused.
QJsonObject Payments::cardJson(const Card& card) {
    return {{"id", card.id}, {"brand", card.brand}, {"last4", card.last4}, {"is_default", card.isDefault}};
}

// Starts from nothing, so calling it again is a full reset: saved cards, remembered top-ups and
// issued tokens are all dropped. Accounts that the lookup doesn't know are passed over.
void Payments::load(const Seed& seed, const Accounts& accounts) {
    cards_.clear();
    activity_.clear();
    topUps_.clear();
    issued_.clear();
    charges_ = {};
    // The numbering can start over only because the tokens, entries and charges that carry the old
    // numbers were cleared with it.
    made_ = 0;
    publishableKey_ = seed.json.value("payment_options").toObject().value("stripe_publishable_key").toString();
    coupons_ = seed.array("coupons");
    const qint64 now = clock_.nowMs();
    for (const QJsonValue& value : seed.array("accounts")) {
        const QJsonObject json = value.toObject();
        const Account* account = accounts.find(json.value("id").toString());
        if (!account) continue;
        for (const QJsonValue& item : json.value("cards").toArray()) {
            const QJsonObject card = item.toObject();
            cards_[account->id].append(Card{card.value("id").toString(), card.value("brand").toString(),
                                            card.value("last4").toString(), card.value("default").toBool(),
                                            card.value("requires_action").toBool()});
        }
        QJsonArray entries;
        for (const QJsonValue& item : json.value("wallet_activity").toArray()) {
            QJsonObject entry = item.toObject();
            const double daysAgo = entry.take("created_days_ago").toDouble();
            // Days may be fractions: 0.5 is 43,200,000 ms before now. An entry without the key is
            // dated now.
            entry.insert("created_at", StandinClock::iso(now - qint64(std::llround(daysAgo * 24 * 3600 * 1000))));
            entries.append(entry);
        }
        // The demo's top-ups go with its demo invoices, which a seed's own "invoices" replace.
        if (account->id == QStringLiteral("acc_demo") && !seed.json.contains("invoices")) {
            QJsonArray topUps;
            for (const DemoTopUp& topUp : demoTopUps())
                for (const QJsonValue& entry : demoTopUpActivity(topUp, now)) topUps.append(entry);
            // Sorting happens only in this merge. Other accounts keep the seed's order, so a seed
            // has to list their entries newest first.
            entries = mergedNewestFirst(entries, topUps);
        }
        activity_.insert(account->id, entries);
    }
}

void Payments::addRoutes(Router& router) {
    using Access = Router::Access;
    // The cursor is null because the whole list goes out in one page.
    router.add("GET", "/v1/billing/wallet/activity", Access::bearer,
               [this](Request& r) { return Reply::json({{"entries", activity_.value(r.accountId)}, {"next_cursor", QJsonValue()}}); });
    router.add("POST", "/v1/billing/wallet/topup", Access::bearer, [this](Request& r) { return topUp(r); });
    router.add("GET", "/v1/billing/payment-methods", Access::bearer, [this](Request& r) {
        QJsonArray list;
        for (const Card& card : cards_.value(r.accountId)) list.append(cardJson(card));
        return Reply::json({{"payment_methods", list}});
    });
    router.add("POST", "/v1/billing/payment-methods", Access::bearer, [this](Request& r) { return addCard(r); });
    router.add("DELETE", "/v1/billing/payment-methods/{}", Access::bearer, [this](Request& r) { return removeCard(r); });
    router.add("POST", "/v1/billing/coupons/preview", Access::bearer, [this](Request& r) { return couponPreview(r); });
    // Open to the router because the caller shows the provider's key here, not an account's token;
    // tokenize() checks it.
    router.add("POST", "/provider/v1/payment_methods", Access::open, [this](Request& r) { return tokenize(r); });
}

void Payments::addControlRoutes(Router& router) {
    router.add("GET", "/__standin/payments/charges", Router::Access::open,
               [this](Request&) { return Reply::json({{"charges", charges_}}); });
}

// Makes a top-up safe to repeat: the first answer is stored under the account and key, and a
// repeat returns it without reaching charge(). A request without a key is refused before anything
// is stored.
Reply Payments::topUp(const Request& request) {
    const QString key = QString::fromUtf8(request.header("idempotency-key"));
    if (key.isEmpty()) throw invalid(QStringLiteral("A top-up needs an Idempotency-Key."));
    // The account is part of the slot, so two accounts can use the same key without meeting.
    const QString slot = request.accountId + u' ' + key;
    if (const auto it = topUps_.constFind(slot); it != topUps_.cend()) {
        // The bodies are compared byte for byte, so the same JSON with other spacing counts as
        // another request.
        if (it->body != request.body) {
            throw Refusal{409, QStringLiteral("idempotency_conflict"),
                          QStringLiteral("This key was used for another request.")};
        }
        return it->reply;
    }
    Reply reply;
    // A refusal is caught here so that it is remembered like a success. A top-up refused for want
    // of a card is refused again under the same key even after a card is added; it takes a new key
    // to try again.
    try {
        reply = charge(request);
    } catch (const Refusal& refusal) {
        reply = Reply::error(refusal);
    }
    topUps_.insert(slot, Answered{request.body, reply});
    return reply;
}

// Runs its checks first and changes the balance, the charges and the activity only once none of
// them can refuse any more.
Reply Payments::charge(const Request& request) {
    const QJsonValue amountValue = request.json.value("amount_cents");
    const double amount = amountValue.toDouble();
    // The JSON value must be a number: "500" as text is refused, as are 12.5 and 0. The largest
    // amount is 10,000,000 cents, or 100,000.00.
    if (!amountValue.isDouble() || amount < 1 || amount > 100'000'00 || amount != std::floor(amount))
        throw invalid(QStringLiteral("\"amount_cents\" must be a whole number of cents above 0."));
    if (!cardPaymentsOn_()) {
        throw Refusal{403, QStringLiteral("card_payments_disabled"),
                      QStringLiteral("Card payments are not switched on for this account.")};
    }
    // value() returns a copy, which this reference keeps alive to the end of the method. The
    // pointer to the chosen card points into that copy, so changes to cards_ can't leave it
    // dangling.
    const QList<Card>& cards = cards_.value(request.accountId);
    const std::optional<QString> wanted = request.optionalText("payment_method_id");
    const Card* card = nullptr;
    // A card named in the request is matched by id alone; the default counts only when none is
    // named.
    for (const Card& candidate : cards)
        if (wanted ? candidate.id == *wanted : candidate.isDefault) card = &candidate;
    // With no default set the first card pays. A named card that isn't found never falls back to
    // another one.
    if (!card && !wanted && !cards.isEmpty()) card = &cards.first();
    if (!card) {
        throw Refusal{wanted ? 404 : 402, wanted ? QStringLiteral("payment_method_not_found") : QStringLiteral("no_payment_method"),
                      wanted ? QStringLiteral("There is no such card on this account.")
                             : QStringLiteral("Add a card to pay with it.")};
    }
    // Comes before the balance is touched, so nothing is charged. The reference takes a number
    // from made_, and a repeat with the same key gets the same reference from topUp().
    if (card->requiresAction) {
        throw Refusal{402, QStringLiteral("payment_action_required"), QStringLiteral("The bank asks for a confirmation."),
                      false, {{"provider_ref", QStringLiteral("pi_standin_%1").arg(++made_)}}};
    }
    const qint64 cents = qint64(amount);
    // A reference to the balance kept elsewhere, so the addition below changes the real one and
    // the reply reads it back.
    qint64& balance = balance_(request.accountId);
    balance += cents;
    // Its own prefix: a plain number would meet the demo receipts' ids after a hundred events.
    const QString receipt = QStringLiteral("inv_topup_s%1").arg(++made_);
    charges_.append(QJsonObject{{"account", request.accountId},
                                {"amount_cents", cents},
                                {"payment_method_id", card->id},
                                {"idempotency_key", QString::fromUtf8(request.header("idempotency-key"))}});
    // Put in front to keep the newest first. The entry, its receipt and the receipt's number share
    // one value of made_: 7 gives wa_7, inv_topup_s7 and ORV-R-S7.
    QJsonArray& entries = activity_[request.accountId];
    entries.prepend(QJsonObject{{"id", QStringLiteral("wa_%1").arg(made_)},
                                {"kind", "topup"},
                                {"amount_cents", cents},
                                {"created_at", clock_.nowIso()},
                                {"provider", "stripe"},
                                {"payment_method_id", card->id},
                                {"card_last4", card->last4},
                                {"invoice_id", receipt}});
    // May be unset, and calling an empty std::function throws. The receipt has the same id as the
    // entry's "invoice_id", which ties the two together.
    if (onReceipt) {
        onReceipt(request.accountId, QJsonObject{{"id", receipt},
                                                 {"kind", "topup"},
                                                 {"status", "paid"},
                                                 {"number", QStringLiteral("ORV-R-S%1").arg(made_)},
                                                 {"at", clock_.nowIso()},
                                                 {"amount_cents", cents},
                                                 {"provider", "stripe"},
                                                 {"card_brand", card->brand},
                                                 {"card_last4", card->last4}});
    }
    return Reply::json({{"balance_cents", balance}});
}

Reply Payments::addCard(const Request& request) {
    const QString token = request.text("psp_method_id");
    const auto issued = issued_.constFind(token);
    if (issued == issued_.cend()) {
        throw Refusal{400, QStringLiteral("invalid_payment_method"),
                      QStringLiteral("That card could not be saved. Add it again.")};
    }
    QList<Card>& cards = cards_[request.accountId];
    // Saving a token twice answers with the card already there instead of adding a second one.
    for (const Card& card : cards)
        if (card.id == token) return Reply::json({{"payment_method", cardJson(card)}});
    // The first card on an account becomes its default. The last field is false, so a card that
    // asks for confirmation can come only from the seed.
    Card card{token, issued->value("brand").toString(), issued->value("last4").toString(), cards.isEmpty(), false};
    cards.append(card);
    return Reply::json({{"payment_method", cardJson(card)}});
}

Reply Payments::removeCard(const Request& request) {
    QList<Card>& cards = cards_[request.accountId];
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards[i].id != request.ids.value(0)) continue;
        const bool wasDefault = cards[i].isDefault;
        cards.removeAt(i);
        // Hands the default on to the first card left, so removing the default of three cards
        // still leaves one to pay with. When the last card goes there is nothing to mark.
        if (wasDefault && !cards.isEmpty()) cards.first().isDefault = true;
        return Reply::json(QJsonObject{});
    }
    throw Refusal{404, QStringLiteral("payment_method_not_found"), QStringLiteral("There is no such card on this account.")};
}

Reply Payments::couponPreview(const Request& request) const {
    return Reply::json(couponQuote(request.text("code").trimmed(), request.text("plan"), request.text("term")));
}

// Checks in a fixed order: the plan and term, then the code, its state, and last whether it
// applies. An expired code for the wrong plan is therefore reported as expired.
QJsonObject Payments::couponQuote(const QString& code, const QString& planId, const QString& termId) const {
    const std::optional<qint64> price = catalogue_.termPriceCents(planId, termId);
    if (!price) throw invalid(QStringLiteral("There is no such plan or term."));
    for (const QJsonValue& value : coupons_) {
        const QJsonObject coupon = value.toObject();
        // Letter case is ignored, and an empty code matches no coupon, not even a seed entry that
        // lacks a code.
        if (code.isEmpty() || coupon.value("code").toString().compare(code, Qt::CaseInsensitive) != 0) continue;
        const QString state = coupon.value("state").toString();
        if (state == u"expired") throw Refusal{400, QStringLiteral("coupon_expired"), QStringLiteral("That code has expired.")};
        if (state == u"used")
            throw Refusal{409, QStringLiteral("coupon_used"), QStringLiteral("That code has already been used.")};
        // Leaves the loop for the refusal at the end, so this state answers just like an unknown
        // code.
        if (state == u"invalid") break;
        const QJsonArray plans = coupon.value("plans").toArray();
        const QJsonArray terms = coupon.value("terms").toArray();
        // An empty or absent list sets no limit; when both are given, the plan and the term must
        // each be listed.
        if ((!plans.isEmpty() && !plans.contains(planId)) || (!terms.isEmpty() && !terms.contains(termId))) {
            throw Refusal{422, QStringLiteral("coupon_not_applicable"),
                          QStringLiteral("That code doesn't apply to this plan or term.")};
        }
        const int percent = std::clamp(coupon.value("percent_off").toInt(), 0, 100);
        // Whole-number division rounds the discount down: 15 percent of 999 is 149, which leaves
        // 850. The total is taken from the price, so the two always add up to it.
        const qint64 discount = *price * percent / 100;
        const QString description = coupon.value("description").toString(QStringLiteral("%1% off").arg(percent));
        // Gives the code as the seed spells it, not as it was typed.
        return {{"code", coupon.value("code").toString()},
                {"description", description},
                {"discount_cents", discount},
                {"total_cents", *price - discount},
                {"duration", coupon.value("duration").toString(QStringLiteral("once"))}};
    }
    throw Refusal{400, QStringLiteral("coupon_invalid"), QStringLiteral("That code isn't valid.")};
}

// The provider's side: a form with "card[number]" and the rest, authorised by the publishable
// key. Only what it issued can be saved with the service.
Reply Payments::tokenize(const Request& request) {
    // A seed without a key turns the provider off: each request gets the 401.
    if (publishableKey_.isEmpty() || request.header("authorization") != "Bearer " + publishableKey_.toUtf8())
        return providerError(401, QStringLiteral("invalid_api_key"), QStringLiteral("Invalid API key provided."));
    QHash<QString, QString> form;
    // Split first and decoded after, so an encoded & or = inside a value doesn't cut it. A part
    // without = is skipped, and a repeated name keeps its last value.
    for (const QByteArray& pair : request.body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0) continue;
        form.insert(QUrl::fromPercentEncoding(pair.left(equals)), QUrl::fromPercentEncoding(pair.mid(equals + 1)));
    }
    const auto field = [&](const char* name) { return form.value(QString::fromLatin1(name)); };
    const QString number = field("card[number]");
    const int month = field("card[exp_month]").toInt();
    const int year = field("card[exp_year]").toInt();
    const QString cvc = field("card[cvc]");
    // toInt gives 0 for missing or unreadable text, which the ranges refuse. The year needs four
    // digits: 30 is refused, 2030 passes.
    if (field("type") != u"card" || number.isEmpty() || month < 1 || month > 12 || year < 2000 || cvc.isEmpty())
        return providerError(400, QStringLiteral("parameter_missing"), QStringLiteral("The card's details are incomplete."));
    bool digitsOnly = true;
    for (const QChar c : number) digitsOnly = digitsOnly && c.isDigit();
    // The order matters: luhn() runs only on 12 to 19 digits.
    if (!digitsOnly || number.size() < 12 || number.size() > 19 || !luhn(number))
        return providerError(402, QStringLiteral("incorrect_number"), QStringLiteral("Your card number is incorrect."));
    // This number passes the checksum above, so it gets here and is declined with its own code
    // instead of being called incorrect.
    if (number == QLatin1StringView(declinedNumber))
        return providerError(402, QStringLiteral("card_declined"), QStringLiteral("Your card was declined."));
    const QString id = QStringLiteral("pm_standin_%1").arg(++made_);
    const QJsonObject card{{"brand", brandOf(number)}, {"last4", number.right(4)}, {"exp_month", month}, {"exp_year", year}};
    // Keeps the brand, the last four digits and the expiry, not the full number or the cvc.
    // addCard() looks the token up here.
    issued_.insert(id, card);
    return Reply::json({{"id", id}, {"object", "payment_method"}, {"type", "card"}, {"card", card}});
}
