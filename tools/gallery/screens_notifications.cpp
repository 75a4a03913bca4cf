// The notification inbox: in the slot beside the sidebar (the seed's notifications, and none),
// and in a side panel from the sidebar's edge in a window narrower than 900.
#include "gallery_renderer.h"
#include "gallery_screen.h"
#include "gallery_standin.h"

#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/notifications_area.h"
#include "support/notification_inbox.h"
#include "support/notifications_screen.h"
#include "util/detach.h"
#include "widgets/press_scale.h"
#include "widgets/side_panel.h"

#include <QJsonArray>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace {

// The next notification listing answers with none.
bool inboxNextListingEmpty() {
    return gallery::script(QStringLiteral("GET"), QStringLiteral("/v1/notifications"),
                           {QJsonObject{{"body", QJsonObject{{"notifications", QJsonArray()}}}}});
}

const NotificationsScreen* shownInbox(const QWidget* screen) {
    const auto* shown = screen->window()->findChild<NotificationsScreen*>();
    return shown && shown->isVisible() ? shown : nullptr;
}

// The rows are in: more controls than the header's two.
bool inboxListed(const QWidget* screen) {
    const NotificationsScreen* shown = shownInbox(screen);
    return shown && shown->findChildren<PressScale*>().size() > 3;
}

// Opened once the shell has laid itself out at the window's width.
void openInboxSoon(QWidget* screen) {
    QTimer::singleShot(0, screen, [shell = QPointer<QWidget>(screen)] {
        if (shell) detach(openNotifications(shell), QStringLiteral("gallery"));
    });
}

const bool notificationScreensAdded = gallery::add({
    {.name = QStringLiteral("notifications"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
     .shown = [](QWidget* screen, GalleryContext&) { openInboxSoon(screen); },
     .ready = inboxListed},
    {.name = QStringLiteral("notifications-panel"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
     .shown = [](QWidget* screen, GalleryContext&) { openInboxSoon(screen); },
     .ready = [](const QWidget* screen) { return inboxListed(screen) && SidePanel::of(shownInbox(screen)); },
     .size = QSize(899, 700)},
    {.name = QStringLiteral("notifications-empty"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
     .shown = [](QWidget* screen, GalleryContext& context) {
         if (inboxNextListingEmpty()) detach(context.state.notificationsArea().loadNotifications(), QStringLiteral("gallery"));
         openInboxSoon(screen);
     },
     .ready = [](const QWidget* screen) { return shownInbox(screen) && gallery::findNamed(screen->window(), QStringLiteral("Mark all read")) &&
                                                  shownInbox(screen)->findChildren<PressScale*>().size() <= 3; }},
});

}  // namespace
