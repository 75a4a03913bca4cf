#include "platform/native_appearance.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Without a session bus there is no portal to ask: the brightness is dark, and motion stays
// allowed. The bus address is pointed nowhere before anything in this process opens it.
TEST(DesktopPortal, WithoutASessionBusTheBrightnessIsDark) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-test-bus");
    std::optional<platform::AppearanceReading> reading;
    auto watch = platform::watchDesktopPortal([&](const platform::AppearanceReading& r) { reading = r; }, 200ms);
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(reading);   // told from the event loop, never from inside the call
    ASSERT_TRUE(test::waitUntil([&] { return reading.has_value(); }));
    EXPECT_EQ(reading->light, std::optional<bool>(false));
    EXPECT_FALSE(reading->reducedMotion.has_value());
    EXPECT_EQ(platform::readNativeAppearance(), platform::AppearanceReading{});
}
