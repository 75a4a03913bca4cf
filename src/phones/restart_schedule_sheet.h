#pragma once

#include "widgets/placeholder_page.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

// The sheet that sets or clears a phone's restart schedule, until it is built. `opener` is
// the view that opened it.
class RestartScheduleSheet : public PlaceholderPage {
public:
    RestartScheduleSheet(const QString& deviceId, QWidget* opener, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Restart schedule"), QStringLiteral("This phone's restart schedule appears here."),
                          parent),
          deviceId_(deviceId), opener_(opener) {}
    const QString& deviceId() const { return deviceId_; }
    QWidget* opener() const { return opener_; }

private:
    QString deviceId_;
    QPointer<QWidget> opener_;
};

// Opens the phone's restart-schedule sheet; completes when it closes.
QCoro::Task<> showRestartScheduleSheet(QWidget* context, QString deviceId);
