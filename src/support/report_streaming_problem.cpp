#include "support/report_streaming_problem.h"

#include "support/start_and_open.h"

QCoro::Task<> reportStreamingProblem(QWidget* context, QString deviceId, std::optional<QByteArray> picture) {
    // An empty capture would go as a 0-byte screenshot: it counts as none.
    if (picture && picture->isEmpty()) picture.reset();
    const QString note = picture ? QStringLiteral("What I'm seeing") : QString();
    co_await startAndOpen(context, SupportCategory::streaming, std::move(deviceId), {}, {}, {}, std::move(picture), note);
}
