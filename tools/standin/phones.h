#pragma once

#include "reply.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

inline constexpr qint64 dayMs = 24 * 3600 * 1000;
inline constexpr double bytesPerGb = 1024.0 * 1024 * 1024;

class Accounts;
struct Account;
class Catalogue;
class Router;
class StandinClock;
struct Request;
struct Seed;
struct StandinSettings;

// A term paid for after the running one, as a seed lays it out: its own term and price, or an
// upgrade's share of the days after the running term (0 days of its own).
struct PaidAheadLeg {
    QString term;
    qint64 paidCents = 0;
    int purchasedDays = 0;
};

// One rented phone and its subscription.
struct Phone {
    QString id;
    QString ownerId;
    QString ownerEmail;
    QString sharedWith;   // the account the owner shares it with, if any
    bool sharedAfterTransfer = false;   // the share is what the former owner kept after a transfer
    bool upgrading = false;             // shown while the phone moves to another plan
    QString name;
    QString model;
    QString androidVersion;
    QString deviceCode;
    QString region;
    QString plan;
    QString state;
    bool rootEnabled = false;
    qint64 createdMs = 0;
    qint64 lastUsedMs = 0;
    QString term;
    qint64 priceCents = 0;
    int purchasedDays = 0;
    bool autoRenew = true;
    qint64 renewsOnMs = 0;
    std::optional<qint64> retainedUntilMs;   // an expired phone's data is kept until then
    // The terms after the running one, when the seed names them; otherwise they are the whole
    // periods of the phone's own term up to renewsOnMs.
    QList<PaidAheadLeg> paidAhead;
    // The running term as it was paid, once an extension or a change of term has made the
    // fields above those of the renewals to come; unset while the two are the same.
    std::optional<PaidAheadLeg> runningLeg;
    int daysNotRefundable = 0;   // bought by an earlier owner: they stay with the phone
    int progress = 100;   // set-up progress in percent while provisioning
    bool setUpHeld = false;   // a test holds the set-up where it is
    bool setUpStepDue = false;   // a set-up step is scheduled: one chain of steps per phone
    int capture = 0;                              // the number of the last screen capture; 0: none yet
    qint64 capturedMs = 0;
    QJsonValue streamQuality = QJsonValue::Null;  // "high", "balanced", "data_saver" or null
    QJsonValue resolution = QJsonValue::Null;     // {"width", "height"} or null
    QJsonValue restartSchedule = QJsonValue::Null;
    QJsonValue modelProfile = QJsonValue::Null;   // the applied device profile's id, or null
    int screenshots = 0;
    QJsonValue suspensionReason = QJsonValue::Null;   // why a suspended phone is suspended, or null
    qint64 storageBytes = 12LL * 1024 * 1024 * 1024;  // in use, as the metrics report it
    int shareCount = 0;       // people the owner shares it with, as the list reports
    QString offeredTo;        // the e-mail an ownership offer of the owner's is waiting on
    std::optional<qint64> offeredToNumber;   // the account number the offer was addressed by, if any
    QString offerMessage;     // the owner's words with the offer
    QString offerNote;        // what accepting the offer answers ("" for none)
    QJsonObject offerCarry;   // what moves along with the phone
    qint64 offerCreatedMs = 0;
    qint64 offerExpiresMs = 0;
    QJsonValue proxy = QJsonValue::Null;   // {"scheme", "host", "port", "enabled", ...} or null
};

// One share of a phone, from its owner to an account, or to an address with no account yet.
struct ShareRecord {
    QString id;
    QString phoneId;
    QString recipientId;   // the account, once known
    QString email;         // as invited; "" when invited by number
    std::optional<qint64> accountNumber;
    QString status;        // "pending", "active", "expired", "revoked", "declined", "left"
    qint64 createdMs = 0;
    std::optional<qint64> expiresMs;
    QString token;         // of the invite link
    bool fromTransfer = false;
    qint64 mailedMs = 0;   // the last invite mail
};

// The account's phones: the paged list, detail, and power actions whose transitional states
// last as long as the settings say, announced on the realtime channel as they change.
class Phones {
public:
    using Publish = std::function<void(const QString& accountId, const QJsonObject& event)>;

    Phones(StandinClock& clock, const StandinSettings& settings, const Catalogue& catalogue, Publish publish);

    // Throws std::runtime_error for a seed phone with an unknown owner, plan, region or term,
    // or with the id of another.
    void load(const Seed& seed, const Accounts& accounts);
    void addRoutes(Router& router);
    // Test control: put a phone into a state ("/__standin/phone_state"), share one with
    // another account ("/__standin/share"), hold a set-up at a progress
    // ("/__standin/provision_hold") and fail one ("/__standin/provision_fail").
    void addControlRoutes(Router& router);

