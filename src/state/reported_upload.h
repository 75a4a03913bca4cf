#pragma once

#include "api/api_exception.h"
#include "platform/analytics.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>
#include <vector>

// Runs an upload's request with a crash-report breadcrumb before it ("upload <label>: <n>
// bytes") and a non-fatal report when it fails, then lets the failure go on to the caller.
// The request is made here, after the breadcrumb: a task starts as soon as it exists. No stack
// is captured for these reports: the crash layer offers no capture in this build.
template <typename T>
QCoro::Task<T> reportedUpload(QString label, qint64 byteCount, std::function<QCoro::Task<T>()> request) {
    CrashReports::shared().breadcrumb(QStringLiteral("upload %1: %2 bytes").arg(label).arg(byteCount));
    std::vector<std::pair<QString, QString>> keys{{QStringLiteral("upload"), label},
                                                  {QStringLiteral("upload_bytes"), QString::number(byteCount)}};
    const QString reason = QStringLiteral("upload ") + label;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await request();
            co_return;
        } else {
            co_return co_await request();
        }
    } catch (const ApiException& error) {
        keys.emplace_back(QStringLiteral("upload_status"), QString::number(error.status()));
        keys.emplace_back(QStringLiteral("upload_code"), error.code());
        CrashReports::shared().record(error.toString(), QString(), keys, reason);
        throw;
    } catch (const std::exception& error) {
        CrashReports::shared().record(QString::fromUtf8(error.what()), QString(), keys, reason);
        throw;
    } catch (...) {
        CrashReports::shared().record(QStringLiteral("unknown failure"), QString(), keys, reason);
        throw;
    }
}
