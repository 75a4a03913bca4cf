#pragma once

#include "widgets/placeholder_page.h"

#include <QString>
#include <qcoro/qcorotask.h>

// A phone's file manager, starting at `browsePath` when given, until it is built.
class FilesScreen : public PlaceholderPage {
public:
    explicit FilesScreen(const QString& deviceId, const QString& browsePath = {}, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Files"), QStringLiteral("This phone's files appear here."), parent),
          deviceId_(deviceId), browsePath_(browsePath) {}
    const QString& deviceId() const { return deviceId_; }
    const QString& browsePath() const { return browsePath_; }

private:
    QString deviceId_;
    QString browsePath_;
};

// Opens the phone's file manager in a side panel; completes when the panel closes.
QCoro::Task<> openFiles(QWidget* context, QString deviceId);
