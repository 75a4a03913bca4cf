/*
 * Counts taps that follow each other closely and, at the needed number, turns the developer flag
 * on and opens the developer page; once the flag is on, a single tap opens it. The count and the
 * time of the last tap are shared by the whole process, so taps made from different widgets add
 * up.
 */
#include "support/developer_unlock.h"

#include "state/app_state.h"
#include "state/local_flags_area.h"
#include "support/developer_screen.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/toast.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace {

// Process-wide, like the version number it counts unlockTaps on.
int unlockTaps = 0;
std::optional<QDateTime> unlockLastTap;

// Taps left at which the count shows; fewer than this many unlockTaps in, nothing is said.
constexpr int unlockCountShownFrom = 4;

void unlockOpen(QWidget* context, const DeveloperUnlock::OpenPage& openPage) {
    if (openPage) {
        openPage(context);
        return;
    }
    detach(pushScreen(context, new DeveloperScreen), QStringLiteral("developer"));
}

}  // namespace

int DeveloperUnlock::count() { return unlockTaps; }

void DeveloperUnlock::resetForTests() {
    unlockTaps = 0;
    unlockLastTap.reset();
}

QCoro::Task<> DeveloperUnlock::tap(QWidget* context, AppState& state, OpenPage openPage) {
    const QPointer<QWidget> view(context);
    if (state.flags().developerUnlocked()) {
        unlockOpen(context, openPage);
        co_return;
    }
    const QDateTime now = Clock::current().now();
    // The window is measured from the previous tap, not the first. A gap of exactly tapWindow
    // still counts; a longer one makes this tap number 1.
    if (!unlockLastTap || unlockLastTap->msecsTo(now) > tapWindow.count()) unlockTaps = 0;
    unlockLastTap = now;
    ++unlockTaps;
    const int remaining = tapsNeeded - unlockTaps;
    if (remaining <= 0) {
        // Cleared before the wait, so the next count starts from zero whatever the save does.
        unlockTaps = 0;
        co_await state.flags().setDeveloperUnlocked(true);
        // The flag stays on even if the view went away during the save; only the toast and the
        // page are dropped.
        if (!view || !Navigator::holds(view)) co_return;
        ToastOptions options;
        options.icon = &AppIcons::settings;
        options.accent = ColorRef(&AppColors::accent);
        Toast::show(view, QStringLiteral("Developer settings are on"), options);
        unlockOpen(view, openPage);
        co_return;
    }
    // If tapsNeeded is 7, the second tap leaves 5 and stays silent, while the third leaves 4 and
    // shows the count.
    if (remaining > unlockCountShownFrom) co_return;
    ToastOptions options;
    options.icon = &AppIcons::settings;
    Toast::show(view, remaining == 1 ? QStringLiteral("One more tap")
                                     : QString::number(remaining) + QStringLiteral(" taps from developer settings"),
                options);
}
