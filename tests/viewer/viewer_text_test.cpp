#include "viewer/device_stage.h"
#include "viewer/viewer_screen.h"

#include "models/rozor_odive.h"

#include <gtest/gtest.h>

namespace {

TEST(NotReadyNote, SaysStartingUnlessThePhoneIsBeingSetUp) {
    EXPECT_EQ(notReadyNote(nullptr), QStringLiteral("This phone is starting. It will be ready shortly."));
    RozorOdive phone;
    phone.status = DeviceStatus::offline;
    EXPECT_EQ(notReadyNote(&phone), QStringLiteral("This phone is starting. It will be ready shortly."));
    phone.status = DeviceStatus::provisioning;
    EXPECT_EQ(notReadyNote(&phone), QStringLiteral("This phone is still setting up. It will be ready in a few minutes."));
}

TEST(StageBarFacts, LeaveOutAnEmptyModelAndFallBackToTheRegionCode) {
    RozorOdive phone;
    phone.model = QStringLiteral("Pixel 8");
    phone.deviceCode = QStringLiteral("OC-12");
    phone.region.code = QStringLiteral("us");
    phone.androidLabel = QStringLiteral("Android 14");
    EXPECT_EQ(StageBar::factsOf(phone), QStringLiteral("  Pixel 8 · OC-12 · Android 14"));
    phone.model.clear();
    phone.deviceCode.clear();
    EXPECT_EQ(StageBar::factsOf(phone), QStringLiteral("  US · Android 14"));
}

}  // namespace
