#pragma once

#include "models/billing_term.h"
#include "models/plan.h"
#include "state/screen_action.h"
#include "theme/content_column.h"
#include "util/lifetime.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ActionBar;
class ActiveCard;
class AppState;
class AppSwitch;
class AppTextButton;
class ExpiredCard;
class FactLine;
class KeyedSlot;
class ScreenHeader;
class SettingsRow;
class TermGroup;
struct RozorOdive;

// The billing page of one rented phone: the paid time left or that it expired, renewing an
// expired phone, the renewal switch and term, the upgrade to a bigger plan and the phone's
// invoices. It holds only the phone's id and follows the record; while the phone is not on the
// account it is an empty page.
class SubscriptionScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Subscription");
    static inline const QString helpLabel = QStringLiteral("Renewals and expiry");
    static inline const QString helpPath = QStringLiteral("/kb/renewals-and-expiry");
    static constexpr qreal columnWidth = pageColumnWidth;   // the page and its action bar keep to a column on a wide window

    // `openExtend`: the extend sheet opens by itself once (for an active phone, with a confirmed
    // address).
    explicit SubscriptionScreen(QString phoneId, bool openExtend = false, QWidget* parent = nullptr);

    const QString& phoneId() const { return phoneId_; }
    bool openExtend() const { return openExtend_; }

    // The catalogue's plans, in its order, whose monthly price is above that of the phone's
    // plan; none before the catalogue has loaded.
    static QList<Plan> biggerPlans(const AppState& state, const RozorOdive& phone);
    // "Top tier" without a bigger plan, else "<the first one> from <its monthly price>".
    static QString upgradeHint(const AppState& state, const RozorOdive& phone);

    // The parts shown now; null (or hidden) while they are not.
    ActiveCard* activeCard() const;
    ExpiredCard* expiredCard() const;
    ActionBar* actionBar() const { return actionBar_; }
    TermGroup* termGroup() const { return termGroup_; }
    AppSwitch* autoRenewSwitch() const { return autoRenew_; }
    AppTextButton* renewalButton() const;
    // The note of an upgrade under way, or "" while none shows.
    QString upgradingText() const;
    // Whether anything of the page shows (not while the phone is unknown).
    bool showsPhone() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void buildHeader(const QString& subtitle);
    void buildBanner(bool expired);
    void buildUpgrading(const QString& text);
    void buildTermGroup(const RozorOdive& phone, bool upgradable);
    // Still on its navigator's stack: an action that waited goes on only then.
    bool mounted() const;

    QCoro::Task<> renew();
    void setTerm(BillingTerm term);
    // `done` follows a change that went through.
    void setAutoRenew(bool on, std::function<void()> done = {});
    void refused(const ActionFailure& failure);
    void cancelRenewal();

    const QString phoneId_;
    const bool openExtend_;
    QWidget* frame_;
    ScreenHeader* header_;
    KeyedSlot* banner_;          // the banner's reason follows the phone's expiry
    QWidget* upgradingCard_;     // hidden while the phone is not upgrading
    FactLine* upgrading_;
    KeyedSlot* termSlot_;        // a new group when the refund quote comes or goes
    ActiveCard* active_;
    ExpiredCard* expired_;
    TermGroup* termGroup_ = nullptr;
    SettingsRow* termRow_ = nullptr;
    SettingsRow* upgradeRow_ = nullptr;   // while a bigger plan is offered
    AppSwitch* autoRenew_ = nullptr;
    AppTextButton* renewal_;
    ActionBar* actionBar_;
    ScreenAction changes_{QStringLiteral("billing[subscription]")};
    Lifetime life_;   // last: it ends before what its callbacks touch
};
