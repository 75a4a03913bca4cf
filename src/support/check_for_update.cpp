/*
 * Asks the flags area for a release check and turns the outcome into a toast or, for a newer
 * version, a confirmation sheet that leads to an install or an opened page. The entry point runs
 * the check and picks the case; updateOffer carries the offer through, falling back from
 * installing in place to opening the address and then to copying it. Every wait may outlast the
 * view, so the view is tested again before anything more is shown on it.
 */
#include "support/check_for_update.h"

#include "app/desktop_updater.h"
#include "models/app_release.h"
#include "models/update_check.h"
#include "platform/launcher.h"
#include "site.h"
#include "state/app_state.h"
#include "state/client_facts.h"
#include "state/local_flags_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/copy_and_confirm.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <exception>

namespace {

bool updateShown(const QPointer<QWidget>& view) { return view && Navigator::holds(view); }

// Both parameters are taken by value: the coroutine keeps its own release while the sheet is open,
// even if the state's is replaced meanwhile.
QCoro::Task<> updateOffer(QPointer<QWidget> view, AppRelease release) {
    const QString title = QStringLiteral("Version ") + release.latest + QStringLiteral(" is out");
    const QString message = !release.message.trimmed().isEmpty()
                                ? release.message
                                : QStringLiteral("You have ") + ClientFacts::current().appVersion +
                                      QStringLiteral(". Updating takes a moment and everything is exactly where you left it.");
    ConfirmationOptions options;
    options.cancelLabel = QStringLiteral("Not now");
    options.icon = &AppIcons::download;
    const bool confirmed = co_await showConfirmationSheet(view, QStringLiteral("Get it"), message, title, options);
    if (!confirmed || !updateShown(view)) co_return;

    // A blank address in the release leads to the download page, and canInstall then judges that
    // page like any other address.
    const QString given = release.url.trimmed();
    QString address = given.isEmpty() ? Site::downloadPage() : given;
    if (DesktopUpdater::canInstall(address)) {
        ToastOptions downloading;
        downloading.icon = &AppIcons::download;
        Toast::show(view, QStringLiteral("Downloading the update. The app restarts when it is in"), downloading);
        // Stays false when install throws, so an exception and a plain refusal share the fallback
        // below.
        bool started = false;
        try {
            started = co_await DesktopUpdater::install(address, release.sha256, release.size,
                                                       release.latest.isEmpty() ? QStringLiteral("update") : release.latest);
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("update: the manual download failed (%1)").arg(QString::fromUtf8(error.what()));
        }
        if (started || !updateShown(view)) co_return;
        Toast::show(view, QStringLiteral("The update could not be downloaded; opening the page"), ToastOptions::warning());
        // The installer just failed its check (or would not start): the download page, not the
        // same file again, so nothing unchecked is offered in its place.
        address = Site::downloadPage();
    }
    if (co_await Launcher::open(address) || !updateShown(view)) co_return;
    co_await copyAndConfirm(view, address, QStringLiteral("Nothing could open that; the address is copied"));
}

}  // namespace

QCoro::Task<> checkForUpdateFrom(QWidget* context, AppState& state) {
    const QPointer<QWidget> view(context);
    // Taken before the wait, because `state` is only a reference. The test after the wait asks
    // `alive` first, so a state that has ended is not read for updateRequired().
    const auto alive = state.lifeGuard();
    const UpdateCheck outcome = co_await state.flags().checkForUpdate();
    if (!alive || !updateShown(view) || state.updateRequired()) co_return;
    switch (outcome) {
    case UpdateCheck::current: Toast::show(view, QStringLiteral("You are on the newest version")); break;
    case UpdateCheck::unpublished: {
        ToastOptions options;
        options.icon = &AppIcons::clock;
        Toast::show(view, QStringLiteral("No version has been published for this platform yet"), options);
        break;
    }
    case UpdateCheck::unreachable:
        Toast::show(view, QStringLiteral("Could not reach the server. Try again in a moment"), ToastOptions::warning());
        break;
    case UpdateCheck::available:
        if (const auto& release = state.release()) co_await updateOffer(view, *release);
        break;
    }
}
