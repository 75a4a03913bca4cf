#include "viewer/device_stage.h"
#include "viewer/viewer_screen.h"

#include "models/rozor_odive.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewerCause, KeepsTheFirstLineAndCutsOnACharacterBoundary) {
    const QString whole(120, u'x');
    EXPECT_EQ(ViewerScreen::cause(whole), whole);
    EXPECT_EQ(ViewerScreen::cause(whole + u'y'), QString(119, u'x') + QStringLiteral("…"));
    EXPECT_EQ(ViewerScreen::cause(QStringLiteral("  first line  \nsecond line")), QStringLiteral("first line"));
    // A character outside the basic plane is one character, and is never split.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString faces;
    for (int i = 0; i < 121; ++i) faces += face;
    QString kept;
    for (int i = 0; i < 119; ++i) kept += face;
    EXPECT_EQ(ViewerScreen::cause(faces), kept + QStringLiteral("…"));
    EXPECT_EQ(ViewerScreen::cause(faces.left(240)), faces.left(240));
}

TEST(ViewerCause, NeverShowsAUrlQuery) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"Connection refused (ws://10.0.0.5:9/v1/connect?ticket=tk_secret)", "Connection refused (ws://10.0.0.5:9/v1/connect)"},
        {"host ws://a.example/v1/connect?ticket=tk_1&x=2 not found", "host ws://a.example/v1/connect not found"},
        {"ticket=tk_bare went astray", "ticket=*** went astray"},
        {"nothing to hide", "nothing to hide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ViewerScreen::withoutQueries(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));
        EXPECT_FALSE(ViewerScreen::cause(QString::fromUtf8(c.text)).contains(QStringLiteral("tk_")));
    }
}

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
