#include "account/profile_screen.h"

#include "account_fixture.h"
#include "support/pixels.h"

#include "account/profile_sheets.h"
#include "account/delete_account_screen.h"
#include "platform/file_dialogs.h"
#include "shell/settings_dialog.h"
#include "shell/settings_host.h"
#include "signin/two_factor_code_sheet.h"
#include "theme/app_icons.h"
#include "widgets/account_avatar.h"
#include "widgets/account_number_group.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/field_error.h"
#include "widgets/pick_upload_image.h"
#include "widgets/press_scale.h"
#include "widgets/settings_row.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace test;

namespace {

// Adds a temporary folder for the picked files to the account fixture, along with helpers that
// work the name field and the picture sheet.
class Profile : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        // A fatal check in SetUp keeps the test body from running without a folder to write to.
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override {
        // The script outlives the fixture because it is static; clearing it keeps one test's file
        // from answering another test's dialog.
        FileDialogs::script({});
        AccountTest::TearDown();
    }
    // The page pushed over the first one, as the settings seam shows it.
    ProfileScreen* open(const QString& email, std::optional<PendingPrompt> resume = std::nullopt) {
        signIn(email);
        screen = new ProfileScreen(std::move(resume));
        navigator->push(screen);
        drainEvents();
        return screen;
    }
    static QLineEdit* editorOf(AppTextField* field) { return qobject_cast<QLineEdit*>(field->editor()); }
    // Replaces the field's text as typing would.
    static void type(AppTextField* field, const QString& text) {
        QLineEdit* editor = editorOf(field);
        editor->setFocus();
        editor->selectAll();
        editor->insert(text);
        drainEvents();
    }
    static QString errorOf(AppTextField* field) {
        // Asks for visibility relative to the field, so a message left in a hidden error line does
        // not count as an error.
        return field->errorLine()->isVisibleTo(field) ? field->errorLine()->message() : QString();
    }
    // The method matters here: reading and renaming the account share the path /v1/account, and so
    // do uploading and removing a picture theirs.
    int requests(const QString& method, const QString& path) {
        return standin().sentCount(method, path);
    }
    // The file dialog answers with a file holding `bytes`, or is cancelled without them.
    void chooseFile(std::optional<QByteArray> bytes, const QString& name = QStringLiteral("me.png")) {
        std::optional<QString> path;
        // No bytes and empty bytes are different cases. Without a value no file is made and the
        // dialog is cancelled; an empty array still writes a file, of length zero.
        if (bytes) {
            path = folder.filePath(name);
            // The file closes at the end of this block, so its bytes are on disk before the page
            // reads them.
            QFile file(*path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*bytes);
        }
        FileDialogs::Script script;
        // Captures the path by value, since the dialog runs after this helper has returned.
        script.openFiles = [path](QString title, QString, bool) -> QCoro::Task<QStringList> {
            EXPECT_EQ(title, QStringLiteral("Profile picture"));
            // An empty list is how a cancelled dialog answers.
            co_return path ? QStringList{*path} : QStringList();
        };
        FileDialogs::script(std::move(script));
    }
    // Opens the picture sheet from the page's picture and picks `row` in it.
    void pictureSheetRow(const QString& row) {
        click(screen->picture());
        QWidget* chosen = nullptr;
        // The lookup repeats until the sheet is there and has the row. `chosen` is assigned on
        // every round, so it is null if the wait runs out.
        waitUntil([&] { return (chosen = sheet<ProfilePictureSheet>() ? accessibleNamed(sheet<ProfilePictureSheet>(), row) : nullptr); },
                  promptPatience);
        // A failure here ends this helper but not the test that called it.
        ASSERT_NE(chosen, nullptr) << row.toStdString();
        click(chosen);
    }
    bool pictureSettled() {
        // Waits for both, as the sheet can be gone while a picture is still being sent. Call it
        // after a row is picked or the sheet is closed.
        return waitUntil([&] { return !screen->pictureBusy() && !sheet<ProfilePictureSheet>(); }, promptPatience);
    }

    QTemporaryDir folder;
    ProfileScreen* screen = nullptr;
};

}  // namespace

