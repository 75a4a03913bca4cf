#pragma once

#include "models/rozor_odive.h"
#include "util/lifetime.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class RowTexts;
class SettingsRow;
class SwipeRow;
class ColorRef;

// The phones the user owns (not those shared from other accounts): expired first, then the
// earliest paid-until time, then by name.
QList<RozorOdive> subscriptionsByEnd(const AppState& state);
// What the phones cost a month together, expired ones included, in dollars.
double monthlyCost(const QList<RozorOdive>& phones);

// The subscriptions of `phones` in the order given, one row each in one group, then an optional
// last row (a "View all"). A row opens the phone's subscription page.
class SubscriptionList : public QWidget {
    Q_OBJECT
public:
    // What a row offers beside its tap: renewing, deleting the phone and opening the page.
    struct RowActions {
        std::function<void()> renew;
        std::function<void()> deletePhone;
        std::function<void()> openSubscription;
    };

    explicit SubscriptionList(const QList<RozorOdive>& phones, QWidget* viewAll = nullptr, QWidget* parent = nullptr);

    // "<plan> · <term>", then whether it expired and its data, or when it ends or renews (kept
    // on one line).
    static QString statusLine(const RozorOdive& phone);
    // The term's price with its suffix: "$9.99/mo".
    static QString priceText(const RozorOdive& phone);
    static std::optional<ColorRef> statusColor(const RozorOdive& phone);
    // The phones in their order: a list is made anew only when it changes, and shows
    // everything else in place.
    static QString keyOf(const QList<RozorOdive>& phones);
    // The phones of the same key as now, their names, terms, prices and colours changed in place.
    void setPhones(const QList<RozorOdive>& phones);

    const QList<SettingsRow*>& rows() const { return rows_; }
    // The rows as swiped, each keyed "subscription-" + the phone's id.
    const QList<SwipeRow*>& swipeRows() const { return swipes_; }

private:
    // Swiped right the row renews, left it deletes the phone; its menu also opens the page.
    static SwipeRow* wrapRow(SettingsRow* row, const RowActions& actions);

    QList<SettingsRow*> rows_;
    QList<RowTexts*> texts_;
    QList<SwipeRow*> swipes_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
