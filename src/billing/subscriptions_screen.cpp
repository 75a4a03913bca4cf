/*
 * Shows the account's subscriptions on one scrolling page, with their monthly total in the header
 * and a text in place of the list when there are none. The constructor lays out the fixed parts
 * and two empty slots; rebuild() fills the slots on the first show and again on each session or
 * phones change. The slots are given a key with each widget, so the header and the list are
 * updated after being placed and not only when created.
 */
#include "billing/subscriptions_screen.h"

#include "billing/subscription_list.h"
#include "shell/settings_host.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/fmt.h"
#include "widgets/keyed_slot.h"
#include "widgets/navigator.h"
#include "widgets/screen_header.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QMargins subscriptionsMargins{20, 8, 20, 32};
constexpr int subscriptionsGap = 12;

}  // namespace

SubscriptionsScreen::SubscriptionsScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(title);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(subscriptionsMargins);
    column->setSpacing(0);
    headerSlot_ = new KeyedSlot;
    column->addWidget(headerSlot_);
    column->addSpacing(subscriptionsGap);
    listSlot_ = new KeyedSlot;
    column->addWidget(listSlot_);
    empty_ = new StyledText(emptyText, [] { return AppText::body().withColor(&AppColors::textSecondary); }, true);
    column->addWidget(empty_);
    column->addSpacing(subscriptionsGap);
    column->addWidget(new StyledText(QStringLiteral("Tap a subscription to extend it, change its term, stop the renewal, or "
                                                    "renew an expired phone. Deleting a device ends its subscription with it."),
                                     [] { return AppText::caption().withColor(&AppColors::textMuted); }, true));
    column->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrollingColumn(columnWidth, body, nullptr));
    // The scope is found through the widget, which may have no parent yet in the constructor, so
    // reading the state waits for the first show.
    AppScope::onFirstShow(this, [this] {
        // The list and its total read the phones' records alone.
        AppScope::of(this, StatePart::session | StatePart::phones, [this] { rebuild(); });
        rebuild();
    });
}

// Without phones the subtitle is empty. One phone reads "1 device", two read "2 devices".
QString SubscriptionsScreen::subtitleFor(double cost, int count) {
    if (count <= 0) return {};
    return QStringLiteral("%1/month across %2 device%3").arg(Fmt::price(cost)).arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// isVisibleTo() leaves out whether the page itself is on screen.
bool SubscriptionsScreen::showsEmpty() const { return empty_->isVisibleTo(this); }

void SubscriptionsScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

QString SubscriptionsScreen::subtitle() const { return header_ ? header_->subtitle() : QString(); }

void SubscriptionsScreen::rebuild() {
    const QList<RozorOdive> phones = subscriptionsByEnd(AppScope::read(this));
    const QString subtitle = subtitleFor(monthlyCost(phones), int(phones.size()));
    // Embedded in the settings dialog the page has no back chip of its own.
    const bool embedded = SettingsHost::embedded(this);
    // The two keys differ, so a page that changes between embedded and standalone gets a header
    // with the right back action.
    header_ = headerSlot_->place(embedded ? QStringLiteral("embedded") : QStringLiteral("back"), [this, embedded] {
        std::function<void()> back;
        if (!embedded)
            back = life_.guard([this] {
                if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
            });
        return new ScreenHeader({.title = title, .subtitle = {}, .onBack = back, .trailing = nullptr, .titleStyle = std::nullopt});
    });
    // Set after placing, so that a header kept from an earlier rebuild shows the new total too.
    header_->setSubtitle(subtitle);
    empty_->setVisible(phones.isEmpty());
    listSlot_->setVisible(!phones.isEmpty());
    if (phones.isEmpty()) {
        // Puts a blank widget in the list's place; `list_` is cleared with it so that it does not
        // point at a list that was removed.
        listSlot_->place(QString(), [] { return new QWidget; });
        list_ = nullptr;
        return;
    }
    // The factory borrows `phones` by reference, so it may only run during this call.
    list_ = listSlot_->place(SubscriptionList::keyOf(phones), [&phones] { return new SubscriptionList(phones); });
    // A list kept under an unchanged key still holds the earlier records until it is given these.
    list_->setPhones(phones);
}
