#include "app/system_push_tray.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemPushTray, WithoutASystemTrayEveryCallEndsAtOnceAndQuietly) {
    test::LogCapture log;
    SystemPushTray tray;
    tray.remove({QStringLiteral("nt-1")});
    tray.remove({}, true);
    tray.clearAll();
    EXPECT_TRUE(log.lines().isEmpty());
}

}  // namespace
