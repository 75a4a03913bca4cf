/*
 * Gives tests of account pages a fixture that can sign in with a password, a second factor or a
 * passkey, and helpers to fill fields, find sheets and read requests. A test signs in first, as
 * that waits for the account to load, and then opens its page. The finders wait where something
 * appears later and return null or false if it does not.
 */
#pragma once

#include "account_fixture.h"

#include "platform/passkey_authenticator.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/field_error.h"

#include <QLineEdit>

namespace test {

inline const QString securityEmail = QStringLiteral("security@orvane.example");
inline const QString googleEmail = QStringLiteral("google@orvane.example");
inline const QString mailCodesEmail = QStringLiteral("mailcodes@orvane.example");
inline const QString seedCode = QStringLiteral("123456");

// An account page against the stand-in, signed in as any seed account (answering its second
// factor, or with its development passkey), passkeys made by the development authenticator.
class SecurityTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        // Passkey sign-in asks this maker for an authenticator, so it has to be set before
        // `signInAs` is called. Each call makes a new one for the given address, and the caller
        // owns it.
        state.signInArea().setAuthenticatorMaker([](const QString& email) {
            return std::make_unique<DevPasskeyAuthenticator>(email);
        });
    }
    void signInAs(const QString& email) {
        // This account signs in by passkey; the others start with their password.
        if (email == googleEmail) {
            run(state.signInArea().signInWithPasskey(email));
        } else {
            const auto challenge = run(state.signInArea().signIn(email, seedPassword));
            // Without a challenge the password was enough, and the code is not sent.
            if (challenge) run(state.signInArea().verifyTwoFactor(challenge->challenge(), seedCode));
        }
        ASSERT_TRUE(waitUntil([&] { return state.accounts().accountLoaded(); }, promptPatience));
    }
    static void type(AppTextField* field, const QString& text) {
        ASSERT_NE(field, nullptr);
        auto* editor = qobject_cast<QLineEdit*>(field->editor());
        editor->setFocus();
        editor->selectAll();
        // Replaces the selected text, so an empty string clears the field.
        editor->insert(text);
        drainEvents();
    }
    static QString errorOf(AppTextField* field) {
        return field && field->errorLine()->isVisibleTo(field) ? field->errorLine()->message() : QString();
    }
    static QJsonArray requestsOf(const QString& method, const QString& path) {
        QJsonArray found;
        for (const QJsonObject& entry : standin().sent(method, path)) found.append(entry);
        return found;
    }
    // One entry for a list of scripted answers. The status and the error code are set separately,
    // so a test can pair them freely.
    static QJsonObject refusedWith(int status, const char* code, const char* message = "Refused by the service") {
        return {{"status", status}, {"body", QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}}};
    }
    // The shown text buttons under `root` reading `label`.
    static QList<AppTextButton*> textButtons(const QWidget* root, const QString& label) {
        QList<AppTextButton*> found;
        // Hidden buttons with the same label are left out, so the list's size can be checked.
        for (AppTextButton* button : root->findChildren<AppTextButton*>())
            if (button->label() == label && button->isVisible()) found << button;
        return found;
    }
    // The open sheet of type `Sheet` that is not on its way out, once it is up.
    template <typename Sheet>
    Sheet* openSheet() {
        Sheet* found = nullptr;
        waitUntil(
            [&] {
                // A sheet that is closing can still be visible, so both are checked. If several
                // fit, the last one found is returned.
                for (Sheet* candidate : window.findChildren<Sheet*>())
                    if (candidate->isVisible() && !ModalRoute::of(candidate)->isClosing()) found = candidate;
                return found != nullptr;
            },
            promptPatience);
        return found;
    }
    // Waits for this exact text and passes over other toasts shown before it; false means it did
    // not come in time.
    bool toastSays(const QString& text) { return waitUntil([&] { return toast() == text; }, promptPatience); }
};

}  // namespace test