    const Phone* find(const QString& id) const;
    // What a user changed on the seed's phones (name, power, settings, proxy, subscription),
    // and back onto the phones of the same ids; phones bought or removed since are not kept.
    QJsonArray changes() const;
    void restoreChanges(const QJsonArray& saved);
    // Every account's wallet balance, by account id, and back.
    QJsonObject savedWallets() const;
    void restoreWallets(const QJsonObject& saved);
    // A deleted account's phones go and its wallet is zeroed; shares with it end. Answers how
    // many of its own phones are being erased.
    int dropAccount(const QString& accountId);
    // The account's wallet balance in cents, which top-ups raise; what the wallet says of cards.
    qint64& walletOf(const QString& accountId) { return wallets_[accountId]; }
    bool cardPayments() const { return cardPayments_; }
    const QList<Phone>& all() const { return phones_; }
    // The quote of a coupon for a plan's term (as the coupon preview answers it); throws the
    // coupon's Refusal. Set by the server, which keeps the coupons with the payments.
    std::function<QJsonObject(const QString& code, const QString& planId, const QString& termId)> couponQuote;
    const QList<ShareRecord>& shares() const { return shares_; }
    // The phone in request.ids[0] when it belongs to the caller; otherwise a 404 "not_found".
    Phone& owned(const Request& request);
    // The phone in request.ids[0] when the caller owns it or it is shared with the caller.
    const Phone& visible(const Request& request) const;

private:
    Reply list(const Request& request) const;
    Reply setState(const Request& request);
    Reply share(const Request& request);
    Reply holdSetUp(const Request& request);
    Reply failSetUp(const Request& request);
    Reply handOver(const Request& request);
    // Adds generated phones to an account (phone_generator.cpp).
    Reply generate(const Request& request);
    Reply start(const Request& request);
    Reply stop(const Request& request);
    Reply restart(const Request& request);

    // Buying, changing, resetting and removing phones (phone_changes.cpp).
    void addChangeRoutes(Router& router);
    Reply purchase(const Request& request);
    Reply change(const Request& request);
    Reply reset(const Request& request);
    Reply root(const Request& request);
    Reply remove(const Request& request);
    void provisionStep(const QString& phoneId);
    void scheduleProvisionStep(Phone& phone);

    // Renewing and extending from the wallet, the renewal switch and term, and the wallet
    // (phone_billing.cpp); the control route "/__standin/wallet" sets a wallet.
    void addBillingRoutes(Router& router);
    void addWalletControlRoute(Router& router);
    Reply changeSubscription(const Request& request);
    Reply onceByKey(const Request& request, const std::function<Reply()>& serve);
    // A phone's proxy: set, switch and removal, and the account's saved proxies (phone_proxy.cpp).
    void addProxyRoutes(Router& router);
    void loadSavedProxies(const Seed& seed, const Accounts& accounts);
    Reply setProxy(const Request& request);
    Reply switchProxy(const Request& request);
    QJsonObject savedProxyJson(const QJsonObject& saved, const QString& accountId) const;
    // The account's saved proxies: adding, changing (the phones using one follow), removing and
    // importing a list (phone_proxy.cpp).
    Reply addSavedProxy(const Request& request);
    Reply changeSavedProxy(const Request& request);
    Reply removeSavedProxy(const Request& request);
    Reply importSavedProxies(const Request& request);
    // A new saved proxy of the account from checked fields, put first in its list.
    QJsonObject makeSavedProxy(const QString& accountId, const QJsonObject& fields);
    // How a change reached one phone using a saved proxy: an offline one takes it when it starts.
    static QJsonObject applyJson(const Phone& phone);
    Reply pay(Phone& phone, const QString& term, const Request& request);

