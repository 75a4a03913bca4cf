#include "support/log_capture.h"

namespace test {

namespace {
LogCapture* active = nullptr;
}

LogCapture::LogCapture() : outer_(active) {
    active = this;
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previous_);
    active = outer_;
}

QStringList LogCapture::lines() const {
    const QMutexLocker locker(&mutex_);
    return lines_;
}

void LogCapture::clear() {
    const QMutexLocker locker(&mutex_);
    lines_.clear();
}

bool LogCapture::contains(const QString& fragment) const {
    const QMutexLocker locker(&mutex_);
    for (const auto& line : lines_) {
        if (line.contains(fragment)) return true;
    }
    return false;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (!active) return;
    const QMutexLocker locker(&active->mutex_);
    active->lines_.append((type == QtCriticalMsg || type == QtFatalMsg) ? QStringLiteral("ERROR ") + message : message);
}

}  // namespace test
