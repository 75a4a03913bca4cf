#include "support/preferences_screen.h"

#include "settings_pages_fixture.h"

#include "theme/app_colors.h"
#include "widgets/app_switch.h"
#include "widgets/info_button.h"
#include "widgets/info_host.h"
#include "widgets/primary_button.h"

using namespace test;

namespace {

using ControlsPage = SettingsPageTest;

// What the back row says in place of the stored action while the control button is hidden.
const QString backFixed = QStringLiteral("Opens the controls, then leaves");

// The colour a style card's label is painted in now.
QRgb cardLabelColour(const StyleCard* card) {
    // A card holds other texts besides its label, such as the description, so the label is found
    // by comparing with the style's own wording.
    for (const StyledText* text : card->findChildren<StyledText*>())
        if (text->text() == card->style().label()) return text->textStyle().color.rgba();
    // The ASSERT macros return without a value and cannot be used in a function that returns one.
    // The failure is recorded here, and the 0 below merely ends the call.
    ADD_FAILURE() << "no label on the card";
    return 0;
}

}  // namespace

TEST_F(ControlsPage, AHiddenButtonFixesTheBackRowWhateverBackActionIsStored) {
    signInAs(demoEmail);
    // Stores an action that differs from what a hidden button imposes, so the row can only show
    // the fixed text if the style overrides the stored value.
    const PreferencesArea::PreferencesChange hide = [](Preferences& p) {
        p.controlStyle = ControlStyle::hidden;
        p.backAction = BackAction::exit;
    };
    // Saved before the page opens, so the page has to show the fixed row from its first build.
    run(state.preferences().updatePreferences(hide));
    auto* page = open<PreferencesScreen>();
    SettingsRow* back = rowShowing(page, QStringLiteral("Back button"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(showsText(back, backFixed));
    EXPECT_FALSE(back->isEnabled());
    EXPECT_EQ(back->press(), nullptr);   // nothing to tap
    EXPECT_TRUE(showsText(rowShowing(page, QStringLiteral("Control button")), QStringLiteral("Hidden")));

    // Another style brings the stored action back, and the row opens the picker.
    const PreferencesArea::PreferencesChange float_ = [](Preferences& p) { p.controlStyle = ControlStyle::floating; };
    // Only the style changes; the back action is not mentioned, so whatever the row shows next is
    // what was stored before.
    run(state.preferences().updatePreferences(float_));
    // Looked up again instead of reusing the earlier pointer, which the page may have replaced
    // when the preferences changed.
    back = rowShowing(page, QStringLiteral("Back button"));
    ASSERT_NE(back, nullptr);
    // The wording for BackAction::exit, which shows that hiding the button covered the stored
    // choice without overwriting it.
    EXPECT_TRUE(showsText(back, QStringLiteral("Leave right away")));
    EXPECT_TRUE(back->isEnabled());
    ASSERT_NE(back->press(), nullptr);
}

TEST_F(ControlsPage, ChoosingHiddenWarnsAboutBackAndDismissingSavesNothing) {
    signInAs(demoEmail);
    auto* page = open<PreferencesScreen>();
    ASSERT_TRUE(answered("GET", preferencesPath, 2));   // the session's load and the page's
    // Saves so far; the count after dismissal is compared with this one.
    const int patches = requestsOf("PATCH", preferencesPath).size();
    rowShowing(page, QStringLiteral("Control button"))->press()->activate();
    ASSERT_TRUE(waitUntil([&] { return sheet<ControlStyleSheet>() != nullptr; }, promptPatience));
    // The sheet exists before it has finished arriving, so its cards are used only once it has
    // settled.
    ASSERT_TRUE(modalSettled());
    ControlStyleSheet* styles = sheet<ControlStyleSheet>();
    ASSERT_EQ(styles->cards().size(), 3);
    // The cards stand in the order floating, edge tab, hidden, and the sheet opens with the stored
    // style selected.
    EXPECT_TRUE(styles->cards().at(0)->selected());
    const QString note = QStringLiteral("Back opens the controls; Back again leaves the phone.");
    EXPECT_FALSE(showsText(styles, note));
    EXPECT_EQ(styles->findChild<PrimaryButton*>()->label(), QStringLiteral("Use floating button"));

    // Activating a card only moves the selection, and with it the note and the button's label.
    // Saving is left to the button.
    styles->cards().at(2)->activate();
    EXPECT_TRUE(styles->cards().at(2)->selected());
    EXPECT_FALSE(styles->cards().at(0)->selected());
    EXPECT_TRUE(showsText(styles, note));
    EXPECT_TRUE(showsText(styles, QStringLiteral("Nothing over the stream; Back opens controls")));
    EXPECT_EQ(styles->findChild<PrimaryButton*>()->label(), QStringLiteral("Use hidden"));

    closeSheet();
    ASSERT_TRUE(waitUntil([&] { return sheet<ControlStyleSheet>() == nullptr; }, promptPatience));
    // Gives a save wrongly triggered by closing the sheet the chance to go out before the requests
    // are counted.
    drainEvents();
    EXPECT_EQ(requestsOf("PATCH", preferencesPath).size(), patches);
    EXPECT_EQ(state.preferences().preferences().controlStyle, ControlStyle::floating);
}

TEST_F(ControlsPage, AStyleCardsLabelChangesColourWithItsCard) {
    signInAs(demoEmail);
    auto* page = open<PreferencesScreen>();
    rowShowing(page, QStringLiteral("Control button"))->press()->activate();
    ASSERT_TRUE(waitUntil([&] { return sheet<ControlStyleSheet>() != nullptr; }, promptPatience));
    ASSERT_TRUE(modalSettled());
    StyleCard* floating = sheet<ControlStyleSheet>()->cards().at(0);
    StyleCard* hidden = sheet<ControlStyleSheet>()->cards().at(2);
    const QRgb accent = AppColors::accent().rgba();
    const QRgb primary = AppColors::textPrimary().rgba();
    // If the two colours were equal, the comparisons below would pass whether or not a label
    // changed.
    ASSERT_NE(accent, primary);
    EXPECT_EQ(cardLabelColour(floating), accent);
    EXPECT_EQ(cardLabelColour(hidden), primary);

    hidden->activate();
    // No frame of the change has run yet: the labels start from where they were.
    EXPECT_EQ(cardLabelColour(hidden), primary);
    EXPECT_EQ(cardLabelColour(floating), accent);
    // Both labels change over several frames, so one condition waits until the two have arrived,
    // the chosen card in the accent and the old one back in the primary colour.
    EXPECT_TRUE(waitUntil([&] { return cardLabelColour(hidden) == accent && cardLabelColour(floating) == primary; },
                          promptPatience));
    closeSheet();
    ASSERT_TRUE(waitUntil([&] { return sheet<ControlStyleSheet>() == nullptr; }, promptPatience));
}

TEST_F(ControlsPage, OnlyLowestLatencyCarriesATip) {
    signInAs(demoEmail);
    auto* page = open<PreferencesScreen>();
    const QString tip = QStringLiteral("Drops the short buffer that smooths out a shaky connection, for the lowest delay. "
                                       "May stutter on a weak connection.");
    SettingsRow* latency = rowShowing(page, QStringLiteral("Lowest latency"));
    ASSERT_NE(latency, nullptr);
    ASSERT_NE(latency->infoHost(), nullptr);
    // The tip has to be in two places: in the info button for those who open it, and in the
    // switch's accessible description for screen readers.
    EXPECT_EQ(latency->infoHost()->button()->body(), tip);
    EXPECT_EQ(latency->findChild<AppSwitch*>()->accessibleDescription(), tip);
    // The tip must not leak into the accessible name, which stays the plain title.
    EXPECT_NE(accessibleNamed(latency, QStringLiteral("Lowest latency")), nullptr);
    for (const char* plain : {"Keep screen awake", "Haptics"}) {
        SCOPED_TRACE(plain);
        SettingsRow* row = rowShowing(page, QString::fromLatin1(plain));
        ASSERT_NE(row, nullptr);
        // No info host at all, so these rows have no button that would open an empty tip.
        EXPECT_EQ(row->infoHost(), nullptr);
    }
}

TEST_F(ControlsPage, TheSheetsChoiceIsSavedAndShown) {
    signInAs(demoEmail);
    auto* page = open<PreferencesScreen>();
    ASSERT_TRUE(answered("GET", preferencesPath, 2));
    rowShowing(page, QStringLiteral("Control button"))->press()->activate();
    ASSERT_TRUE(waitUntil([&] { return sheet<ControlStyleSheet>() != nullptr; }, promptPatience));
    // Card 1 is the edge tab, which is not the current style, so the button has a real change to
    // save.
    sheet<ControlStyleSheet>()->cards().at(1)->activate();
    sheet<ControlStyleSheet>()->findChild<PrimaryButton*>()->activate();
    ASSERT_TRUE(waitUntil([&] { return requestsOf("PATCH", preferencesPath).size() == 1; }, promptPatience));
    // The style travels inside the "viewer" object under its wire name, while the page shows the
    // label "Edge tab".
    EXPECT_EQ(bodyOf(requestsOf("PATCH", preferencesPath), 0)["viewer"].toObject()["control_style"].toString(),
              QStringLiteral("edge_tab"));
    EXPECT_TRUE(waitUntil([&] { return showsText(page, QStringLiteral("Edge tab")); }, promptPatience));
}

TEST_F(ControlsPage, TwoQuickSwitchesSendTwoWholeDocumentsInOrder) {
    signInAs(demoEmail);
    auto* page = open<PreferencesScreen>();
    ASSERT_TRUE(answered("GET", preferencesPath, 2));
    drainEvents();
    auto* awake = qobject_cast<AppSwitch*>(rowShowing(page, QStringLiteral("Keep screen awake"))->findChild<AppSwitch*>());
    auto* haptics = qobject_cast<AppSwitch*>(rowShowing(page, QStringLiteral("Haptics"))->findChild<AppSwitch*>());
    ASSERT_TRUE(awake && haptics);
    // Both switches must start on, or the first tap would turn one on and the bodies checked below
    // would mean something else.
    ASSERT_TRUE(awake->value());
    ASSERT_TRUE(haptics->value());
    awake->activate();
    EXPECT_FALSE(awake->value());   // shown at once, before the service has answered
    // Tapped without waiting for the first save, so the second document has to build on a change
    // the service may not have confirmed yet.
    haptics->activate();
    ASSERT_TRUE(waitUntil([&] { return requestsOf("PATCH", preferencesPath).size() == 2; }, promptPatience));
    const QJsonArray patches = requestsOf("PATCH", preferencesPath);
    const QJsonObject first = bodyOf(patches, 0)["viewer"].toObject();
    const QJsonObject second = bodyOf(patches, 1)["viewer"].toObject();
    // Each default is the opposite of the expected value, so a missing key fails too: without
    // "keep_awake", toBool(true) gives true and EXPECT_FALSE reports it. The first document has
    // awake off and haptics still on; the second has both off, which shows that whole documents
    // are sent, not single changes.
    EXPECT_FALSE(first["keep_awake"].toBool(true));
    EXPECT_TRUE(first["haptics"].toBool(false));
    EXPECT_FALSE(second["keep_awake"].toBool(true));
    EXPECT_FALSE(second["haptics"].toBool(true));
    // The state and the switch must both settle on off, so an answer to the first save, made while
    // haptics was on, must not turn it back on.
    EXPECT_TRUE(waitUntil([&] { return !state.preferences().preferences().haptics && !haptics->value(); }, promptPatience));
    EXPECT_FALSE(awake->value());
}

TEST_F(ControlsPage, LowestLatencyOffRemovesItsKeyFromTheExtras) {
    signInAs(demoEmail);
    const PreferencesArea::PreferencesChange on = [](Preferences& p) {
        p.setLowestLatency(true);
        // An unrelated key beside the latency one, there to show that removing one extra leaves
        // the others alone.
        p.extras.insert(QStringLiteral("sidebar_collapsed"), true);
    };
    run(state.preferences().updatePreferences(on));
    auto* page = open<PreferencesScreen>();
    // Three loads are awaited here, against two in the tests that save nothing before opening the
    // page.
    ASSERT_TRUE(answered("GET", preferencesPath, 3));
    auto* latency = rowShowing(page, QStringLiteral("Lowest latency"))->findChild<AppSwitch*>();
    ASSERT_NE(latency, nullptr);
    ASSERT_TRUE(latency->value());
    latency->activate();
    // The first PATCH is the setup's own, so the switch's save is the second, at index 1.
    ASSERT_TRUE(waitUntil([&] { return requestsOf("PATCH", preferencesPath).size() == 2; }, promptPatience));
    const QJsonObject extras = bodyOf(requestsOf("PATCH", preferencesPath), 1)["extras"].toObject();
    // Off is expressed by leaving the key out, not by sending false.
    EXPECT_FALSE(extras.contains("viewer_lowest_latency"));
    EXPECT_TRUE(extras.value("sidebar_collapsed").toBool());   // the other keys stay
}

TEST_F(ControlsPage, ARefusedSaveTellsWhyAndShowsTheOldValue) {
    signInAs(demoEmail);
    auto* page = open<PreferencesScreen>();
    ASSERT_TRUE(answered("GET", preferencesPath, 2));
    // Scripted before the tap so that the save meets the refusal.
    standin().script("PATCH", preferencesPath, {refusedWith(400, "invalid_request", "Preferences are locked")});
    auto* haptics = rowShowing(page, QStringLiteral("Haptics"))->findChild<AppSwitch*>();
    haptics->activate();
    EXPECT_FALSE(haptics->value());
    // The toast joins a fixed beginning with the message the service sent, so the reason reaches
    // the user word for word.
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("Couldn't save: Preferences are locked"); }, promptPatience));
    // The switch went off at the tap and is on again after the refusal; the state check below
    // confirms that the value was restored there too.
    EXPECT_TRUE(haptics->value());
    EXPECT_TRUE(state.preferences().preferences().haptics);
}