TEST_F(Profile, ANameLikeTheCurrentOneSendsNothing) {
    open(demoEmail);
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Demo User"));
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    type(screen->nameField(), QStringLiteral("Demo Userx"));
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    // Compared without its outer spaces, this is the current name again, so the button goes back
    // to disabled.
    type(screen->nameField(), QStringLiteral("  Demo User  "));
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    // Enter takes another way to saving than the button, and has to respect the same rule.
    QTest::keyClick(editorOf(screen->nameField()), Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(requests(QStringLiteral("PATCH"), QStringLiteral("/v1/account")), 0);
    EXPECT_EQ(toast(), QString());
    EXPECT_FALSE(screen->saveButton()->isEnabled());
}

TEST_F(Profile, NamesAreCountedInCodePoints) {
    open(demoEmail);
    // One code point, but two UTF-16 units in a QString. Sixty of them have a size() of 120, so a
    // limit counted in units would refuse the name that is accepted below.
    const QString emoji = QString::fromUcs4(U"\U0001F642");
    type(screen->nameField(), emoji.repeated(61));
    click(screen->saveButton());
    EXPECT_EQ(errorOf(screen->nameField()), QStringLiteral("Keep it under 60 characters."));
    EXPECT_EQ(requests(QStringLiteral("PATCH"), QStringLiteral("/v1/account")), 0);
    type(screen->nameField(), emoji.repeated(60));
    EXPECT_EQ(errorOf(screen->nameField()), QString());
    click(screen->saveButton());
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("Name saved"); }, promptPatience));
    EXPECT_EQ(state.accounts().accountName(), emoji.repeated(60));
    // The saved name has become the current one, so there is nothing left to save.
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    EXPECT_EQ(screen->saveButton()->label(), QStringLiteral("Save name"));
    // Spaces alone differ from the current name, so the button can be clicked and the check for an
    // empty name answers.
    type(screen->nameField(), QStringLiteral("   "));
    click(screen->saveButton());
    EXPECT_EQ(errorOf(screen->nameField()), QStringLiteral("Enter your name."));
}

TEST_F(Profile, RefusedAndUnsupportedRenamesAreWordedForTheUser) {
    open(demoEmail);
    const QJsonObject invalid{{"error", QJsonObject{{"code", "invalid_name"}, {"message", "No"}}}};
    const QJsonObject missing{{"error", QJsonObject{{"code", "unknown"}, {"message", "No such route"}}}};
    // The two answers are used in order: the first save is refused with 400, the second meets a
    // server without this route.
    standin().script("PATCH", "/v1/account",
                     QJsonArray{QJsonObject{{"status", 400}, {"body", invalid}}, QJsonObject{{"status", 404}, {"body", missing}}});
    type(screen->nameField(), QStringLiteral("Ada"));
    click(screen->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !screen->saving(); }, promptPatience));
    EXPECT_EQ(errorOf(screen->nameField()), QStringLiteral("That name won't work: 1 to 60 characters."));
    // The refused name stays in the field and can be sent again without typing.
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    click(screen->saveButton());
    // The first refusal showed its text under the field and no toast, so any toast here belongs to
    // the second save.
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }, promptPatience));
    EXPECT_EQ(toast(), QStringLiteral("Name saved on this device. The server keeps names once it is updated"));
    // Still done, only kept here: the check mark in a neutral tone.
    ASSERT_NE(toastCard(), nullptr);
    // Compares addresses, so it must be the very same icon object and not one that looks like it.
    EXPECT_EQ(&toastCard()->icon(), &AppIcons::check);
    EXPECT_EQ(toastCard()->accent().resolve(), AppColors::textSecondary());
    // Although the server answered 404, the new name is kept in the account state.
    EXPECT_EQ(state.accounts().accountName(), QStringLiteral("Ada"));
    EXPECT_EQ(errorOf(screen->nameField()), QString());
}

TEST_F(Profile, AMalformedAnswerToARenameEndsSavingWithAnErrorUnderTheField) {
    open(demoEmail);
    // Status 200 with a number where the account object should be: a success by its status that
    // cannot be read.
    standin().script("PATCH", "/v1/account", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"account", 5}}}}});
    type(screen->nameField(), QStringLiteral("Ada"));
    click(screen->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !screen->saving(); }, promptPatience));
    EXPECT_EQ(errorOf(screen->nameField()), QStringLiteral("Something went wrong."));
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_EQ(screen->saveButton()->label(), QStringLiteral("Save name"));
    // What was typed survives the failure, so saving can be tried again.
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Ada"));
}

TEST_F(Profile, TheNameIsTakenOnceAndARenameElsewhereLeavesTheTyping) {
    open(demoEmail);
    type(screen->nameField(), QStringLiteral("Ada Lo"));
    // Renames through the account state and not through the page, as another part of the program
    // would.
    run(state.accounts().updateProfileName(QStringLiteral("Grace")));
    drainEvents();
    EXPECT_EQ(state.accounts().accountName(), QStringLiteral("Grace"));
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Ada Lo"));
    // The button now compares with the new name: "Ada Lo" differs from "Grace", so there is
    // something to save.
    EXPECT_TRUE(screen->saveButton()->isEnabled());
}

