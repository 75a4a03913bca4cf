#include "support/notification_inbox.h"

#include "shell/app_shell.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "support/notifications_screen.h"
#include "widgets/side_panel.h"

namespace {

// The panel starts where the sidebar ends in the wide layout, whether or not the sidebar shows.
constexpr qreal panelInset = 264;
constexpr qreal panelWidth = 420;
constexpr int notificationsSlot = -1;

}  // namespace

QCoro::Task<> openNotifications(QWidget* context) {
    AppScope::read(context).notificationsViewed();
    AppShell* shell = AppShell::live();
    if (shell && shell->canSwapSidebar()) {
        shell->openSidebarSwap(notificationsSlot);
        co_return;
    }
    co_await showSidePanel(
        context, [](QWidget* parent) { return new NotificationsScreen(false, parent); }, QStringLiteral("Close notifications"),
        SidePanelOptions{.inset = panelInset, .left = true, .width = panelWidth});
}
