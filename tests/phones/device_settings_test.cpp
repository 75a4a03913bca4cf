#include "settings_fixture.h"

#include "phones/device_settings_rows.h"
#include "phones/stream_sizes.h"
#include "phones/device_proxy_screen.h"
#include "widgets/back_chip.h"
#include "widgets/modal_close_button.h"

#include "support/whole_text.h"

#include <QTest>

namespace {

using test::SettingsTest;

TEST(QuickStreamSizes, AreTheFourPresetsForTheHostsShape) {
    const QList<StreamSize> expected = {
        {QStringLiteral("240p"), 240, 534},
        {QStringLiteral("480p"), 480, 1066},
        {QStringLiteral("720p"), 720, 1600},
        {QStringLiteral("1080p"), 1080, 2400},
    };
    EXPECT_EQ(quickStreamSizes(), expected);
    EXPECT_EQ(quickStreamSizes(), expected);   // the same on every call
    EXPECT_DOUBLE_EQ(hostAspect(), 2.2222222222222223);
    // The long side is always even: 1.5 × 2 pairs round away from zero.
    EXPECT_EQ(streamSizeFor(3, 1.0).height, 4);
    EXPECT_EQ(streamSizeFor(1, 1.0).height, 2);
}

TEST_F(SettingsTest, AnOwnPhoneShowsEverySectionAndClosesFromItsHeader) {
    DeviceSettingsScreen* page = openSettings(work);
    EXPECT_EQ(page->sections(), QStringList({"GENERAL", "BEHAVIOR", "ACCESS", "RESET & DELETE"}));
    const QStringList rows = rowLabels(*page);
    for (const char* label : {"Android version", "Region", "Scheduled restart", "Root access", "Proxy"})
        EXPECT_TRUE(rows.contains(label)) << label;
    EXPECT_FALSE(rows.contains("Leave this phone"));
    ASSERT_TRUE(editRow("Device name"));
    EXPECT_EQ(editRow("Device name")->value(), "Work phone");
    ASSERT_TRUE(editRow("Model"));
    EXPECT_TRUE(page->findChild<AppSwitch*>());
    ASSERT_TRUE(switchNamed("Root access"));
    EXPECT_TRUE(switchNamed("Root access")->isEnabled());

    // Inside a panel: the close button, no back chip.
    QWidget* close = inSettings(DeviceSettingsScreen::closeLabel);
    ASSERT_TRUE(close);
    EXPECT_FALSE(inSettings("Back"));
    click(close);
    EXPECT_TRUE(waitUntil([&] { return !settings(); }));
}

TEST_F(SettingsTest, EveryTextOfThePanelShowsWholeAtTheWindowsFullSize) {
    DeviceSettingsScreen* page = openSettings(work);
    ASSERT_TRUE(shows(*page, QStringLiteral("Lets supported apps take administrative control inside this phone. Your phone "
                                            "restarts when this changes, either way.")));
    int seen = 0;
    for (const StyledText* text : page->findChildren<StyledText*>()) {
        if (!text->isVisibleTo(page) || text->text().isEmpty()) continue;
        ++seen;
        EXPECT_TRUE(shownWhole(text, page));
    }
    EXPECT_GT(seen, 10);
}

TEST_F(SettingsTest, ASharedPhoneOffersRootReadOnlyAndLeaving) {
    shareTeamPhone();
    DeviceSettingsScreen* page = openSettings(team);
    EXPECT_EQ(page->sections(), QStringList({"GENERAL", "ACCESS"}));
    const QStringList rows = rowLabels(*page);
    EXPECT_TRUE(rows.contains("Leave this phone"));
    EXPECT_FALSE(rows.contains("Proxy"));
    EXPECT_FALSE(rows.contains("Scheduled restart"));
    AppSwitch* rootSwitch = switchNamed("Root access");
    ASSERT_TRUE(rootSwitch);
    EXPECT_FALSE(rootSwitch->isEnabled());
    click(rootSwitch);
    EXPECT_FALSE(question());
}

TEST_F(SettingsTest, TheRootRowFollowsThePlanAndTheFlag) {
    struct Case { const char* name; QString id; QJsonObject fields; bool shown; };
    const Case cases[] = {
        {"root on the plan", work, {}, true},
        {"no root on the plan, off", shop, {}, false},
        {"no root on the plan, on", shop, {{"root_enabled", true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.fields.isEmpty()) phoneState(c.id, c.fields);
        openSettings(c.id);
        EXPECT_EQ(rowLabels(*settings()).contains("Root access"), c.shown);
        closeModals();
        ASSERT_TRUE(waitUntil([&] { return !settings(); }));
    }
}

TEST_F(SettingsTest, TurningRootOnAsksRestartsAndTells) {
    openSettings(work);
    click(switchNamed("Root access"));
    confirm();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", path(work, "/root")) + requestsTo("PUT", path(work, "/root")) > 0; }));
    EXPECT_TRUE(state.phones().device(work).rootEnabled);
    EXPECT_TRUE(switchNamed("Root access")->value());
    EXPECT_EQ(toastText(), QStringLiteral("Root enabled, restarting your phone"));
}

TEST_F(SettingsTest, TheNameRowRenamesAtTheServiceAndTheHeaderFollows) {
    openSettings(work);
    editAndEnter(editRow("Device name"), QStringLiteral("  Desk phone "));
    ASSERT_TRUE(waitUntil([&] { return state.phones().device(work).name == "Desk phone"; }));
    EXPECT_EQ(bodies("PATCH", path(work)), QList<QJsonObject>({QJsonObject{{"name", "Desk phone"}}}));
    EXPECT_FALSE(editRow("Device name")->isEditing());
    EXPECT_TRUE(waitUntil([&] { return shows(*settings(), QStringLiteral("Desk phone · US-1001")); }));
}

TEST_F(SettingsTest, ARefusedNameStaysInTheRowWithItsWording) {
    openSettings(work);
    standin().script("PATCH", path(work), QJsonArray{refusal(400, "invalid_name", "bad")});
    InlineEditRow* row = editRow("Device name");
    editAndEnter(row, QStringLiteral("Desk phone"));
    ASSERT_TRUE(waitUntil([&] { return row->error().has_value(); }));
    EXPECT_EQ(*row->error(), "That name won't work: 1 to 64 characters.");
    EXPECT_TRUE(row->isEditing());
    EXPECT_TRUE(row->field()->hasFocus());
    EXPECT_EQ(state.phones().device(work).name, "Work phone");
}

TEST_F(SettingsTest, EscapeInTheNameRowKeepsThePanelOpen) {
    openSettings(work);
    InlineEditRow* row = editRow("Device name");
    click(row->actionButton());
    ASSERT_TRUE(waitUntil([&] { return row->field()->hasFocus(); }));
    key(Qt::Key_Escape);
    EXPECT_FALSE(row->isEditing());
    EXPECT_EQ(row->shownText(), "Work phone");
    EXPECT_TRUE(settings());
    key(Qt::Key_Escape);   // nothing edits now: the panel goes
    EXPECT_TRUE(waitUntil([&] { return !settings(); }));
}

TEST_F(SettingsTest, AModelTheServerCannotChangeTakesTheModelRowAway) {
    openSettings(work);
    standin().script("PATCH", path(work),
                     QJsonArray{QJsonObject{{"status", 400},
                                            {"body", QJsonObject{{"error", QJsonObject{{"code", "unsupported_field"},
                                                                                      {"message", "no"},
                                                                                      {"details", QJsonObject{{"fields", QJsonArray{"model"}}}}}}}}}});
    editAndEnter(editRow("Model"), QStringLiteral("Pixel 9 Pro"));
    ASSERT_TRUE(waitUntil([&] { return !state.phones().modelEditable(); }));
    // The sections are built again without the row; the new ones show on the next turn.
    EXPECT_TRUE(waitUntil([&] { return editRow("Device name") && !editRow("Model"); }));
}

TEST_F(SettingsTest, TheModelRowOffersProfilesOnceTheyAreLoaded) {
    openSettings(work);
    ASSERT_TRUE(waitUntil([&] { return inSettings(DeviceSettingsScreen::profileLabel) != nullptr; }));
    EXPECT_EQ(requestsTo("GET", "/v1/device-profiles"), 1);
    // Without a profile of its own the phone shows the default one's name.
    EXPECT_EQ(editRow("Model")->value(), "Pixel 9");
    click(inSettings(DeviceSettingsScreen::profileLabel));
    EXPECT_TRUE(waitUntil([&] { return findNamed(*window, "Custom label") != nullptr; }));
}

// ---- Rows

TEST_F(SettingsTest, TheRestartSwitchBringsBackTheLastScheduleWithANewNextRun) {
    openSettings(shop);
    auto* row = settings()->findChild<RestartSwitchRow*>();
    ASSERT_TRUE(row);
    const RestartSchedule before = *state.phones().device(shop).restartSchedule;
    ASSERT_EQ(before.days(), std::set<int>({1, 4}));
    EXPECT_TRUE(inSettings(RestartSwitchRow::editLabel));
    // Two quick taps: the second comes while the first is being sent.
    AppSwitch* first = row->onSwitch();
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    EXPECT_TRUE(row->isSaving());
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !row->isSaving(); }));
    EXPECT_EQ(requestsTo("DELETE", path(shop, "/restart-schedule")), 1);
    EXPECT_EQ(requestsTo("PUT", path(shop, "/restart-schedule")), 0);
    EXPECT_FALSE(state.phones().device(shop).restartSchedule);
    EXPECT_FALSE(inSettings(RestartSwitchRow::editLabel));

