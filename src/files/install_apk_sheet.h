#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// The sheet that installs APK files on a phone; completes when it closes. Nothing opens until
// APK installs are built.
QCoro::Task<> showInstallApkSheet(QWidget* context, QString deviceId);
