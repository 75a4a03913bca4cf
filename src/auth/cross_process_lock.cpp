#include "auth/cross_process_lock.h"

#include "platform/file_lock.h"
#include "platform/host.h"
#include "util/clock.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

CrossProcessLock::CrossProcessLock(QString path, std::chrono::milliseconds wait) : path_(std::move(path)), wait_(wait) {}

CrossProcessLock::~CrossProcessLock() = default;

QCoro::Task<> CrossProcessLock::run(Action action) {
    Held held = co_await acquire();
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    held.reset();   // released and closed before the caller sees the outcome
    if (failure) std::rethrow_exception(failure);
}

// Each run opens the file anew: the lock belongs to the open file, which is what makes two
// runs of one process exclude each other.
QCoro::Task<CrossProcessLock::Held> CrossProcessLock::acquire() {
    if (path_.isEmpty() || !Host::ensureFolder(QFileInfo(path_).absolutePath())) co_return Held();
    auto lock = std::make_unique<platform::FileLock>(path_.toUtf8().toStdString());
    if (!lock->isOpen()) co_return Held();
    const qint64 deadline = Clock::current().nowMs() + wait_.count();
    while (!lock->tryLock()) {
        const qint64 left = deadline - Clock::current().nowMs();
        if (left <= 0) co_return Held();
        co_await Clock::current().sleep(std::min(retryEvery, std::chrono::milliseconds(left)));
    }
    co_return lock;
}
