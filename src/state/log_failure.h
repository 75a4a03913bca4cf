#pragma once

#include "util/detach.h"

#include <QDebug>
#include <QString>
#include <qcoro/qcorotask.h>

// Runs `work` and writes a failure as one log line, "<prefix> (<error>)", instead of raising it.
inline QCoro::Task<> logFailure(QCoro::Task<> work, QString prefix) {
    try {
        co_await std::move(work);
    } catch (...) {
        qInfo().noquote() << QStringLiteral("%1 (%2)").arg(prefix, describeException(std::current_exception()));
    }
}