TEST_F(Profile, RemovePhotoIsOfferedOnlyWithAPhoto) {
    open(demoEmail);
    EXPECT_EQ(screen->photoButton()->label(), QStringLiteral("Add a photo"));
    click(screen->picture());
    // Waits for a row and not just for the sheet, so the missing remove row is not put down to a
    // sheet still being filled.
    ASSERT_TRUE(waitUntil([&] { return sheet<ProfilePictureSheet>() && accessibleNamed(sheet<ProfilePictureSheet>(), QStringLiteral("Choose a photo")); }, promptPatience));
    EXPECT_NE(accessibleNamed(sheet<ProfilePictureSheet>(), QStringLiteral("Choose a photo")), nullptr);
    EXPECT_EQ(accessibleNamed(sheet<ProfilePictureSheet>(), QStringLiteral("Remove photo")), nullptr);
    closeSheet();
    ASSERT_TRUE(pictureSettled());
    EXPECT_EQ(toast(), QString());
}

TEST_F(Profile, APhotoIsRemoved) {
    open(otherEmail);
    // This account has a picture on the server, which arrives after the page opens. The remove row
    // depends on it, so the test waits first.
    ASSERT_TRUE(waitUntil([&] { return screen->avatar()->showsPhoto(); }, promptPatience));
    EXPECT_EQ(screen->photoButton()->label(), QStringLiteral("Change photo"));
    pictureSheetRow(QStringLiteral("Remove photo"));
    ASSERT_TRUE(pictureSettled());
    EXPECT_EQ(toast(), QStringLiteral("Picture removed"));
    EXPECT_EQ(requests(QStringLiteral("DELETE"), QStringLiteral("/v1/account/avatar")), 1);
    EXPECT_FALSE(screen->avatar()->showsPhoto());
    EXPECT_EQ(screen->photoButton()->label(), QStringLiteral("Add a photo"));
}

TEST_F(Profile, APickedPhotoIsUploadedAndShown) {
    open(demoEmail);
    // The dialog must be scripted before the row is picked, because picking the row opens it.
    chooseFile(flatPicture(64, 64, Qt::darkGreen));
    pictureSheetRow(QStringLiteral("Choose a photo"));
    ASSERT_TRUE(pictureSettled());
    EXPECT_EQ(toast(), QStringLiteral("Picture updated"));
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/v1/account/avatar")), 1);
    ASSERT_TRUE(waitUntil([&] { return screen->avatar()->showsPhoto(); }, promptPatience));
    // The etag shows that the picture was taken over into the account state, beyond being drawn on
    // the page.
    EXPECT_TRUE(state.accounts().avatarEtag().has_value());
    EXPECT_EQ(screen->photoButton()->label(), QStringLiteral("Change photo"));
}

TEST_F(Profile, ACancelledDialogChangesNothing) {
    open(demoEmail);
    chooseFile(std::nullopt);
    pictureSheetRow(QStringLiteral("Choose a photo"));
    ASSERT_TRUE(pictureSettled());
    EXPECT_EQ(toast(), QString());
    // Cancelling ends quietly: no toast, no upload, and the button can be used again.
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/v1/account/avatar")), 0);
    EXPECT_FALSE(state.accounts().avatarBytes());
    EXPECT_TRUE(screen->photoButton()->isEnabled());
}

TEST_F(Profile, PicturesThatCannotBeUsedAreWorded) {
    // `sent` is the number of uploads a case adds. Only the first picture gets as far as the
    // server; the other two are turned down in the client.
    struct Case { const char* trace; QByteArray bytes; QString shown; int sent; };
    const Case cases[] = {
        // A picture the client knows but the service does not take.
        {"refused by the service", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14), QStringLiteral("Choose a PNG or JPEG photo."), 1},
        {"no picture at all", QByteArray("plain text, not a picture"),
         QStringLiteral("That file is not a picture we can read, or is over 8 MB."), 0},
        {"empty", QByteArray(), QStringLiteral("That file is empty."), 0},
    };
    open(demoEmail);
    // Request counts run on through the whole test, so the expected number is summed: 1 after the
    // first case, and still 1 after the second and third.
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        Toast::dismiss();
        // Every case writes the same file name; opening for writing empties the file, so nothing
        // of the case before remains. The name gives no hint of a picture, leaving the bytes to
        // decide.
        chooseFile(c.bytes, QStringLiteral("picture.bin"));
        pictureSheetRow(QStringLiteral("Choose a photo"));
        ASSERT_TRUE(pictureSettled());
        EXPECT_EQ(toast(), c.shown);
        ASSERT_NE(toastCard(), nullptr);
        EXPECT_EQ(toastCard()->accent().resolve(), AppColors::warning());
        sent += c.sent;
        EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/v1/account/avatar")), sent);
    }
    EXPECT_FALSE(state.accounts().avatarBytes());
}

