#pragma once

#include "models/plan.h"
#include "models/upgrade_option.h"
#include "models/upgrade_quote.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class ApiException;
class AppState;
class CostLine;
class PrimaryButton;
class SpecJump;
class SpendRow;
class StatusDot;
class StyledText;

// The subscription page's "Upgrade plan": the options, the bill to confirm, the upgrade and the
// phone being rebuilt. `page` is the page; every step after a wait stops once it is gone.
QCoro::Task<> showUpgrade(QWidget* page, QString deviceId);

// Sends the upgrade to `option` and shows the phone being rebuilt; a refusal is worded by
// upgradeRefusal(), a low balance opens the top-up for what is missing.
QCoro::Task<> upgradePhone(QWidget* page, AppState& state, QString deviceId, UpgradeOption option);

// The text shown for a refused upgrade of the phone named `name`.
QString upgradeRefusal(const ApiException& error, const QString& name);

// The bill of an upgrade: what the new plan costs for the paid time left, less what that time
// is worth on the current plan, and the button that confirms it. Empty once the phone is gone.
class UpgradeReviewSheet : public QWidget {
    Q_OBJECT
public:
    UpgradeReviewSheet(AppState& state, QString deviceId, UpgradeQuote quote, UpgradeOption option,
                       QWidget* parent = nullptr);

    // The confirm button's label and whether it may be pressed, for a bill of `dueCents` and
    // what is known of the wallet.
    struct Confirm {
        QString label;
        bool enabled = true;
    };
    static Confirm confirmFor(qint64 dueCents, const QString& planName, std::optional<qint64> balanceCents,
                              bool walletAvailable);

    QString titleText() const;
    QString bodyText() const;
    const QList<CostLine*>& costLines() const { return lines_; }
    SpendRow* spendRow() const;   // null without a bill or a wallet
    PrimaryButton* confirmButton() const { return confirm_; }
    bool phoneGone() const { return gone_; }

private:
    void refresh();

    QPointer<AppState> state_;
    QString deviceId_;
    UpgradeQuote quote_;
    UpgradeOption option_;
    bool gone_ = false;
    QWidget* content_;
    StyledText* title_;
    StyledText* body_;
    QList<CostLine*> lines_;
    SpendRow* spend_ = nullptr;
    QWidget* spendGroup_ = nullptr;
    PrimaryButton* confirm_;
};

// Whether the bill was confirmed (true), or none when dismissed.
QCoro::Task<std::optional<bool>> showUpgradeReview(QWidget* context, QString deviceId, UpgradeQuote quote,
                                                   UpgradeOption option);

// The phone after its upgrade: the new hardware, what the credit paid for, and whether it is
// back online yet, which follows the phone as the service rebuilds it.
class UpgradedSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int glowSide = 220;
    static constexpr int heroHeight = 184;   // the artwork and a margin; the glow is wider
    static constexpr int artworkWidth = 92;
    static constexpr int artworkHeight = 162;
    static constexpr std::chrono::milliseconds entrance{400};
    static constexpr std::chrono::milliseconds dotPeriod{1400};

    UpgradedSheet(AppState& state, QString deviceId, Plan previousPlan, UpgradeOption option, QWidget* parent = nullptr);

    QString headlineText() const;
    QString bodyText() const;
    QString factText() const;
    QString statusText() const;
    bool back() const { return back_; }
    const QList<SpecJump*>& jumps() const { return jumps_; }
    PrimaryButton* doneButton() const { return done_; }
    bool phoneGone() const { return gone_; }

private:
    void refresh();

    QPointer<AppState> state_;
    QString deviceId_;
    UpgradeOption option_;
    bool gone_ = false;
    bool back_ = false;
    QWidget* content_;
    StyledText* headline_;
    StyledText* body_;
    StyledText* fact_;
    StatusDot* dot_;
    StyledText* status_;
    QList<SpecJump*> jumps_;
    PrimaryButton* done_;
};

QCoro::Task<> showUpgraded(QWidget* context, QString deviceId, Plan previousPlan, UpgradeOption option);