    click(row->onSwitch());
    ASSERT_TRUE(waitUntil([&] { return !row->isSaving() && state.phones().device(shop).restartSchedule; }));
    const QList<QJsonObject> sent = bodies("PUT", path(shop, "/restart-schedule"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["time"].toString(), "04:30");
    EXPECT_EQ(sent[0]["days"].toArray(), QJsonArray({"mon", "thu"}));
    const RestartSchedule after = *state.phones().device(shop).restartSchedule;
    EXPECT_EQ(after.days(), before.days());
    EXPECT_TRUE(after.nextAt());
}

TEST_F(SettingsTest, TheRestartSwitchStartsAPhoneWithoutOneAtHalfPastThreeDaily) {
    openSettings(work);
    auto* row = settings()->findChild<RestartSwitchRow*>();
    click(row->onSwitch());
    ASSERT_TRUE(waitUntil([&] { return !row->isSaving() && state.phones().device(work).restartSchedule; }));
    const QList<QJsonObject> sent = bodies("PUT", path(work, "/restart-schedule"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["time"].toString(), "03:30");
    EXPECT_EQ(sent[0]["days"].toArray(), QJsonArray());
    EXPECT_TRUE(waitUntil([&] { return shows(*settings(), QStringLiteral("Every day at 3:30 AM")); }));
}

TEST_F(SettingsTest, ARefusedSwitchIsToldAndPutBack) {
    openSettings(shop);
    standin().script("DELETE", path(shop, "/restart-schedule"), QJsonArray{refusal(409, "busy", "Try later.")});
    auto* row = settings()->findChild<RestartSwitchRow*>();
    click(row->onSwitch());
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Couldn't save: Try later."; }));
    EXPECT_TRUE(state.phones().device(shop).restartSchedule);
    EXPECT_TRUE(row->onSwitch()->value());
}

TEST_F(SettingsTest, AServiceWithoutSchedulesLosesTheBehaviorSection) {
    openSettings(work);
    standin().script("PUT", path(work, "/restart-schedule"), QJsonArray{refusal(404, "unknown", "No route.")});
    click(settings()->findChild<RestartSwitchRow*>()->onSwitch());
    ASSERT_TRUE(waitUntil([&] { return !state.phones().restartScheduleSupported(); }));
    EXPECT_TRUE(waitUntil([&] { return !settings()->sections().contains("BEHAVIOR"); }));
}

TEST_F(SettingsTest, TheProxyRowShowsOffUntilAProxyRuns) {
    openSettings(work);
    auto* row = settings()->findChild<ProxyRow*>();
    ASSERT_TRUE(row);
    ASSERT_TRUE(waitUntil([&] { return row->isLoaded(); }));
    EXPECT_EQ(row->valueText(), "Off");
}

TEST_F(SettingsTest, AStreamSizeOnASharedPhoneIsTheOwnersToSet) {
    shareTeamPhone();
    run(setDeviceResolution(pane(), state, team, quickStreamSizes().at(2)));
    EXPECT_EQ(toastText(), "This phone's owner sets what it streams at");

    standin().script("PATCH", path(work), QJsonArray{refusal(422, "invalid_value", "Too big.")});
    run(setDeviceResolution(pane(), state, work, quickStreamSizes().at(3)));
    EXPECT_EQ(toastText(), "Couldn't save: Too big.");
}

}  // namespace

namespace {

using test::SettingsTest;

TEST_F(SettingsTest, PushedAsAPageItGoesBackInsteadOfClosingAPanel) {
    auto* page = new DeviceSettingsScreen(work);
    shell->pane()->push(page);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible() && page->content() && page->content()->isVisible(); }));
    EXPECT_FALSE(findNamed(*page, DeviceSettingsScreen::closeLabel));
    auto* back = page->findChild<BackChip*>();
    ASSERT_TRUE(back);
    click(back);
    EXPECT_TRUE(waitUntil([&] { return !page->isVisible(); }));
}

TEST_F(SettingsTest, TheProxyRowReadsAgainWhenItsPageCloses) {
    openSettings(work);
    auto* row = settings()->findChild<ProxyRow*>();
    ASSERT_TRUE(waitUntil([&] { return row->isLoaded(); }));
    tap(rowNamed(*settings(), "Proxy"));
    ASSERT_TRUE(waitUntil([&] { return shown<DeviceProxyScreen>() != nullptr; }));
    // The page's own read first.
    ASSERT_TRUE(waitUntil([&] { return !shown<DeviceProxyScreen>()->loading(); }));
    const int reads = requestsTo("GET", path(work, "/proxy"));
    SidePanelPages* pages = SidePanelPages::of(shown<DeviceProxyScreen>());
    ASSERT_TRUE(pages);
    pages->pop();
    EXPECT_TRUE(waitUntil([&] { return requestsTo("GET", path(work, "/proxy")) == reads + 1; }));
}

}  // namespace
