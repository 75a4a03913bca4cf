/*
 * Launches the knowledge-base page and guards the caller with a QPointer, since that widget may be
 * destroyed while the coroutine is suspended.
 */
#include "support/help_centre.h"

#include "platform/launcher.h"
#include "site.h"
#include "widgets/toast.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<> openHelpCentre(QWidget* context) {
    const QPointer<QWidget> caller(context);
    const QString address = Site::webPage(QStringLiteral("/kb"));
    const bool opened = co_await Launcher::openInApp(address);
    if (opened || !caller) co_return;
    Toast::show(caller, address, ToastOptions::warning());
}