    // Upgrades to a bigger plan and refunds of time not yet started, with their quotes
    // (phone_upgrades.cpp).
    void addUpgradeRoutes(Router& router);
    QJsonObject upgradeQuoteOf(const Phone& phone, const QString& accountId) const;
    QList<QJsonObject> biggerPlans(const Phone& phone) const;
    Reply upgrade(const Request& request);
    QJsonObject refundQuoteOf(const Phone& phone, const QString& accountId) const;
    Reply refund(const Request& request);
    // "paid_ahead" ([{"term"} or {"upgrade_share_cents"}], after the running term) and
    // "days_not_refundable" of a seed phone; throws std::runtime_error for an unknown term.
    void loadPaidAhead(Phone& phone, const QJsonObject& seed) const;
    static QJsonArray savedPaidAhead(const Phone& phone);
    QList<PaidAheadLeg> restoredPaidAhead(const QJsonArray& saved) const;
    // The running term as paid when it differs from the renewals' ({"term", "paid_cents",
    // "purchased_days"}), or null.
    static QJsonValue savedRunningTerm(const Phone& phone);
    std::optional<PaidAheadLeg> restoredRunningTerm(const QJsonValue& saved) const;
    QJsonObject laidOutRefundQuote(const Phone& phone, qint64 now, const QJsonValue& balance) const;
    // Keeps the running term as paid before the renewal term changes; with `layOut`, the
    // periods after it become legs of their own, so another term can follow them.
    static void keepRunningTerm(Phone& phone, qint64 nowMs, bool layOut);

    // Pictures, screenshots, stream settings and restart schedules (phone_settings.cpp).
    void addSettingsRoutes(Router& router);
    Reply thumbnail(const Request& request);
    Reply refreshThumbnail(const Request& request);
    Reply screenshot(const Request& request);
    Reply setRestartSchedule(const Request& request);
    Reply clearRestartSchedule(const Request& request);
    Reply deviceProfiles(const Request& request) const;
    // Applies "model_profile" of a change to a copy; its outcome says "restarting" when the phone
    // runs and the change asks it to restart, which the caller starts once the copy is kept. Throws a Refusal for an unknown profile or one not ready for the
    // phone's Android version, before anything changes; gives the answer's outcome keys.
    QJsonObject applyProfile(Phone& phone, const QJsonObject& change);
    // Applies "stream_quality" and "resolution" of a change; throws a Refusal (422) for a value
    // the service does not take, before anything changes.
    void changeStream(Phone& phone, const QJsonObject& change);
    QJsonObject thumbnailJson(const Phone& phone) const;
    void loadSettings(Phone& phone, const QJsonObject& seed);

    // Sharing and ownership offers (phone_sharing.cpp); the control routes "/__standin/invite"
    // (a pending share to an account) and "/__standin/offer" (an ownership offer to one).
    void addSharingRoutes(Router& router);
    void addSharingControlRoutes(Router& router);
    void loadShares(const Seed& seed);
    Reply createShare(const Request& request);
    Reply acceptShare(ShareRecord& share, const Request& request);
    Reply offer(const Request& request);
    Reply acceptOffer(const Request& request);
    QJsonObject shareJson(const ShareRecord& share) const;
    QJsonObject transferJson(const Phone& phone) const;
    // The share with that id that the caller may answer: addressed to it by account, address or
    // number; a 404 "not_found" otherwise.
    ShareRecord& incoming(const QString& id, const Request& request);
    ShareRecord& recordShare(Phone& phone, const Account& with, const QString& status, bool fromTransfer);
    void settleShares(const QString& phoneId);   // lapses ended shares and recounts the phone's
    Phone* findPhone(const QString& id);

    void moveTo(const QString& phoneId, const QString& state);
    void later(const QString& phoneId, int delayMs, const QString& state, std::function<void()> then = {});
    // Stops the phone and starts it again, announcing each state as it comes.
    void restartPhone(const QString& phoneId);
    // `viewer` is the account asking: a phone shared with it says whose it is.
    QJsonObject toJson(const Phone& phone, const QString& viewer = {}) const;
    QJsonObject subscriptionJson(const Phone& phone) const;

    StandinClock& clock_;
    const StandinSettings& settings_;
    const Catalogue& catalogue_;
    Publish publish_;
    QList<Phone> phones_;
    const Accounts* accounts_ = nullptr;
    struct Bought {
        QByteArray body;   // the order, to tell a repeat from another order under the same key
        QString phoneId;
    };
    QHash<QString, Bought> purchases_;   // account id + " " + idempotency key → what it bought
    struct KeyedAnswer {
        QString path;
        QByteArray body;
        Reply reply;
    };
    QHash<QString, KeyedAnswer> keyedAnswers_;   // account id + " " + idempotency key → the answer
    int bought_ = 0;
    int failures_ = 0;   // numbers the failure notices, which clients tell apart by id
    int generated_ = 0;   // the last number a generated phone took
    QHash<QString, QList<QJsonObject>> savedProxies_;   // account id → its saved proxies, newest first
    int savedProxiesMade_ = 0;                          // numbers the ids of proxies made since the seed
    QHash<QString, qint64> wallets_;   // account id → balance in cents (seed: "wallet_cents")
    bool cardPayments_ = false;        // what the wallet says of card payments
    QList<ShareRecord> shares_;
    int sharesMade_ = 0;
};
