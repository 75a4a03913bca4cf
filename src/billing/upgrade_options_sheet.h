#pragma once

#include "models/upgrade_option.h"
#include "models/upgrade_quote.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class KeyedSlot;
class PressScale;
class SettingsRow;
class Spinner;
class StyledText;

// The plan picked for an upgrade, with the quote it was priced in.
struct UpgradeChoice {
    UpgradeQuote quote;
    UpgradeOption option;
};

// One bigger plan in the upgrade sheet: its name, its hardware and what moving costs now, or
// that the phone's region has none of it. Tappable only when it may be chosen.
class UpgradeOptionRow : public QWidget {
    Q_OBJECT
public:
    // `onTap` empty: shown, but not to be chosen.
    UpgradeOptionRow(const UpgradeOption& option, const QString& outOfStockIn, std::function<void()> onTap,
                     QWidget* parent = nullptr);

    // "$<due> now", or "Nothing now" for nothing due.
    static QString valueFor(qint64 dueCents);

    QString planName() const { return planName_; }
    QString statusText() const { return status_; }
    QString valueText() const { return value_; }   // "" when out of stock
    bool outOfStock() const { return outOfStock_; }
    // The region named in an out-of-stock row's status, changed in place.
    void setOutOfStockIn(const QString& region);
    bool tappable() const { return press_ != nullptr; }
    PressScale* press() const { return press_; }

private:
    static QString outOfStockText(const QString& region);

    QString planName_;
    QString status_;
    QString value_;
    bool outOfStock_;
    SettingsRow* row_;
    PressScale* press_ = nullptr;
};

// The bigger plans a phone can move to, as the service prices them now. The quote is read once,
// after the first frame; a refusal shows its message and nothing is retried. Follows the account
// as it changes and is empty while the phone is not on it. Closes with the option picked.
class UpgradeSheet : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Upgrade plan");
    static inline const QString intro =
        QStringLiteral("More power, same phone, starting now. Your apps and data stay put while the phone is rebuilt on the "
                       "bigger plan, and it is back online in a few minutes.");
    static inline const QString biggestText = QStringLiteral("This is the biggest plan there is.");

    UpgradeSheet(AppState& state, QString deviceId, QWidget* parent = nullptr);

    static QString notUpgradableText(const QString& phoneName, const QString& statusLabel);
    static QString noteFor(const UpgradeQuote& quote);

    bool phoneGone() const { return gone_; }
    bool loading() const { return !quote_ && !error_; }
    const std::optional<UpgradeQuote>& quote() const { return quote_; }
    // What the sheet says, each "" while not shown.
    QString errorText() const;
    QString warningText() const;
    QString noteText() const;
    QString emptyText() const;
    const QList<UpgradeOptionRow*>& rows() const { return rows_; }
    Spinner* spinner() const { return spinner_; }

private:
    void refresh();
    void showState();
    void rebuildRows(const QList<UpgradeOption>& options, const QStringList& outOfStock, bool upgradable);
    void pick(const UpgradeOption& option);
    void load();

    QPointer<AppState> state_;
    QString deviceId_;
    std::optional<UpgradeQuote> quote_;
    std::optional<QString> error_;
    bool gone_ = false;

    QWidget* content_;
    QWidget* errorLine_;
    StyledText* errorText_;
    QWidget* spinnerBox_;
    Spinner* spinner_;
    QWidget* warningLine_;
    StyledText* warningText_;
    KeyedSlot* rowsSlot_;   // made again when the plans, their stock or whether they may be chosen change
    QList<UpgradeOptionRow*> rows_;
    StyledText* note_;
    StyledText* empty_;
    ScreenAction quoteLoad_{QStringLiteral("billing[upgrade]")};
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// The sheet listing the bigger plans a phone can move to; the plan picked with its quote, or
// none when dismissed.
QCoro::Task<std::optional<UpgradeChoice>> showUpgradeOptions(QWidget* context, QString deviceId);
