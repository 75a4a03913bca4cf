#pragma once

#include "billing/renewal_row.h"
#include "models/rozor_odive.h"
#include "util/lifetime.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class AppState;
class AppTextButton;
class ClockTimer;

// The panel over the phones grid listing the phones whose subscription needs the user soon:
// expired ones, ones that end because auto-renew is off, and ones the balance will not renew.
// A phone can be hidden until tomorrow (kept under "renewal_snooze_v2", keyed by its paid-until
// time so a renewal ends the snooze) or for good (the state's hidden set).
class RenewalPanel : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const RozorOdive& phone)> onRenew;
        std::function<void(qint64 shortfallCents)> onTopUp;   // none: the wallet cannot take money
        std::function<void()> onShowAll;                      // the phones beyond the rows
    };

    static constexpr int maxRows = 3;
    static constexpr int columnsFromWidth = 1000;
    static constexpr std::chrono::seconds tickEvery{60};
    static constexpr std::chrono::seconds snoozeFor{86'400};
    static constexpr std::chrono::milliseconds neverUndoFor{4000};
    static constexpr qreal menuWidth = 180;
    static constexpr qreal menuGap = 4;
    static constexpr int dividerIndentLeft = 66;
    static constexpr int dividerIndentRight = 6;
    static constexpr qreal radius = 18;
    static constexpr qreal borderAlpha = 0.32;

    RenewalPanel(QList<RozorOdive> phones, Actions actions, QWidget* parent = nullptr);
    ~RenewalPanel() override;

    // The phones for the panel: the expired ones in account order, then those within three days
    // of their end (or on their last day) that end without auto-renew or that the balance will
    // not renew, the nearest end first. Phones the user hid for good are left out.
    static QList<RozorOdive> renewalsOf(const AppState& state);

    // The pane's rebuild with what it now passes.
    void setPhones(QList<RozorOdive> phones, Actions actions);

    // Whether the stored snoozes were read (nothing shows before).
    bool snoozeRead() const { return snooze_.has_value(); }
    // The phones passed and not snoozed.
    const QList<RozorOdive>& shownPhones() const { return shown_; }
    // The rows, in order: the first three shown phones.
    QList<RenewalRow*> rows() const;
    // "And <n> more phones", or null when every shown phone has a row.
    AppTextButton* moreButton() const { return more_; }
    // The most urgent need among the shown phones; the panel's border takes its tone.
    RenewalNeed tone() const { return tone_; }
    // Whether the rows stand side by side.
    bool inColumns() const { return inColumns_; }
    // Whether the minute tick runs (a shown phone is on its last day).
    bool ticking() const { return !ticker_.isNull(); }

    QSize sizeHint() const override;

signals:
    // The panel went from showing something to nothing, or back.
    void shownChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Shown {
        QString id;
        RenewalRow* row;
    };

    void rebuild();
    void placeRows();
    void setEmpty(bool empty);
    void updateTicker();
    void updateWake(const QDateTime& now);
    RenewalNeed needOf(const RozorOdive& phone, const AppState& state) const;
    const RozorOdive* phoneById(const QString& id) const;
    RenewalRow* makeRow(const RozorOdive& phone, RenewalNeed need, qint64 shortfall, std::optional<qint64> balance);

    static qint64 shortCents(const RozorOdive& phone, const AppState& state);
    static QString token(const RozorOdive& phone);
    void readSnooze();
    // The snoozes as read: from then on the panel follows the state itself.
    void followSnooze(const std::optional<QJsonObject>& stored);
    void writeSnooze(QHash<QString, QDateTime> map);
    // Asks whether to hide the phone's renewal for a day or for good, from a menu by `context`.
    void dismiss(QWidget* context, const RozorOdive& phone);
    void dismissAs(const QString& choice, const RozorOdive& phone);

    QList<RozorOdive> phones_;
    Actions actions_;
    std::optional<QHash<QString, QDateTime>> snooze_;   // token → until; none until read
    QList<RozorOdive> shown_;
    QList<Shown> rows_;
    AppTextButton* more_ = nullptr;
    QPointer<ClockTimer> ticker_;
    QPointer<ClockTimer> wake_;   // when the earliest snooze ends
    RenewalNeed tone_ = RenewalNeed::none;
    bool inColumns_ = false;
    bool empty_ = true;
    Lifetime life_;   // last: it ends before what the snoozes' read touches
};
