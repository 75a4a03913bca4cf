#pragma once

#include "widgets/placeholder_page.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// The phone's file manager, starting at a folder under "/sdcard". Until its operations exist
// it shows the folder it was opened at and closes the panel it sits in.
class FilesScreen : public PlaceholderPage {
    Q_OBJECT
public:
    static inline const QString root = QStringLiteral("/sdcard");
    static inline const QString closeLabel = QStringLiteral("Close file manager");

    FilesScreen(QString deviceId, std::optional<QString> browsePath = std::nullopt, QWidget* parent = nullptr);

    const QString& deviceId() const { return deviceId_; }
    // The folder shown: the one asked for when it lies under "/sdcard", else "/sdcard".
    const QString& folder() const { return folder_; }

    static QString folderFor(const std::optional<QString>& browsePath);

private:
    QString deviceId_;
    QString folder_;
};

// Opens the phone's file manager in a side panel; completes when the panel closes.
QCoro::Task<> openFiles(QWidget* context, QString deviceId);
