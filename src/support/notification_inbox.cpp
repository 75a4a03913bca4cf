#include "support/notification_inbox.h"

#include "shell/app_shell.h"

QCoro::Task<> openNotifications(QWidget*) {
    AppShell* shell = AppShell::live();
    if (shell && shell->canSwapSidebar()) shell->openSidebarSwap(-1);
    co_return;
}