TEST_F(ControlsPage, ARefusalAfterThePageClosedShowsNoToast) {
    signInAs(demoEmail);
    auto* page = open<PreferencesScreen>();
    ASSERT_TRUE(answered("GET", preferencesPath, 2));
    standin().script("PATCH", preferencesPath, {QJsonObject{{"status", 400},
                                                            {"hold_ms", 1000},
                                                            {"body", QJsonObject{{"error", QJsonObject{{"code", "invalid_request"},
                                                                                                       {"message", "No"}}}}}}});
    rowShowing(page, QStringLiteral("Haptics"))->findChild<AppSwitch*>()->activate();
    // The save must already be under way when the page closes; popping earlier would test a
    // different case.
    ASSERT_TRUE(waitUntil([&] { return requestsOf("PATCH", preferencesPath).size() == 1; }, promptPatience));
    navigator->pop();
    drainEvents();
    standin().advance(std::chrono::milliseconds(1000));
    // The old value returns although the page is gone, so the rollback belongs to the state. It
    // also proves the refusal has arrived, without which the missing toast would mean nothing.
    ASSERT_TRUE(waitUntil([&] { return state.preferences().preferences().haptics; }, promptPatience));
    drainEvents();
    EXPECT_EQ(toast(), QString());
}

TEST_F(ControlsPage, AServerWithoutTheRouteKeepsChangesHereAndSaysSo) {
    // Set before signing in, because the session's own load already asks for this route.
    standin().configure({{"settings_routes_missing", 1}});
    signInAs(demoEmail);
    auto* page = open<PreferencesScreen>();
    const QString note = QStringLiteral("This server does not sync preferences yet, so these apply on this device for now.");
    ASSERT_TRUE(waitUntil([&] { return showsText(page, note); }, promptPatience));
    auto* haptics = rowShowing(page, QStringLiteral("Haptics"))->findChild<AppSwitch*>();
    haptics->activate();
    drainEvents();
    // Unlike a refusal, a missing route does not take the change back: switch and state both stay
    // off, and no toast appears because the note on the page already explains it.
    EXPECT_FALSE(haptics->value());
    EXPECT_FALSE(state.preferences().preferences().haptics);
    EXPECT_EQ(toast(), QString());
}

TEST_F(ControlsPage, TheBackPickerSavesTheRowTapped) {
    signInAs(demoEmail);
    auto* page = open<PreferencesScreen>();
    ASSERT_TRUE(answered("GET", preferencesPath, 2));
    rowShowing(page, QStringLiteral("Back button"))->press()->activate();
    QWidget* exit = nullptr;
    // Searches the whole window, as the picker opens over the page and not inside it. The
    // assignment in the condition keeps the row that ended the wait for the tap below.
    ASSERT_TRUE(waitUntil([&] { return (exit = rowShowing(&window, QStringLiteral("Leave right away"))) != nullptr; },
                          promptPatience));
    EXPECT_TRUE(showsText(&window, QStringLiteral("First press shows the controls; press again to leave the phone")));
    qobject_cast<SettingsRow*>(exit)->press()->activate();
    ASSERT_TRUE(waitUntil([&] { return requestsOf("PATCH", preferencesPath).size() == 1; }, promptPatience));
    // The tap alone saves; unlike the style sheet, the picker has no button to confirm with.
    EXPECT_EQ(bodyOf(requestsOf("PATCH", preferencesPath), 0)["viewer"].toObject()["back_action"].toString(),
              QStringLiteral("exit"));
}
