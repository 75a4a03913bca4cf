/*
 * Carries out what a user asks of a phone: starting, restarting, powering off or leaving it, and
 * puts a restart schedule into words. A start runs at once unless the phone is suspended over
 * money, which leads to an explanation or the subscription screen instead. The other actions ask
 * in a sheet first and are coroutines. While they wait, the view and the state may go away, so
 * what is needed later is held in guarded pointers and checked again, and the phone is worked on
 * as a copy.
 */
#include "phones/phone_actions.h"

#include "billing/subscription_screen.h"
#include "billing/top_up_sheet.h"
#include "desktop/phone_window_scope.h"
#include "models/restart_schedule.h"
#include "models/rozor_odive.h"
#include "models/shared_from.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sharing_area.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/toast.h"
#include "util/clock_format.h"

#include <QPointer>

namespace {

const QString area = QStringLiteral("phones");

ToastOptions warning(const IconSpec* icon) {
    ToastOptions options;
    options.accent = ColorRef(&AppColors::warning);
    options.icon = icon;
    return options;
}

}  // namespace

void startPhone(QWidget* context, AppState& state, const RozorOdive& phone) {
    if (phone.status == DeviceStatus::suspended && phone.suspensionReason) {
        if (*phone.suspensionReason == SuspensionReason::walletOwing) {
            detach(explainNotPaid(context, state, phone), area);
            return;
        }
        if (*phone.suspensionReason == SuspensionReason::dunningExhausted) {
            detach(pushScreen(context, new SubscriptionScreen(phone.id, false)), area);
            return;
        }
    }
    // A suspended phone with another reason, or with none given, also ends up here and is started
    // like a stopped one.
    state.phones().start(phone.id);
}

QCoro::Task<> explainNotPaid(QWidget* context, AppState& state, RozorOdive phone) {
    // The wallet in the state is the user's own, while a shared phone runs on its owner's balance.
    // Topping up would not help here, so a toast is all that is shown.
    if (phone.sharedFrom) {
        Toast::show(context, phone.name + QStringLiteral(" is stopped: the owner's balance is not paid"),
                    warning(&AppIcons::exclaim));
        co_return;
    }
    const std::optional<qint64> balance = state.wallet().walletCents();
    // Turns a negative balance into a positive debt: -350 cents gives 350, shown as the price of
    // 3.5. An unknown balance, or one no longer below zero, gives 0, and the message then names no
    // amount.
    const qint64 owed = balance && *balance < 0 ? -*balance : 0;
    const QString after = QStringLiteral(" because a payment was taken back. Add money and ") + phone.name +
                          QStringLiteral(" starts again on its own within a minute.");
    const QString message = owed == 0 ? QStringLiteral("Your balance went below zero") + after
                                      : QStringLiteral("Your balance is ") + Fmt::price(owed / 100.0) +
                                            QStringLiteral(" below zero") + after;
    ConfirmationOptions options;
    options.icon = &AppIcons::exclaim;
    QPointer<QWidget> view(context);
    const bool confirmed = co_await showConfirmationSheet(context, QStringLiteral("Add money"), message,
                                                          phone.name + QStringLiteral(" is stopped: not paid"), options);
    if (!confirmed || !view) co_return;
    // A known debt is handed on in cents; with none, the sheet gets no amount rather than a zero.
    co_await showTopUpSheet(view, owed > 0 ? std::optional<qint64>(owed) : std::nullopt);
}

QCoro::Task<> confirmRestart(QWidget* context, AppState& state, RozorOdive phone) {
    ConfirmationOptions options;
    options.icon = &AppIcons::restart;
    QPointer<QWidget> view(context);
    // The reference cannot tell whether the state still exists once the sheet is answered; the
    // guarded pointer can.
    QPointer<AppState> alive(&state);
    const bool confirmed = co_await showConfirmationSheet(
        context, QStringLiteral("Restart"),
        QStringLiteral("Your cloud phone will be unavailable for about a minute. Nothing is erased."),
        QStringLiteral("Restart ") + phone.name + QLatin1Char('?'), options);
    if (!confirmed || !view || !alive) co_return;
    try {
        // The restart is awaited so that a refusal can be caught and shown. If the view has gone
        // by then, the refusal is dropped silently.
        co_await alive->phones().restart(phone.id);
    } catch (const ApiException& error) {
        if (view) Toast::show(view, error.message(), ToastOptions::failure());
    }
}

QCoro::Task<> confirmPowerOff(QWidget* context, AppState& state, RozorOdive phone) {
    ConfirmationOptions options;
    options.icon = &AppIcons::power;
    QPointer<QWidget> view(context);
    QPointer<AppState> alive(&state);
    const bool confirmed = co_await showConfirmationSheet(
        context, QStringLiteral("Power off"),
        QStringLiteral("The phone stops running until you start it again. Your apps and data stay exactly where they are."),
        QStringLiteral("Power off ") + phone.name + QLatin1Char('?'), options);
    if (!confirmed || !view || !alive) co_return;
    // Unlike a restart, this is not awaited, so no result of it is reported from here.
    alive->phones().powerOff(phone.id);
}

QCoro::Task<> leaveSharedDevice(QWidget* context, QString phoneId) {
    AppState& state = AppScope::read(context);
    const RozorOdive* found = state.phones().deviceOrNull(phoneId);
    // Only a phone shared by someone else can be left; for an unknown or owned one the request
    // ends without a word.
    if (!found || !found->sharedFrom) co_return;
    // The pointer leads into the phones area, whose list may change while the sheet is open, so
    // the phone is copied before the first wait.
    const RozorOdive phone = *found;
    ConfirmationOptions options;
    options.destructive = true;
    options.icon = &AppIcons::people;
    QPointer<QWidget> view(context);
    QPointer<AppState> alive(&state);
    const bool confirmed = co_await showConfirmationSheet(
        context, QStringLiteral("Leave"),
        QStringLiteral("It leaves your Devices and ") + shareOwnerName(phone.sharedFrom->ownerEmail) +
            QStringLiteral(" is told. Nothing on the phone changes; they can share it with you again."),
        QStringLiteral("Leave ") + phone.name + QLatin1Char('?'), options);
    if (!confirmed || !view || !alive) co_return;
    try {
        co_await alive->sharing().leaveSharedDevice(phoneId);
    } catch (const ApiException& error) {
        if (view) Toast::show(view, error.message(), warning(&AppIcons::exclaim));
        co_return;
    }
    // The phone has been left by now; without a view only the feedback is skipped.
    if (!view) co_return;
    // In the phone's own window there is no first page to return to, so the window closes and no
    // toast is shown.
    if (const PhoneWindowScope* window = PhoneWindowScope::of(view); window && window->phoneId() == phoneId) {
        window->close();
        co_return;
    }
    // The toast goes first: going back may take the asking view along.
    ToastOptions left;
    left.icon = &AppIcons::people;
    Toast::show(view, QStringLiteral("You left ") + phone.name, left);
    if (Navigator* navigator = Navigator::of(view)) navigator->popToFirst();
}

// Joins the days label and the clock text with " at " between them.
QString restartScheduleSummary(const RestartSchedule& schedule) {
    return schedule.daysLabel() + QStringLiteral(" at ") + ClockFormat::text(schedule.hour(), schedule.minute());
}
