#pragma once

#include "models/billing_term.h"
#include "models/plan.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class OrderHeader;
class OrderLine;
class PrimaryButton;
class QHBoxLayout;
class QVBoxLayout;
class SaleTag;
class StyledText;
class TermPrice;
class TermTile;
class VerifyEmailBanner;
class WalletPayment;

// Extending a running phone by one more term, paid from the wallet: the terms its plan is sold
// for, what the chosen one costs and where it moves the end of the paid time. The sheet sends
// nothing: it closes with the chosen term. It follows the account as it changes and is empty
// while the phone is not on it.
class RenewSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int payHeight = 54;

    // Whether and how the wallet pays `dueCents`.
    struct Payment {
        bool checking = false;    // the wallet is offered but its balance not read yet
        qint64 shortfallCents = 0;
        bool isShort = false;
        bool enabled = false;
        bool operator==(const Payment&) const = default;
    };
    // A balance below zero counts as nothing; without a wallet the service alone judges the bill.
    static Payment paymentFor(qint64 dueCents, std::optional<qint64> balanceCents, bool walletOffered, bool emailVerified);

    // The term the sheet starts on: the phone's own when the plan sells it (or sells nothing
    // listed), else the first it sells.
    static BillingTerm startTerm(const QList<BillingTerm>& offered, BillingTerm current);

    // The note under the bill; a chosen term other than the current one renews at its price.
    static QString noteFor(const QDateTime& paidUntil, const QDateTime& newEnd, BillingTerm chosen, BillingTerm current,
                           const QString& shownPrice);

    RenewSheet(AppState& state, QString deviceId, QWidget* parent = nullptr);

    // The term the sheet would close with now; none while the phone is gone.
    std::optional<BillingTerm> chosenTerm() const;
    void choose(BillingTerm term);
    bool phoneGone() const { return gone_; }

    QString titleText() const;
    QString headText() const;
    QStringList chipTexts() const;
    TermPrice* price() const;
    SaleTag* saleTag() const;   // null while the term is not on sale
    const QList<TermTile*>& tiles() const { return tiles_; }
    OrderLine* amountLine() const { return amount_; }
    OrderLine* runsToLine() const { return runsTo_; }
    QString dueText() const;
    QString noteText() const;
    QWidget* divider() const { return divider_; }   // under the body, with or without a wallet
    WalletPayment* walletPayment() const { return wallet_; }   // hidden without a wallet
    PrimaryButton* payButton() const { return pay_; }
    VerifyEmailBanner* banner() const { return banner_; }

private:
    void build();
    void refresh();
    void showState();
    void rebuildTiles(const Plan& plan, const QList<BillingTerm>& offered);
    void pay();

    QPointer<AppState> state_;
    QString deviceId_;
    std::optional<BillingTerm> picked_;
    BillingTerm shown_ = BillingTerm::month;
    bool gone_ = false;
    std::optional<Plan> tilesPlan_;
    QList<BillingTerm> tilesTerms_;

    QWidget* content_;
    StyledText* title_;
    OrderHeader* order_;
    VerifyEmailBanner* banner_;
    QWidget* tilesBox_;
    QVBoxLayout* tilesLayout_;
    QList<TermTile*> tiles_;
    OrderLine* amount_;
    OrderLine* runsTo_;
    StyledText* due_;
    StyledText* note_;
    QWidget* divider_;
    WalletPayment* wallet_;
    PrimaryButton* pay_;
};

// Shows the renew sheet for the phone over the window of `context`; the chosen term, or none
// when it was dismissed.
QCoro::Task<std::optional<BillingTerm>> showRenewSheet(QWidget* context, QString deviceId);
