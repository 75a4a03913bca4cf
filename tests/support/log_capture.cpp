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

bool LogCapture::contains(const QString& fragment) const {
    for (const auto& line : lines_) {
        if (line.contains(fragment)) return true;
    }
    return false;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (!active) return;
    active->lines_.append((type == QtCriticalMsg || type == QtFatalMsg) ? QStringLiteral("ERROR ") + message : message);
}

}  // namespace test
