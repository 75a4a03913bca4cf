#include "support/support_thread.h"

#include "shell/settings_dialog.h"

QCoro::Task<> openSupportThread(QWidget* context, QString ticketId) {
    co_await showSettingsDialog(context, SettingsSection::support, ticketId);
}
