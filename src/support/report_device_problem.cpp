/*
 * Files the request under the device category, leaving everything else at its defaults.
 */
#include "support/report_device_problem.h"

#include "support/start_and_open.h"

QCoro::Task<> reportDeviceProblem(QWidget* context, QString deviceId) {
    co_await startAndOpen(context, SupportCategory::device, std::move(deviceId));
}
