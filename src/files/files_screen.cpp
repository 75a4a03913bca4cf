#include "files/files_screen.h"

#include "widgets/side_panel.h"

QCoro::Task<> openFiles(QWidget* context, QString deviceId) {
    co_await showSidePanel(
        context, [deviceId](QWidget* parent) { return new FilesScreen(deviceId, {}, parent); },
        QStringLiteral("Close files"));
}
