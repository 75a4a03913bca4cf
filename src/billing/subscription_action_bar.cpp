/*
 * Runs a renewal from the button press to the paid extension. showExtend() opens the renew sheet
 * and passes the term it closes with to extend(), which works out the price and hands the server
 * call to the verified-email payment step. refresh() leaves the button usable only with a
 * confirmed address; it runs on first show and again when the watched state changes. A term that
 * comes back late is dropped when the bar no longer sits on a page its navigator holds.
 */
#include "billing/subscription_action_bar.h"

#include "api/api_exception.h"
#include "billing/renew_sheet.h"
#include "billing/top_up_sheet.h"
#include "models/rozor_odive.h"
#include "signin/verify_email.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/log_failure.h"
#include "state/phones_area.h"
#include "state/subscriptions_area.h"
#include "state/wallet_area.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/navigator.h"
#include "widgets/primary_button.h"
#include "widgets/toast.h"

#include <QPointer>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace {

const QString actionBarArea = QStringLiteral("billing[extend]");
constexpr int actionBarSide = 20;
constexpr int actionBarTop = 8;

// On its page, and that page still on its navigator: an answer that took a while goes on only then.
bool actionBarShown(const QWidget* bar) { return bar && Navigator::holds(bar); }

}  // namespace

ActionBar::ActionBar(QString deviceId, bool openExtend, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), openExtend_(openExtend) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(actionBarSide, actionBarTop, actionBarSide, bottomGap);
    renew_ = new PrimaryButton(QStringLiteral("Renew"), life_.guard([this] { showExtend(); }), this);
    renew_->setFullWidth(true);
    renew_->setButtonHeight(buttonHeight);
    // Stays off until the first show, when refresh() first reads whether the address is confirmed.
    renew_->setEnabled(false);
    layout->addWidget(renew_);
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::accounts | StatePart::phones | StatePart::subscriptions | StatePart::wallet, [this] { refresh(); });
        refresh();
        if (!openExtend_ || !AppScope::read(this).accounts().emailVerified()) return;
        afterNextFrame(this, life_.guard([this] {
            if (actionBarShown(this)) showExtend();
        }));
    });
}

void ActionBar::refresh() { renew_->setEnabled(AppScope::read(this).accounts().emailVerified()); }

void ActionBar::showExtend() {
    AppState& state = AppScope::read(this);
    // The sheet shows the balance once it arrives; without it the sheet waits, so a failure
    // only reaches the log.
    detach(logFailure(state.wallet().loadWallet(), QStringLiteral("wallet: not read for a renewal")), actionBarArea);
    life_.start(showRenewSheet(this, deviceId_), actionBarArea, [this](std::optional<BillingTerm> term) {
        if (term && actionBarShown(this)) detach(extend(*term), actionBarArea);
    });
}

QCoro::Task<> ActionBar::extend(BillingTerm term) {
    const QPointer<AppState> state(&AppScope::read(this));
    const RozorOdive* phone = state->phones().deviceOrNull(deviceId_);
    if (!phone) co_return;
    // Name and price are taken before the wait below, so nothing after it reads through the phone
    // pointer.
    const QString name = phone->name;
    const qint64 priceCents = term.priceCentsIn(phone->plan);
    // Holds the state weakly and the id and term by value, and not the bar, so a started extension
    // does not depend on the bar. As a local it stays in this coroutine's frame across the
    // co_await, which keeps its captures alive.
    std::function<QCoro::Task<>()> action = [state, id = deviceId_, term]() -> QCoro::Task<> {
        if (!state) co_return;
        co_await state->subscriptions().extendBy(id, term);
    };
    // Made before the wait, while the bar still exists; afterwards tell() can be called even when
    // the bar is gone.
    auto tell = life_.guard([this](const QString& text) { Toast::show(this, text); });
    // Asked only while the bar lives: the payment holds its context and looks at that first.
    const bool extended = co_await payBehindVerifiedEmail(this, action, QStringLiteral("extend"), priceCents,
                                                          [this] { return actionBarShown(this); });
    if (extended) tell(QStringLiteral("%1 added to %2").arg(term.label(), name));
}
