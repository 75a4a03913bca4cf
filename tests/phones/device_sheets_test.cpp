#include "settings_fixture.h"

#include "api/api_exception.h"
#include "records/api_profile_apply.h"
#include "widgets/app_text_field.h"
#include "widgets/device_profile_sheet.h"
#include "widgets/primary_button.h"
#include "widgets/rename_device_sheet.h"

#include <QTest>

namespace {

using test::SettingsTest;

// Each case passes the same service message, so a row expecting "the service's words" marks a code
// whose message is handed through, while the other two codes get wording of their own.
TEST(DeviceTextSaveError, WordsTheRefusal) {
    struct Case { const char* code; const char* text; };
    const Case cases[] = {
        {"invalid_name", "That name won't work: 1 to 64 characters."},
        {"invalid_model", "the service's words"},
        {"unsupported_field", "This server can't change the model yet."},
        {"busy", "the service's words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ApiException error(QString::fromLatin1(c.code), QStringLiteral("the service's words"), false, 400);
        EXPECT_EQ(deviceTextSaveError(error), c.text);
    }
}

TEST(ProfileAppliedToast, WordsEachOutcome) {
    // An absent `text` means that no toast is made at all, as for an unchanged profile. A restart
    // error's reason goes in brackets: "busy" gives "couldn't restart (busy)".
    struct Case { ProfileApplyOutcome::Value outcome; const char* restartError; std::optional<QString> text; bool warning; };
    const Case cases[] = {
        {ProfileApplyOutcome::restarting, "", QStringLiteral("Pixel 9 set; restarting your phone"), false},
        {ProfileApplyOutcome::modelPending, "", QStringLiteral("Pixel 9 set; it applies at the next restart"), false},
        {ProfileApplyOutcome::restartError, "busy",
         QStringLiteral("Pixel 9 set, but the phone couldn't restart (busy). Restart it yourself to apply it"), true},
        {ProfileApplyOutcome::restartError, "",
         QStringLiteral("Pixel 9 set, but the phone couldn't restart. Restart it yourself to apply it"), true},
        {ProfileApplyOutcome::unchanged, "", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("none").toStdString());
        const auto toast = profileAppliedToast(c.outcome, QStringLiteral("Pixel 9"), QString::fromLatin1(c.restartError));
        // Fatal on purpose: the lines below dereference both optionals, so they have to agree on
        // whether there is a toast before either is read.
        ASSERT_EQ(toast.has_value(), c.text.has_value());
        if (!toast) continue;
        EXPECT_EQ(toast->text, *c.text);
        EXPECT_EQ(toast->warning, c.warning);
    }
}

class DeviceSheetsTest : public SettingsTest {
protected:
    // Opens either the rename or the model sheet; both are a RenameDeviceSheet, so sheet() finds
    // either one. The wait uses EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value, so after a failed wait the test still runs on.
    std::shared_ptr<Outcome<bool>> openRename(const QString& id, bool model = false) {
        auto outcome = watch(model ? showDeviceModelSheet(pane(), id) : showRenameDeviceSheet(pane(), id));
        EXPECT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        drainEvents();
        return outcome;
    }
    RenameDeviceSheet* sheet() const { return shown<RenameDeviceSheet>(); }
    // Needs an open sheet. insert() replaces the selected text, so without selectAll() the new
    // text would be added to the old name instead of taking its place.
    void typeAndSave(const QString& text) {
        auto* editor = qobject_cast<QLineEdit*>(sheet()->field()->editor());
        ASSERT_TRUE(editor);
        editor->selectAll();
        editor->insert(text);
        click(sheet()->saveButton());
    }
    DeviceProfileSheet* profiles() const { return shown<DeviceProfileSheet>(); }
    SettingsRow* profileRow(const QString& label) const { return rowNamed(*profiles(), label); }
    // Takes the second StyledText under the row as its status, which relies on the label coming
    // first. A row with a single text gives a null string rather than an out-of-range read.
    QString statusOf(SettingsRow* row) const {
        const auto texts = row->findChildren<StyledText*>();
        return texts.size() > 1 ? texts[1]->text() : QString();
    }
};

TEST_F(DeviceSheetsTest, ANameOfSixtyFourCharactersIsSavedInWhateverUnitsItTakes) {
    // One character outside the basic plane takes two UTF-16 units, so 64 of them make a QString
    // of size 128. A limit measured with size() would wrongly refuse the second name below.
    const QString face = QString::fromUcs4(U"\U0001F4F1");
    auto outcome = openRename(work);
    typeAndSave(face.repeated(65));
    EXPECT_EQ(sheet()->error(), "Keep it under 64 characters.");
    EXPECT_TRUE(bodies("PATCH", path(work)).isEmpty());
    // The refusal left the sheet open, so the same sheet takes the second try.
    typeAndSave(face.repeated(64));
    ASSERT_TRUE(settled(outcome));
    EXPECT_TRUE(outcome->value);
    EXPECT_EQ(bodies("PATCH", path(work)), QList<QJsonObject>({QJsonObject{{"name", face.repeated(64)}}}));
    EXPECT_EQ(state.phones().device(work).name, face.repeated(64));
}

TEST_F(DeviceSheetsTest, AnUnchangedOrEmptyNameSendsNothing) {
    auto outcome = openRename(work);
    typeAndSave(QStringLiteral("   "));
    EXPECT_EQ(sheet()->error(), "Give the phone a name.");
    // Trimmed, this equals the present name, so the sheet closes with false instead of sending a
    // PATCH. The blank name before it kept the sheet open with an error.
    typeAndSave(QStringLiteral("  Work phone "));
    ASSERT_TRUE(settled(outcome));
    EXPECT_FALSE(outcome->value);
    EXPECT_TRUE(bodies("PATCH", path(work)).isEmpty());
}

TEST_F(DeviceSheetsTest, AModelTheServerRefusesStaysInTheSheetAndTurnsModelEditingOff) {
    // Queued before the sheet opens. The refusal names "model" among its fields, and the test
    // expects modelEditable() to turn false after it.
    standin().script("PATCH", path(work),
                     QJsonArray{QJsonObject{{"status", 400},
                                            {"body", QJsonObject{{"error", QJsonObject{{"code", "unsupported_field"},
                                                                                      {"message", "no"},
                                                                                      {"details", QJsonObject{{"fields", QJsonArray{"model"}}}}}}}}}});
    auto outcome = openRename(work, true);
    // An empty model is turned down with the sheet's own words, so the scripted refusal is still
    // waiting for the real save that follows.
    typeAndSave(QString());
    EXPECT_EQ(sheet()->error(), "Say which model it is.");
    typeAndSave(QStringLiteral("Pixel 9 Pro"));
    // The save has ended once an error shows and the button can be pressed again, so the user can
    // correct the text and retry.
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->error() && sheet()->saveButton()->isEnabled(); }));
    EXPECT_EQ(sheet()->error(), "This server can't change the model yet.");
    EXPECT_FALSE(state.phones().modelEditable());
    EXPECT_EQ(state.phones().device(work).model, "Pixel 8");
    // A refusal does not settle the outcome; closing the sheet does, with false because nothing
    // was changed.
    closeModals();
    ASSERT_TRUE(settled(outcome));
    EXPECT_FALSE(outcome->value);
}

