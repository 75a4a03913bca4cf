#pragma once

#include "models/billing_term.h"
#include "state/state_area.h"

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class AppState;
class ApiSubscription;
struct RefundQuote;
struct RozorOdive;
struct UpgradeOption;
struct UpgradeQuote;

// What changes a phone's subscription. Each change shows on the phone's record at once and is
// put right from the service when refused.
class SubscriptionsArea final : public StateArea {
public:
    explicit SubscriptionsArea(AppState& state);

    // Every operation fails for a phone that is not listed, before anything is sent, and for
    // a term without a wire id (std::invalid_argument), before anything changes.

    // Renews an expired phone: it shows as being set up until the service answers; a refusal
    // brings the earlier status back, re-reads the phone and is raised.
    QCoro::Task<> renew(QString id);
    // Adds one `term` to the paid period and makes it the phone's term, at once; a refusal
    // re-reads the phone (the service's state replaces the one shown) and is raised.
    QCoro::Task<> extendBy(QString id, BillingTerm term);
    // Makes `term` the term of the phone's future renewals, priced at once; a refusal puts the
    // term and price back and is raised without waiting for the re-read, which keeps
    // changingTerm() true until it ends.
    QCoro::Task<> setTerm(QString id, BillingTerm term);
    // Whether a change of the phone's term is in flight, or the re-read after a refused one.
    bool changingTerm(const QString& id) const { return termChanges_.contains(id); }
    // Turns renewal on or off at once; a refusal flips it back and is raised without waiting
    // for the re-read.
    QCoro::Task<> setAutoRenew(QString id, bool on);

    // Makes `term` the phone's term, pricing it in the phone's plan when its price is known.
    static void switchTerm(RozorOdive& phone, BillingTerm term);

    // The phones whose renewal reminder the user hid, in the order hidden. Kept on this
    // computer across sign-outs; read at start by the local flags.
    const QStringList& renewalHidden() const { return renewalHidden_; }
    // Fills the set from the stored "renewal_hidden" list of ids; one holding a non-text leaves
    // the set empty and answers false.
    bool restoreRenewalsHidden(const QJsonArray& stored);
    // Hides or shows one phone's renewal reminder; a change is written through, none writes
    // nothing. Never fails.
    QCoro::Task<> setRenewalHidden(QString id, bool hidden);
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
    // The service's answer to a change, onto the phone's record: a term when it names one,
    // price and renewal only when it carries them. Nothing for a phone gone or a session ended.
    void applySubscription(const QString& id, const ApiSubscription& subscription);
    // One term change of the phone has ended.
    void settleTermChange(const QString& id);
    // The re-read after a refused term or renewal change, left running; `termChange` settles
    // one term change when it ends, either way.
    QCoro::Task<> startReread(QString id, bool termChange);
    QCoro::Task<> rereadThenSettle(QString id, bool termChange);
    QCoro::Task<> saveRenewalsHidden();

    AppState& state_;
    QHash<QString, int> termChanges_;   // phone id → term changes in flight; none: no entry
    QStringList renewalHidden_;
};
