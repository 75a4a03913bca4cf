#include "support/report_device_problem.h"

QCoro::Task<> reportDeviceProblem(QWidget*, QString) { co_return; }