TEST_F(Profile, AnswersToAnUploadThatCannotBeUsedAreWordedAndEndTheBusyState) {
    const auto refusal = [](const char* code, const char* message) {
        return QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}};
    };
    struct Case { const char* trace; int status; QJsonObject body; QString shown; };
    const Case cases[] = {
        {"too large for the service", 413, refusal("image_too_large", "Too large"),
         QStringLiteral("That photo is over 8 MB. Pick a smaller one.")},
        {"no such route", 404, refusal("unknown", "No such route"), QStringLiteral("Profile pictures aren't available on this server yet")},
        {"a malformed success", 200, QJsonObject{{"account", 5}}, QStringLiteral("Something went wrong.")},
    };
    open(demoEmail);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        Toast::dismiss();
        standin().script("POST", "/v1/account/avatar", QJsonArray{QJsonObject{{"status", c.status}, {"body", c.body}}});
        // A picture that uploads well in another test, so what fails here is the server's answer
        // and not the file.
        chooseFile(flatPicture(64, 64, Qt::darkGreen));
        pictureSheetRow(QStringLiteral("Choose a photo"));
        ASSERT_TRUE(pictureSettled());
        EXPECT_EQ(toast(), c.shown);
        ASSERT_NE(toastCard(), nullptr);
        EXPECT_EQ(toastCard()->accent().resolve(), AppColors::warning());
        EXPECT_TRUE(screen->photoButton()->isEnabled());
        EXPECT_FALSE(screen->avatar()->showsPhoto());
    }
    EXPECT_FALSE(state.accounts().avatarBytes());
}

TEST_F(Profile, TheAccountNumberIsShownGroupedAndCopiedAsDigits) {
    QJsonObject account{{"id", "acc_demo"}, {"email", "demo@orvane.example"}, {"name", "Demo User"}, {"number", 123456789012LL}};
    // Set before `open`, because the account is fetched on signing in.
    standin().script("GET", "/v1/account", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"account", account}}}}});
    open(demoEmail);
    AccountNumberGroup* group = screen->accountNumber();
    // The row is made once the number is known, so the test waits for it to exist.
    ASSERT_TRUE(waitUntil([&] { return group->row() != nullptr; }, promptPatience));
    EXPECT_NE(accessibleNamed(group, QStringLiteral("1234 5678 9012")), nullptr);
    // The gap above the group is its own, so it goes with the group when there is no number.
    EXPECT_GT(group->row()->mapTo(group, QPoint(0, 0)).y(), 0);
    EXPECT_NE(accessibleNamed(group, QStringLiteral("Share it so anyone can top up your wallet at orvane.example/recharge.")), nullptr);
    drainEvents();
    click(group->row()->press());
    // The spaces are there for reading only; the clipboard gets the twelve digits without them.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("123456789012"));
    EXPECT_EQ(toast(), QStringLiteral("Account number copied"));
}

TEST_F(Profile, WithoutANumberTheGroupShowsNothing) {
    QJsonObject account{{"id", "acc_demo"}, {"email", "demo@orvane.example"}, {"name", "Demo User"}};
    standin().script("GET", "/v1/account", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"account", account}}}}});
    open(demoEmail);
    EXPECT_FALSE(screen->accountNumber()->shownNumber());
    EXPECT_EQ(screen->accountNumber()->row(), nullptr);
    // A height of zero means the layout keeps no empty space for the missing group.
    EXPECT_EQ(screen->accountNumber()->sizeHint().height(), 0);
}

TEST_F(Profile, TheSettingsProfileSectionEmbedsThePageAndLeavesForTheDeletion) {
    signIn(demoEmail);
    // The call finishes when the dialog closes, so it is watched and not awaited; waiting for it
    // here would keep the test from working the dialog.
    auto outcome = watch(showSettingsDialog(page, SettingsSection::profile));
    drainEvents();
    auto* dialog = qobject_cast<SettingsDialogRoute*>(navigator->top());
    ASSERT_NE(dialog, nullptr);
    // Lets the opening animation finish before the card is searched and clicked.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isTransitioning(); }));
    auto* shown = dialog->card()->findChild<ProfileScreen*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(SettingsHost::embedded(shown));
    // Inside the dialog the page has no way back of its own, unlike when it is pushed as a page.
    EXPECT_EQ(accessibleNamed(shown, QStringLiteral("Back")), nullptr);
    EXPECT_NE(accessibleNamed(dialog->card(), QStringLiteral("Log out")), nullptr);
    // Delete account closes the dialog and opens the deletion page over the window.
    click(accessibleNamed(dialog->card(), QStringLiteral("Delete account")));
    // The dialog's call has to end before the deletion page is looked for on top of the navigator.
    ASSERT_TRUE(settled(outcome));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DeleteAccountScreen*>(navigator->top()) != nullptr; }));
}
