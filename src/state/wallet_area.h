#pragma once

#include "models/wallet_entry.h"
#include "records/api_payment_method.h"
#include "state/state_area.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class ApiCouponPreview;
class ApiInvoice;
class ApiWalletEntry;
class BillingTerm;
class QDateTime;
struct CardToken;
struct Plan;

// The prepaid wallet the phones are paid from: its balance in cents, its activity as lines to
// show, which ways of adding money are on, and the saved cards. The card label of the account
// (accounts().cardLabel()) follows the cards loaded and added here. All of it is dropped when
// a session ends (dropPrivateData), so the next account never sees this one's money.
class WalletArea final : public StateArea {
public:
    explicit WalletArea(AppState& state);

    // None until the wallet was read.
    std::optional<qint64> walletCents() const { return walletCents_; }
    // False once the service proved to have no wallet route, until a later read succeeds.
    bool walletAvailable() const { return walletAvailable_; }
    bool cardPaymentsEnabled() const { return cardPaymentsEnabled_; }
    bool playEnabled() const { return playEnabled_; }
    bool canAddMoney() const { return cardPaymentsEnabled_; }
    // The activity, newest first as the service sends it; none until something asked for it.
    const std::optional<QList<WalletEntry>>& walletEntries() const { return walletEntries_; }
    // The saved cards, the default one first; none until loaded.
    const std::optional<QList<ApiPaymentMethod>>& savedCards() const { return savedCards_; }
    // A screen that added or removed a card puts its list back here; notifies.
    void setSavedCards(QList<ApiPaymentMethod> cards);

    // Reads the payment options, then the balance and the payment switches the answer carries.
    // A missing route marks the wallet unavailable instead of failing; other refusals are
    // raised and change nothing.
    QCoro::Task<> loadWallet();
    // The first page of activity, or, without the activity route, lines rebuilt from invoices.
    QCoro::Task<> loadWalletActivity();
    QCoro::Task<> loadPaymentOptions();
    QCoro::Task<QList<ApiPaymentMethod>> loadPaymentMethods();
    // Charges the card (the default one without an id) and keeps the balance the service gives.
    // The caller keeps `idempotencyKey` while it repeats the same top-up.
    QCoro::Task<> topUpWallet(qint64 amountCents, QString idempotencyKey, std::optional<QString> paymentMethodId);
    // Saves a card the payment provider tokenised; savedCards() stays as it was.
    QCoro::Task<ApiPaymentMethod> addPaymentMethod(CardToken token);
    QCoro::Task<> removePaymentMethod(QString paymentMethodId);
    QCoro::Task<ApiCouponPreview> previewCoupon(QString code, Plan plan, BillingTerm term);
    // The account's invoices and receipts in the service's order, of one wire kind or all.
    QCoro::Task<QList<ApiInvoice>> loadInvoices(std::optional<QString> kind);
    // One invoice's PDF as the service renders it.
    QCoro::Task<QByteArray> invoicePdf(QString invoiceId);

    // A fresh key for a payment the caller may have to repeat.
    static QString newIdempotencyKey();

    QCoro::Task<> loadForSession(LoadWave wave) override;
    // The next account must not see this one's balance, activity, cards or switches.
    void dropPrivateData();

private:
    // Store billing: there is none on this platform.
    void startPlayBilling() {}
    QCoro::Task<> rebuildActivityFromInvoices();
    static WalletEntry walletEntry(const ApiWalletEntry& entry, const QDateTime& now);
    static QString walletTitle(const ApiWalletEntry& entry);
    static QString planTerm(const QString& plan, const QString& term, const QString& fallback);
    void setCardLabel(const QString& label);

    AppState& state_;
    std::optional<qint64> walletCents_;
    quint64 walletReads_ = 0;
    bool walletAvailable_ = true;
    bool cardPaymentsEnabled_ = true;
    bool playEnabled_ = true;
    std::optional<QList<WalletEntry>> walletEntries_;
    std::optional<QList<ApiPaymentMethod>> savedCards_;
};
