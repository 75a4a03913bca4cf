// What moves a phone's paid period and the account's wallet: renewing, extending, the wallet's
// balance.

#include "phones.h"

#include "accounts.h"
#include "catalogue.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"

#include <algorithm>

namespace {

Refusal insufficientBalance() {
    return Refusal{402, QStringLiteral("insufficient_balance"),
                   QStringLiteral("Your balance is too low for this. Add money and try again.")};
}

}  // namespace

void Phones::addBillingRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/v1/billing/wallet", Access::bearer, [this](Request& r) {
        return Reply::json({{"balance_cents", wallets_.value(r.accountId)}, {"card_payments_enabled", cardPayments_}});
    });
    router.add("POST", "/v1/devices/{}/subscription/renew", Access::bearer, [this](Request& r) {
        Phone& phone = owned(r);
        return pay(phone, phone.term, r);
    });
    router.add("POST", "/v1/devices/{}/subscription/extend", Access::bearer, [this](Request& r) {
        Phone& phone = owned(r);
        const QString term = r.text("term");
        if (!catalogue_.termDays(term))
            throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("There is no such term.")};
        return pay(phone, term, r);
    });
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
// owner's wallet.
Reply Phones::pay(Phone& phone, const QString& term, const Request& request) {
    const qint64 price = catalogue_.termPriceCents(phone.plan, term).value_or(0);
    qint64& balance = wallets_[request.accountId];
    if (balance < price) throw insufficientBalance();
    balance -= price;
    const qint64 now = clock_.nowMs();
    phone.term = term;
    phone.priceCents = price;
    phone.purchasedDays = catalogue_.termDays(term).value_or(30);
    phone.renewsOnMs = std::max(now, phone.renewsOnMs) + phone.purchasedDays * dayMs;
    if (phone.state == u"expired") {
        phone.state = QStringLiteral("online");
        publish_(phone.ownerId, {{"type", "device.state"}, {"device_id", phone.id}, {"state", phone.state}});
    }
    return Reply::json({{"subscription", subscriptionJson(phone)}});
}
