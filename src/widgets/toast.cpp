/*
 * Keeps at most one toast on screen for the whole process. show() finds the root overlay and
 * passes on to showIn(), which dismisses the old card, announces the message, inserts a new card
 * and starts its timer. The timer, the card's action and a later toast all end in dismiss(), and
 * refit() and current() read the same shared state.
 */
#include "widgets/toast.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/clock.h"
#include "widgets/announce.h"
#include "widgets/overlay_layer.h"
#include "widgets/toast_card.h"

ToastOptions ToastOptions::failure() {
    ToastOptions options;
    options.accent = ColorRef(&AppColors::error);
    options.icon = &AppIcons::exclaim;
    return options;
}

ToastOptions ToastOptions::warning() {
    ToastOptions options;
    options.accent = ColorRef(&AppColors::warning);
    options.icon = &AppIcons::exclaim;
    return options;
}

namespace {

// Both pointers turn null when their object is deleted elsewhere, for example with the window
// holding the overlay.
struct State {
    QPointer<ToastCard> entry;
    QPointer<ClockTimer> timer;
};

State& state() {
    static State value;
    return value;
}

}  // namespace

void Toast::show(QWidget* context, const QString& message, Options options) {
    if (OverlayLayer* overlay = context ? OverlayLayer::rootOf(context) : nullptr)
        showIn(overlay, message, std::move(options));
}

void Toast::showIn(const QPointer<OverlayLayer>& overlay, const QString& message, Options options) {
    if (!overlay) return;
    dismiss();
    announce(overlay, message);
    auto onAction = std::move(options.onAction);
    auto* card = new ToastCard(
        message, options.accent.value_or(ColorRef(&AppColors::online)), options.icon ? *options.icon : AppIcons::check,
        options.actionLabel,
        [onAction] {
            // Gone first, so an action that shows a toast of its own shows it normally.
            dismiss();
            if (onAction) onAction();
        },
        overlay);
    card->setOver(std::move(options.over));
    overlay->insert(card);
    State& s = state();
    s.entry = card;
    s.timer = Clock::current().createTimer(card);
    s.timer->setSingleShot(true);
    // The card as context ends the connection with it, so an old timer can't dismiss a later
    // toast.
    QObject::connect(s.timer, &ClockTimer::timeout, card, [] { dismiss(); });
    s.timer->start(options.duration);
}

void Toast::dismiss() {
    State& s = state();
    if (s.timer) s.timer->stop();
    s.timer = nullptr;
    // Emptied before the card is removed, so current() is null from here on.
    QPointer<ToastCard> entry = std::exchange(s.entry, nullptr);
    if (!entry) return;
    if (auto* overlay = qobject_cast<OverlayLayer*>(entry->parentWidget()))
        overlay->remove(entry);
    else
        entry->deleteLater();
}

void Toast::refit() {
    if (ToastCard* entry = state().entry) entry->refit();
}

QWidget* Toast::current() { return state().entry; }
