#include "files/install_apk_sheet.h"

QCoro::Task<> showInstallApkSheet(QWidget* context, QString deviceId) {
    Q_UNUSED(context);
    Q_UNUSED(deviceId);
    co_return;
}
