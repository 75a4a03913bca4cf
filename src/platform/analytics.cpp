#include "platform/analytics.h"

namespace FirebaseHost {
QCoro::Task<bool> ensure() { co_return false; }
}  // namespace FirebaseHost

CrashReports& CrashReports::shared() {
    static CrashReports reports;
    return reports;
}

void CrashReports::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    emit enabledChanged(on);
}

QCoro::Task<> CrashReports::start() { co_await FirebaseHost::ensure(); }

void CrashReports::record(const QString&, const QString&, const std::vector<std::pair<QString, QString>>&, const QString&) {}

void CrashReports::breadcrumb(const QString&) {}

Analytics& Analytics::shared() {
    static Analytics analytics;
    return analytics;
}

void Analytics::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    emit enabledChanged(on);
}

QCoro::Task<> Analytics::start(std::optional<QString> storedFlag) {
    setEnabled(storedFlag != QStringLiteral("0"));
    co_await FirebaseHost::ensure();
}
