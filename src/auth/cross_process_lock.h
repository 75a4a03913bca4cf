#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {
class FileLock;
}

// Orders guarded actions across the processes of one user (and between two guarded actions
// of one process) through the operating system's lock on one file. The file's content is
// never used and the file is never deleted. The lock never makes an action fail: when it
// cannot be had within the wait, the action runs without it.
class CrossProcessLock {
public:
    using Action = std::function<QCoro::Task<>()>;

    static constexpr std::chrono::seconds defaultWait{10};
    // How often a waiting process tries again; the platforms offer no wake-up on release.
    static constexpr std::chrono::milliseconds retryEvery{20};

    explicit CrossProcessLock(QString path, std::chrono::milliseconds wait = defaultWait);
    ~CrossProcessLock();

    const QString& path() const { return path_; }

    // Runs `action` holding the lock when it can be had, and passes on its failure.
    QCoro::Task<> run(Action action);

private:
    using Held = std::unique_ptr<platform::FileLock>;

    // The held lock, or null to go on without one.
    QCoro::Task<Held> acquire();

    QString path_;
    std::chrono::milliseconds wait_;
};
