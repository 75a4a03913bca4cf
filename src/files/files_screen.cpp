#include "files/files_screen.h"

#include "widgets/side_panel.h"

#include <QDir>

FilesScreen::FilesScreen(QString deviceId, std::optional<QString> browsePath, QWidget* parent)
    : PlaceholderPage(QStringLiteral("Files"), QStringLiteral("Folder: ") + folderFor(browsePath), parent),
      deviceId_(std::move(deviceId)),
      folder_(folderFor(browsePath)) {
    addClose(closeLabel);
}

QString FilesScreen::folderFor(const std::optional<QString>& browsePath) {
    if (!browsePath || browsePath->isEmpty()) return root;
    // A path is the phone's, not this computer's: cleaned as a POSIX path, and never above the root.
    const QString clean = QDir::cleanPath(browsePath->startsWith(u'/') ? *browsePath : root + u'/' + *browsePath);
    if (clean == root || clean.startsWith(root + u'/')) return clean;
    return root;
}

QCoro::Task<> openFiles(QWidget* context, QString deviceId) {
    co_await showSidePanel(
        context, [deviceId](QWidget* parent) { return new FilesScreen(deviceId, std::nullopt, parent); },
        QStringLiteral("Close files"));
}
