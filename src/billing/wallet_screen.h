#pragma once

#include "models/wallet_entry.h"
#include "util/lifetime.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class BalanceAndTopUp;
class CircleAction;
class HelpLink;
class KeyedSlot;
class PrimaryButton;
class PullToRefresh;
class QVBoxLayout;
class StyledText;
class SubscriptionList;
class VerifyEmailBanner;
class ViewAllRow;
class WalletActivityList;

// The Wallet section, in the pane and beside the sidebar rail: the balance with "Add money",
// the ways to the subscriptions, invoices and cards, the subscriptions with what they cost a
// month, and the latest activity. It keeps nothing of its own and shows what the state holds.
class WalletScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int listed = 5;   // subscriptions and activity rows before "View all"
    static inline const QString owedNote = QStringLiteral("Owed from a refund; adding money clears it.");
    static inline const QString unavailableText = QStringLiteral("The wallet is not available on this account yet.");
    static inline const QString noActivity = QStringLiteral("Money you add and what it pays for show up here.");
    static inline const QString helpLabel = QStringLiteral("Balance and top-ups");
    static inline const QString helpArticle = QStringLiteral("wallet-and-top-ups");

    explicit WalletScreen(QWidget* parent = nullptr);

    BalanceAndTopUp* balance() const { return balance_; }
    PrimaryButton* addMoneyButton() const;
    const QList<CircleAction*>& actions() const { return actions_; }
    // What shows now; null or false while it does not.
    bool showsOwedNote() const;
    bool showsUnavailable() const;
    bool showsBanner() const;
    SubscriptionList* subscriptions() const;
    ViewAllRow* subscriptionsViewAll() const { return subscriptionsViewAll_; }
    QString subscriptionsCost() const;
    WalletActivityList* activity() const;
    ViewAllRow* activityViewAll() const { return activityViewAll_; }
    bool showsNoActivity() const;
    HelpLink* helpLink() const { return help_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader();
    void rebuild();
    void buildSubscriptions();
    void buildActivity();
    QCoro::Task<> reload();

    QVBoxLayout* headerSlot_;
    QWidget* walletPart_;
    BalanceAndTopUp* balance_;
    StyledText* owed_;
    QList<CircleAction*> actions_;
    VerifyEmailBanner* banner_;
    QWidget* unavailable_;
    QWidget* subscriptionsPart_;
    StyledText* cost_;
    KeyedSlot* subscriptionsSlot_;   // made again when the phones shown or "View all" change
    SubscriptionList* subscriptions_ = nullptr;
    ViewAllRow* subscriptionsViewAll_ = nullptr;
    QWidget* activityPart_;
    QVBoxLayout* activitySlot_;
    WalletActivityList* activity_ = nullptr;
    ViewAllRow* activityViewAll_ = nullptr;
    StyledText* noActivity_;
    std::optional<QList<WalletEntry>> activityShown_;
    HelpLink* help_;
    PullToRefresh* pull_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
