#include "support/notification_inbox.h"

#include "shell/app_shell.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/notifications_area.h"
#include "support/notifications_screen.h"
#include "widgets/side_panel.h"

namespace {

// Below the swap's width the sidebar is folded away, so the panel takes the window's left edge.
constexpr qreal panelWidth = 420;
constexpr int notificationsSlot = -1;

}  // namespace

QCoro::Task<> openNotifications(QWidget* context) {
    AppScope::read(context).notificationsArea().notificationsViewed();
    AppShell* shell = AppShell::live();
    if (shell && shell->canSwapSidebar()) {
        shell->openSidebarSwap(notificationsSlot);
        co_return;
    }
    co_await showSidePanel(
        context, [](QWidget* parent) { return new NotificationsScreen(false, parent); }, QStringLiteral("Close notifications"),
        SidePanelOptions{.left = true, .width = panelWidth});
}
