// What moves a phone's paid period and the account's wallet: renewing, extending, the renewal
// switch and term, the wallet's balance.

#include "phones.h"

#include "accounts.h"
#include "catalogue.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"
#include "standin_settings.h"

#include <algorithm>

namespace {

Refusal insufficientBalance(qint64 shortCents) {
    return Refusal{402, QStringLiteral("insufficient_balance"),
                   QStringLiteral("Your balance is too low for this. Add money and try again."), false,
                   {{"short_cents", shortCents}}};
}

}  // namespace

void Phones::addBillingRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/v1/billing/wallet", Access::bearer, [this](Request& r) {
        return Reply::json({{"balance_cents", wallets_.value(r.accountId)}, {"card_payments_enabled", cardPayments_}});
    });
    router.add("POST", "/v1/devices/{}/subscription/renew", Access::bearer, [this](Request& r) {
        return onceByKey(r, [&] {
            Phone& phone = owned(r);
            return pay(phone, phone.term, r);
        });
    });
    router.add("POST", "/v1/devices/{}/subscription/extend", Access::bearer, [this](Request& r) {
        return onceByKey(r, [&] {
            Phone& phone = owned(r);
            const QString term = r.text("term");
            if (!catalogue_.termDays(term))
                throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("There is no such term.")};
            return pay(phone, term, r);
        });
    });
    router.add("PATCH", "/v1/devices/{}/subscription", Access::bearer,
               [this](Request& r) { return onceByKey(r, [&] { return changeSubscription(r); }); });
}

// The renewal switch and the term of the renewals to come; the paid period stays as it is.
// Both fields are checked before either is kept.
Reply Phones::changeSubscription(const Request& request) {
    Phone& phone = owned(request);
    const QJsonValue autoRenew = request.json.value("auto_renew");
    if (!autoRenew.isUndefined() && !autoRenew.isBool())
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"auto_renew\" is true or false."), false,
                      {{"field", "auto_renew"}}};
    const std::optional<QString> term = request.optionalText("term");
    if (term && !catalogue_.termDays(*term))
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("There is no such term."), false,
                      {{"field", "term"}}};
    if (autoRenew.isBool()) phone.autoRenew = autoRenew.toBool();
    if (term) {
        keepRunningTerm(phone, clock_.nowMs(), false);
        phone.term = *term;
        phone.priceCents = catalogue_.termPriceCents(phone.plan, *term).value_or(0);
    }
    return Reply::json({{"subscription", subscriptionJson(phone)}});
}

// A keyed request sent again with the same body is answered as the first time and changes
// nothing more, so a retried payment is paid once; the key with another body is refused.
// Refusals are not kept: once what stood in the way is gone, the request may be sent again.
Reply Phones::onceByKey(const Request& request, const std::function<Reply()>& serve) {
    const QString key = QString::fromUtf8(request.header("idempotency-key"));
    if (key.isEmpty()) return serve();
    const QString slot = request.accountId + u' ' + key;
    if (const auto it = keyedAnswers_.constFind(slot); it != keyedAnswers_.cend()) {
        if (it->path != request.path || it->body != request.body) {
            throw Refusal{409, QStringLiteral("idempotency_conflict"),
                          QStringLiteral("This key was used for another request.")};
        }
        return it->reply;
    }
    Reply reply = serve();
    keyedAnswers_.insert(slot, KeyedAnswer{request.path, request.body, reply});
    return reply;
}

void Phones::addWalletControlRoute(Router& router) {
    // {"account", "balance_cents", "card_payments_enabled"}: sets what the wallet holds.
    router.add("POST", "/__standin/wallet", Router::Access::open, [this](Request& r) {
        const Account* account = accounts_ ? accounts_->find(r.text("account")) : nullptr;
        if (!account) throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("There is no such account.")};
        if (r.json.contains("balance_cents")) wallets_[account->id] = r.json.value("balance_cents").toInteger();
        if (r.json.contains("card_payments_enabled")) cardPayments_ = r.json.value("card_payments_enabled").toBool();
        return Reply::json({{"balance_cents", wallets_.value(account->id)}});
    });
}

// One more `term` from the end of the paid period, or from now for a lapsed one, paid from the
// owner's wallet. An expired phone is set up again, online once its set-up has run.
Reply Phones::pay(Phone& phone, const QString& term, const Request& request) {
    const qint64 price = catalogue_.termPriceCents(phone.plan, term).value_or(0);
    qint64& balance = wallets_[request.accountId];
    if (balance < price) throw insufficientBalance(price - balance);
    balance -= price;
    const qint64 now = clock_.nowMs();
    // The running term and those paid after it keep what they were paid; the new one comes
    // after them and becomes the term of the renewals.
    keepRunningTerm(phone, now, true);
    phone.term = term;
    phone.priceCents = price;
    phone.purchasedDays = catalogue_.termDays(term).value_or(30);
    if (phone.runningLeg) phone.paidAhead.append({term, price, phone.purchasedDays});
    phone.renewsOnMs = std::max(now, phone.renewsOnMs) + phone.purchasedDays * dayMs;
    if (phone.state == u"expired") {
        phone.retainedUntilMs.reset();
        phone.progress = 0;
        moveTo(phone.id, QStringLiteral("provisioning"));
        scheduleProvisionStep(phone);
    } else if (phone.state == u"suspended" && phone.suspensionReason.toString() == u"dunning_exhausted") {
        // Stopped only for the unpaid renewal, which is now paid: it starts again. A phone
        // stopped for an owing balance waits for the money instead.
        phone.lastUsedMs = now;
        moveTo(phone.id, QStringLiteral("starting"));
        later(phone.id, settings_.startMs, QStringLiteral("online"));
    }
    return Reply::json({{"subscription", subscriptionJson(phone)}});
}
