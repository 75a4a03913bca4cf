/*
 * Turns the user's own phones into a sorted list of swipeable rows. subscriptionsByEnd() picks and
 * orders the phones, and the constructor makes one row for each, whose tap, swipes and menu hold
 * the phone's id. Later changes go through setPhones(), which rewrites the existing rows by
 * position and therefore needs the same phones in the same order; keyOf() gives the string that
 * tells whether this still holds. The static text, price and colour functions serve both paths, so
 * a new row and an updated one read alike.
 */
#include "billing/subscription_list.h"

#include "billing/row_texts.h"
#include "billing/subscription_screen.h"
#include "billing/swipe_row.h"
#include "phones/danger_group.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/page_opening.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"

#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString subscriptionsArea = QStringLiteral("billing[subscriptions]");
constexpr int soonDays = 3;

bool isExpired(const RozorOdive& phone) { return phone.status == DeviceStatus::expired; }

AppTextStyle subscriptionPriceStyle(const RozorOdive& phone) {
    AppTextStyle value = AppText::label().withColor(isExpired(phone) ? &AppColors::error : &AppColors::textPrimary);
    value.tabular = true;
    return value;
}

void openSubscription(QWidget* context, const QString& id, bool extend) {
    detach(pushScreen(context, new SubscriptionScreen(id, extend)), subscriptionsArea);
}

}  // namespace

QList<RozorOdive> subscriptionsByEnd(const AppState& state) {
    QList<RozorOdive> own;
    for (const RozorOdive& phone : state.phones().devices())
        if (!phone.sharedFrom) own << phone;
    // Expired phones sort before running ones whatever their dates; within each group the earlier
    // paidUntil wins, then the name. The id settles what is left: std::sort does not keep equal
    // elements in order, so two phones with the same date and name could otherwise swap places
    // between calls and change keyOf().
    std::sort(own.begin(), own.end(), [](const RozorOdive& a, const RozorOdive& b) {
        if (isExpired(a) != isExpired(b)) return isExpired(a);
        if (a.paidUntil != b.paidUntil) return a.paidUntil < b.paidUntil;
        if (a.name != b.name) return a.name < b.name;
        return a.id < b.id;
    });
    return own;
}

// Adds each plan's monthly price, not the price of the term the phone is on; an empty list gives
// 0.
double monthlyCost(const QList<RozorOdive>& phones) {
    double total = 0;
    for (const RozorOdive& phone : phones) total += phone.plan.monthlyPrice();
    return total;
}

SubscriptionList::SubscriptionList(const QList<RozorOdive>& phones, QWidget* viewAll, QWidget* parent) : QWidget(parent) {
    QList<QWidget*> rows;
    for (const RozorOdive& phone : phones) {
        SettingsRow::Options options;
        options.label = phone.name;
        auto* texts = new RowTexts(phone.name, statusLine(phone), statusColor(phone));
        texts_ << texts;
        options.labelView = texts;
        options.icon = &AppIcons::phone;
        options.value = priceText(phone);
        options.valueStyle = subscriptionPriceStyle(phone);
        options.chevron = true;
        // The callbacks below copy the id and not the phone, as `phone` refers into the caller's
        // list and the taps come later.
        const QString id = phone.id;
        options.onTap = life_.guard([this, id] { openSubscription(this, id, false); });
        auto* row = new SettingsRow(options);
        row->setMinimumHeight(Density::rowTall);
        rows_ << row;
        RowActions actions{
            .renew = life_.guard([this, id] { openSubscription(this, id, true); }),
            .deletePhone = life_.guard([this, id] {
                // The phone is looked up when the action runs, so deletion works on its current
                // data, and nothing happens when it has left the list by then.
                AppState& state = AppScope::read(this);
                if (const RozorOdive* found = state.phones().deviceOrNull(id))
                    detach(deletePhone(this, state, *found), subscriptionsArea);
            }),
            .openSubscription = life_.guard([this, id] { openSubscription(this, id, false); }),
        };
        SwipeRow* swipe = wrapRow(row, actions);
        swipe->setObjectName(QStringLiteral("subscription-") + id);
        swipes_ << swipe;
        rows << swipe;
    }
    if (viewAll) rows << viewAll;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SettingsGroup(rows));
}

QString SubscriptionList::statusLine(const RozorOdive& phone) {
    QString line = phone.plan.name + QStringLiteral(" · ") + phone.term.label();
    if (isExpired(phone)) {
        if (phone.retainedUntil)
            return line + QStringLiteral(" · Expired, data kept until ") + Fmt::date(*phone.retainedUntil);
        return line + QStringLiteral(" · Expired, data removed");
    }
    // The word and the date are joined first and made unbroken together, so a wrap falls before
    // the phrase and not inside it.
    const QString phrase = phone.autoRenew ? QStringLiteral("Renews ") : QStringLiteral("Ends ");
    return line + QStringLiteral(" · ") + Fmt::unbroken(phrase + Fmt::date(phone.paidUntil));
}

QString SubscriptionList::priceText(const RozorOdive& phone) { return Fmt::price(phone.termPrice()) + phone.term.suffix(); }

std::optional<ColorRef> SubscriptionList::statusColor(const RozorOdive& phone) {
    // Expiry is tested first, so it wins over the days left. Of the running phones, one with 3
    // days left gets the warning colour and one with 4 gets no colour of its own.
    if (isExpired(phone)) return ColorRef(&AppColors::error);
    if (phone.daysLeft <= soonDays) return ColorRef(&AppColors::warning);
    return std::nullopt;
}

// Ids joined by line breaks in list order: a then b gives a different key from b then a. Names,
// prices and dates are left out, since setPhones() can change those in place.
QString SubscriptionList::keyOf(const QList<RozorOdive>& phones) {
    QStringList ids;
    for (const RozorOdive& phone : phones) ids << phone.id;
    return ids.join(u'\n');
}

void SubscriptionList::setPhones(const QList<RozorOdive>& phones) {
    Q_ASSERT(phones.size() == rows_.size());
    // Rows are matched by position alone. The callbacks keep the ids they were made with, so
    // phones in another order would put one phone's texts over another's actions. The shorter
    // length bounds the loop where the assert is compiled out.
    for (qsizetype i = 0; i < std::min(phones.size(), rows_.size()); ++i) {
        const RozorOdive& phone = phones[i];
        texts_[i]->set(phone.name, statusLine(phone), statusColor(phone));
        rows_[i]->setLabel(phone.name);
        rows_[i]->setValue(priceText(phone));
        rows_[i]->setValueStyle(subscriptionPriceStyle(phone));
    }
}

SwipeRow* SubscriptionList::wrapRow(SettingsRow* row, const RowActions& actions) {
    const SwipeAction renew{QStringLiteral("Renew"), &AppIcons::refresh, &AppColors::accent, actions.renew};
    // In the error colour: the menu lists it as destructive.
    const SwipeAction remove{QStringLiteral("Delete phone"), &AppIcons::trash, &AppColors::error, actions.deletePhone};
    const SwipeAction open{QStringLiteral("Open subscription"), &AppIcons::card, &AppColors::textPrimary,
                           actions.openSubscription};
    return new SwipeRow(row, renew, remove, {open});
}
