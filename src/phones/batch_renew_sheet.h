#pragma once

#include "models/billing_term.h"
#include "models/rozor_odive.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class AppState;
class KeyedSlot;
class OrderLine;
class PrimaryButton;
class SecondaryButton;
class SettingsRow;
class StyledText;
class VerifyEmailBanner;
class WalletPayment;

// What renewing one phone costs: one more of a term it can renew for.
struct RenewalCharge {
    RozorOdive phone;
    BillingTerm term;
    qint64 cents = 0;
    bool expired = false;
};

// The phone's renewal: its own term while its plan offers it, else the plan's first; an
// expired phone pays its current term's price.
RenewalCharge renewalCharge(const AppState& state, const RozorOdive& phone);

// Renews several phones from the wallet, one after another, and shows per phone how it went.
// Before paying it follows the balance and the phones; once paying starts the charges are
// fixed, and the run goes on to its end even when the sheet is closed.
class BatchRenewSheet : public QWidget {
    Q_OBJECT
public:
    // The sheet is built before it joins the window, so it is handed the state it follows.
    BatchRenewSheet(AppState& state, QStringList ids, std::optional<QString> note, QWidget* parent = nullptr);

    PrimaryButton* mainButton() const { return main_; }
    SecondaryButton* addMoneyButton() const { return addMoney_; }

private:
    // What one run has done so far: per phone tried, none for renewed, else the message.
    struct Run {
        QList<std::pair<QString, std::optional<QString>>> results;
        bool ranOut = false;
    };

    QList<RenewalCharge> charges() const;
    bool finished() const { return frozen_ && !paying_; }
    int renewedCount() const;
    // No wallet route, or the read at opening failed with no balance known.
    bool balanceUnreadable() const;
    const std::optional<QString>* resultOf(const QString& id) const;
    void refresh();
    void rebuildRows(const QList<RenewalCharge>& charges);
    void pressMain();
    void finish(bool answer);
    static QCoro::Task<> readBalance(QPointer<BatchRenewSheet> sheet, QPointer<AppState> state);
    static QCoro::Task<> pay(QPointer<BatchRenewSheet> sheet, QPointer<AppState> state, QList<RenewalCharge> charges);

    QPointer<AppState> state_;
    QStringList ids_;
    std::optional<QString> note_;
    std::optional<QList<RenewalCharge>> frozen_;
    bool paying_ = false;
    bool readFailed_ = false;
    Run run_;
    QList<RenewalCharge> shown_;   // the charges of the last refresh: what "Pay" pays for

    StyledText* title_;
    StyledText* subtitle_;
    StyledText* noteText_;
    VerifyEmailBanner* banner_;
    KeyedSlot* rows_;             // made again when the phones change
    QList<SettingsRow*> lines_;   // one per phone, in the charges' order
    OrderLine* total_;
    WalletPayment* wallet_;
    SecondaryButton* addMoney_;
    PrimaryButton* main_;
};

// Opens the sheet over the phones that can be renewed; false when none can, or when the
// sheet was closed without renewing any.
QCoro::Task<bool> showBatchRenewSheet(QWidget* context, QStringList ids);
