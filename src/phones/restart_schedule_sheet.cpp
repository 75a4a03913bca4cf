#include "phones/restart_schedule_sheet.h"

#include "widgets/app_sheet_route.h"

QCoro::Task<> showRestartScheduleSheet(QWidget* context, QString deviceId) {
    QPointer<QWidget> opener(context);
    co_await showAppSheet(context, [deviceId, opener](QWidget* scope) {
        return new RestartScheduleSheet(deviceId, opener, scope);
    });
}