TEST_F(DeviceSheetsTest, TheProfileSheetChecksTheCurrentOneAndHoldsBackIncompleteOnes) {
    run(state.phones().loadDeviceProfiles());
    auto outcome = watch(showDeviceProfileSheet(pane(), shop));   // Android 14
    ASSERT_TRUE(waitUntil([&] { return profiles() && profileRow("Galaxy S24"); }));
    SettingsRow* galaxy = profileRow("Galaxy S24");
    EXPECT_EQ(statusOf(galaxy), "Not ready for Android 14");
    EXPECT_FALSE(galaxy->isInteractive());
    // The row is tapped although it reports itself as not interactive, to show that no request
    // leaves the sheet by that way either.
    tap(galaxy);
    EXPECT_TRUE(bodies("PATCH", path(shop)).isEmpty());
    // Without a profile of its own, the default one is checked.
    EXPECT_TRUE(profileRow("Pixel 9")->findChildren<QWidget*>().size() > profileRow("Pixel 8 Pro")->findChildren<QWidget*>().size());
    EXPECT_TRUE(profileRow(DeviceProfileSheet::customLabel));
    closeModals();
    ASSERT_TRUE(settled(outcome));
    EXPECT_FALSE(outcome->value);
}

TEST_F(DeviceSheetsTest, PickingAProfileAppliesItAndTellsTheOutcome) {
    struct Case { const char* name; QString id; QString label; std::optional<QJsonObject> scripted; QString toast; };
    const Case cases[] = {
        {"a running phone restarts", work, "Pixel 8 Pro", std::nullopt, QStringLiteral("Pixel 8 Pro set; restarting your phone")},
        {"a stopped phone takes it later", gaming, "Pixel 8 Pro", std::nullopt,
         QStringLiteral("Pixel 8 Pro set; it applies at the next restart")},
        {"a restart that failed", work, "Pixel 7a",
         QJsonObject{{"status", 200}, {"body", QJsonObject{{"restart_error", QJsonObject{{"message", "phone busy"}}}}}},
         QStringLiteral("Pixel 7a set, but the phone couldn't restart (phone busy). Restart it yourself to apply it")},
    };
    run(state.phones().loadDeviceProfiles());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitUntil([&] { return !profiles(); }));   // the last one's sheet has gone
        // Recorded bodies pile up over the loop, and `work` appears in two cases. Counting first
        // lets mid(before) pick out what this case sent.
        const qsizetype before = bodies("PATCH", path(c.id)).size();
        // Covers just the two labels used in the cases; a case with another label needs its
        // profile id added here.
        const QString profile = c.label == u"Pixel 7a" ? QStringLiteral("pixel-7a") : QStringLiteral("pixel-8-pro");
        if (c.scripted) standin().script("PATCH", path(c.id), QJsonArray{*c.scripted});
        // Clears the earlier case's toast so that it cannot be read as this one's.
        Toast::dismiss();
        auto outcome = watch(showDeviceProfileSheet(pane(), c.id));
        ASSERT_TRUE(waitUntil([&] { return profiles() && profileRow(c.label); }));
        drainEvents();   // laid out in its place before the press
        tap(profileRow(c.label));
        ASSERT_TRUE(settled(outcome));
        EXPECT_TRUE(outcome->value);
        const QList<QJsonObject> sent = bodies("PATCH", path(c.id)).mid(before);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0]["model_profile"].toString(), profile);
        // A restart is requested for the stopped phone too; the different toast comes from the
        // reply, not from a different request.
        EXPECT_TRUE(sent[0]["restart"].toBool());
        EXPECT_TRUE(waitUntil([&] { return toastText() == c.toast; })) << toastText().toStdString();
    }
}

