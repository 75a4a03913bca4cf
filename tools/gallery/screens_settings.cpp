// The settings dialog over the signed-in shell, at four of its sections; the controls section
// with the control button hidden, which fixes the back button; an explained line's tip open.
#include "gallery_screen.h"

#include "models/preferences.h"
#include "shell/app_shell.h"
#include "shell/settings_dialog.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/preferences_area.h"
#include "util/detach.h"
#include "widgets/info_button.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

namespace {

// Shows the settings dialog over the signed-in shell, opened at a chosen section. The general
// screen opens the dialog, first hiding the control button if asked, and is ready when the dialog
// has come to rest at that section. The info tip screen is built from the general one: it keeps
// the opening step and adds a timer that waits for the mark to stop moving before it opens the
// tip.
const QString area = QStringLiteral("gallery");

// The route and its card must be visible and the opening movement over, so that no picture is
// taken in mid-transition. The section is compared as well, because the dialog can show others.
bool dialogOpen(const QWidget* screen, SettingsSection section) {
    const auto* route = screen->window()->findChild<SettingsDialogRoute*>();
    return route && route->isVisible() && route->card()->isVisible() && !route->isTransitioning() &&
           route->section() == section;
}

QCoro::Task<> hideControlButton(AppState* state) {
    const PreferenceChange hidden = [](Preferences& p) { p.controlStyle = ControlStyle::hidden; };
    co_await state->preferences().updatePreferences(hidden);
}

// The two tasks below are detached and may finish in either order, so the ready test checks the
// results of both.
GalleryScreen settings(const QString& name, SettingsSection section, bool hidden = false) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
            .shown = [section, hidden](QWidget* screen, GalleryContext& context) {
                if (hidden) detach(hideControlButton(&context.state), area);
                detach(showSettingsDialog(screen, section), area);
            },
            .ready = [section, hidden](const QWidget* screen) {
                if (!dialogOpen(screen, section)) return false;
                // An open dialog is not enough when the button is to be hidden: the preference is
                // saved by a separate task, and the section looks different until it has changed.
                return !hidden ||
                       AppScope::read(screen).preferences().preferences().controlStyle == ControlStyle::hidden;
            }};
}

// The first explained line's tip, pinned open as a click leaves it.
InfoButton* firstInfo(const QWidget* screen) {
    // Buttons in parts of the window that are not on display are passed over; null means that none
    // is visible yet.
    for (InfoButton* button : screen->window()->findChildren<InfoButton*>()) {
        if (button->isVisible()) return button;
    }
    return nullptr;
}

GalleryScreen infoTip() {
    GalleryScreen screen = settings(QStringLiteral("settings-info-tip"), SettingsSection::controls);
    // The original step is copied before `shown` is replaced, so that the new one can call it
    // without calling itself.
    const auto open = screen.shown;
    screen.shown = [open](QWidget* shown, GalleryContext& context) {
        open(shown, context);
        // The tip is placed once, where its mark is: the mark must have come to rest first.
        auto* poll = new QTimer(shown);
        // The last position and the count have to outlive a single tick, so they are held in
        // shared pointers that the timer's lambda keeps.
        auto last = std::make_shared<std::optional<QPoint>>();
        auto alike = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, shown, [shown, poll, last, alike] {
            InfoButton* button = dialogOpen(shown, SettingsSection::controls) ? firstInfo(shown) : nullptr;
            // Positions are taken on the whole display, so movement of the dialog counts too.
            // Readings A, B, B, B, B give the counts 0, 0, 1, 2, 3, so the tip opens after four
            // equal readings, about 150 ms of rest. A missing button resets the count.
            const std::optional<QPoint> at = button ? std::optional(button->mapToGlobal(QPoint())) : std::nullopt;
            *alike = at && at == *last ? *alike + 1 : 0;
            *last = at;
            // A count of 3 needs a position in this very tick, so `button` cannot be null below.
            if (*alike < 3) return;
            poll->stop();
            button->showTip(true);
        });
        poll->start(50);
    };
    screen.ready = [](const QWidget* shown) {
        // Asks for the button whose tip is current, which confirms that the tip itself is open and
        // not just that its mark is visible.
        const InfoButton* button = InfoButton::current();
        return dialogOpen(shown, SettingsSection::controls) && button && button->card() && button->card()->isVisible();
    };
    return screen;
}

const bool settingsScreensAdded = gallery::add({
    settings(QStringLiteral("settings-appearance"), SettingsSection::appearance),
    settings(QStringLiteral("settings-controls-hidden"), SettingsSection::controls, true),
    settings(QStringLiteral("settings-notifications"), SettingsSection::notifications),
    settings(QStringLiteral("settings-legal"), SettingsSection::legal),
    infoTip(),
});

}  // namespace
