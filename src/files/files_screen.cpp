#include "files/files_screen.h"

#include "widgets/side_panel.h"

FilesScreen::FilesScreen(QString deviceId, std::optional<QString> browsePath, QWidget* parent)
    : PlaceholderPage(QStringLiteral("Files"), QStringLiteral("Folder: ") + folderFor(browsePath), parent),
      deviceId_(std::move(deviceId)),
      folder_(folderFor(browsePath)) {
    addClose(closeLabel);
}

QString FilesScreen::folderFor(const std::optional<QString>& browsePath) {
    // A test on the text only: the phone resolves its own paths, so nothing here is cleaned.
    if (!browsePath) return root;
    const QString& path = *browsePath;
    if (path == root || path.startsWith(root + u'/')) return path;
    return root;
}

QCoro::Task<> openFiles(QWidget* context, QString deviceId) {
    co_await showSidePanel(
        context, [deviceId](QWidget* parent) { return new FilesScreen(deviceId, std::nullopt, parent); },
        QStringLiteral("Close files"));
}