TEST_F(DeviceSheetsTest, ARefusedProfileKeepsTheSheetOpenAndSaysWhy) {
    run(state.phones().loadDeviceProfiles());
    standin().script("PATCH", path(work), QJsonArray{refusal(409, "device_not_running", "Not running.")});
    auto outcome = watch(showDeviceProfileSheet(pane(), work));
    ASSERT_TRUE(waitUntil([&] { return profiles() && profileRow("Pixel 7a"); }));
    tap(profileRow("Pixel 7a"));
    // The toast is worded from the error code and the phone's name; the service's own "Not
    // running." is not shown.
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Work phone is not running"; }));
    EXPECT_TRUE(profiles());
    EXPECT_FALSE(profiles()->isBusy());
    closeModals();
    ASSERT_TRUE(settled(outcome));
}

// While a chosen profile is saving, no row of the sheet takes a tap.
TEST_F(DeviceSheetsTest, TheProfileRowsTakeNoTapsWhileAChangeSaves) {
    run(state.phones().loadDeviceProfiles());
    // The delay keeps the save under way long enough to look at the rows while the sheet is busy.
    standin().script("PATCH", path(work), QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{}}, {"delay_ms", 1000}}});
    auto outcome = watch(showDeviceProfileSheet(pane(), work));
    ASSERT_TRUE(waitUntil([&] { return profiles() && profileRow("Pixel 7a"); }));
    // Lists the labels whose rows take input. A missing row is left out just like a disabled one,
    // so the check for 2 before the tap is what makes the later empty list meaningful.
    const auto interactive = [&] {
        QStringList rows;
        for (const QString& label : {QStringLiteral("Pixel 7a"), DeviceProfileSheet::customLabel}) {
            if (SettingsRow* row = profileRow(label); row && row->isInteractive()) rows << label;
        }
        return rows;
    };
    EXPECT_EQ(interactive().size(), 2);
    tap(profileRow("Pixel 7a"));
    ASSERT_TRUE(waitUntil([&] { return profiles() && profiles()->isBusy(); }));
    EXPECT_TRUE(interactive().isEmpty()) << interactive().join(u',').toStdString();
    closeModals();
    ASSERT_TRUE(settled(outcome));
}

TEST_F(DeviceSheetsTest, CustomLabelLeadsToTheModelSheet) {
    run(state.phones().loadDeviceProfiles());
    auto outcome = watch(showDeviceProfileSheet(pane(), work));
    ASSERT_TRUE(waitUntil([&] { return profiles() && profileRow(DeviceProfileSheet::customLabel); }));
    tap(profileRow(DeviceProfileSheet::customLabel));
    // The profile sheet settles with false first, and then the model sheet opens, so the two waits
    // follow that order.
    ASSERT_TRUE(settled(outcome));
    EXPECT_FALSE(outcome->value);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    // The rename and model sheets share one class, so the accessible name is what tells them apart
    // here.
    EXPECT_EQ(sheet()->accessibleName(), "Model");
    EXPECT_EQ(sheet()->field()->text(), "Pixel 8");
}

}  // namespace
