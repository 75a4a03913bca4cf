#pragma once

#include "models/billing_term.h"
#include "state/state_area.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class AppState;
struct RefundQuote;
struct RozorOdive;
struct UpgradeOption;
struct UpgradeQuote;

// What changes a phone's subscription. Each change shows on the phone's record at once and is
// put right from the service when refused.
class SubscriptionsArea final : public StateArea {
public:
    explicit SubscriptionsArea(AppState& state);

    // Renews an expired phone: it shows as being set up until the service answers; a refusal
    // brings the earlier status back, re-reads the phone and is raised. Fails for a phone
    // that is not listed.
    QCoro::Task<> renew(QString id);
    // Adds one `term` to the paid period and makes it the phone's term, at once; a refusal
    // re-reads the phone (the service's state replaces the one shown) and is raised.
    QCoro::Task<> extendBy(QString id, BillingTerm term);
    // Whether a change of the phone's term is in flight. No term change is sent from here yet.
    bool changingTerm(const QString& id) const;

    // Makes `term` the phone's term, pricing it in the phone's plan when its price is known.
    static void switchTerm(RozorOdive& phone, BillingTerm term);

    // The phones whose renewal reminder the user hid, in the order hidden. Kept on this
    // computer across sign-outs; read at start by the local flags.
    const QStringList& renewalHidden() const { return renewalHidden_; }
    // Fills the set from the stored "renewal_hidden" text: a JSON array of ids. Whatever does
    // not decode leaves the set as far as it was filled.
    void restoreRenewalsHidden(const QString& stored);
    // Brings every hidden reminder back and forgets the stored key; never fails.
    QCoro::Task<> showAllRenewals();

    // ---- Upgrades and refunds
    // What the bigger plans would cost now; each option carries the catalogue's plan when it
    // lists it. Fails as the service does.
    QCoro::Task<UpgradeQuote> upgradeQuote(QString id);
    // The phone shows the new plan and its upgrade at once; a refusal brings plan and status
    // back, re-reads the phone and is raised. After success the wallet is read again.
    QCoro::Task<> upgrade(QString id, UpgradeOption option);
    QCoro::Task<RefundQuote> refundQuote(QString id);
    // Sends `scope` as the refund sheet chose it; the refunded cents. Nothing changes before
    // the service answers.
    QCoro::Task<qint64> refund(QString id, QString scope);

private:
    QCoro::Task<> saveRenewalsHidden();

    AppState& state_;
    QStringList renewalHidden_;
};
