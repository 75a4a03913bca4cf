#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

// The crash-report and analytics back end. This client has none: it never runs, so crash
// reports and analytics stay inert while the user's switches still read and change.
namespace FirebaseHost {
// Whether the back end runs; always false here.
QCoro::Task<bool> ensure();
}  // namespace FirebaseHost

// The user's crash-report switch and the reporter behind it (none).
class CrashReports : public QObject {
    Q_OBJECT
public:
    static CrashReports& shared();

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    QCoro::Task<> start();
    // Without a reporter, which is always, these do nothing.
    void record(const QString& error, const QString& stack, const std::vector<std::pair<QString, QString>>& keys,
                const QString& reason);
    void breadcrumb(const QString& text);

signals:
    void enabledChanged(bool on);

private:
    bool enabled_ = true;
};

// The user's analytics switch; "0" stored under "analytics_enabled" turns it off.
class Analytics : public QObject {
    Q_OBJECT
public:
    static Analytics& shared();

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // `storedFlag` is the stored "analytics_enabled", none when absent; the caller reads it,
    // as the platform layer sees no store.
    QCoro::Task<> start(std::optional<QString> storedFlag);

signals:
    void enabledChanged(bool on);

private:
    bool enabled_ = true;
};
