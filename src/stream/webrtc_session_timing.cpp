// WebRtcSession: the stream's timing from the statistics reports.
#include "stream/webrtc_session.h"

#include "util/clock.h"

#include <QPointer>

// Reads one round of statistics into a timing and keeps its rttSource; the session may be
// destroyed or disposed during the await, so both are checked again, and any exception gives no
// timing.
QCoro::Task<std::optional<StreamTiming>> WebRtcSession::readTiming() {
    if (!peer_ || disposed_) co_return std::nullopt;
    const QPointer<WebRtcSession> guard(this);
    try {
        const QList<QJsonObject> reports = co_await statsReports();
        if (!guard || disposed_) co_return std::nullopt;
        const StreamTiming timing = timing_.read(reports, clock_.nowMs());
        rttSource_ = timing_.rttSource();
        co_return timing;
    } catch (...) {
        co_return std::nullopt;
    }
}
