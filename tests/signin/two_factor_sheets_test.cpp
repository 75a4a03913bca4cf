#include "code_prompt_fixture.h"

#include "records/two_factor_setup.h"
#include "signin/code_error.h"
#include "signin/two_factor_code_sheet.h"
#include "signin/two_factor_setup_sheet.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/shared_completion.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/code_input.h"
#include "widgets/press_scale.h"
#include "widgets/primary_button.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>

using namespace std::chrono_literals;
using namespace test;

namespace {

// A code sheet whose checks and resends the test scripts: each call takes the next refusal
// of its list, and succeeds once the list is empty.
class CodeSheetTest : public CodePromptTest {
protected:
    // The returned outcome settles when the sheet is done, whether verified, cancelled or with its
    // challenge expired. Script submitRefusals before typing the sixth digit, as that already
    // starts a check.
    std::shared_ptr<Outcome<TwoFactorPromptResult>> open(bool withResend) {
        const TwoFactorCodeSheet::Submit submit = [this](QString code) -> QCoro::Task<> {
            // Noted before any waiting or refusal, so the list counts the checks that were started
            // and not only those that succeeded.
            submitted << code;
            if (held) {
                // The future is kept in the coroutine itself. A test may then complete the shared
                // object and reset the member while this check is still waiting on it.
                const QFuture<void> answer = held->future();
                co_await answer;
            }
            if (!submitRefusals.isEmpty()) throw submitRefusals.takeFirst();
            co_return;
        };
        TwoFactorCodeSheet::Resend resend;
        // Left empty, the function tells the sheet that no new code can be sent, and it then
        // offers no resend link.
        if (withResend) {
            resend = [this]() -> QCoro::Task<> {
                ++resends;
                if (!resendRefusals.isEmpty()) throw resendRefusals.takeFirst();
                // This statement makes the lambda a coroutine, as nothing else in it awaits;
                // without it the body would return no task.
                co_return;
            };
        }
        auto outcome = watch(showTwoFactorCodeSheet(page, QStringLiteral("Enter the code from your app."),
                                                    QStringLiteral("Two-factor code"), submit, resend));
        // EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return codeSheet() && codeSheet()->isVisible(); }, promptPatience));
        return outcome;
    }
    TwoFactorCodeSheet* codeSheet() const { return sheet<TwoFactorCodeSheet>(); }
    // Goes through key presses and not a setter, so that the sixth digit submits as it does for a
    // user.
    void type(const QString& digits) { QTest::keyClicks(codeSheet()->codeInput()->editor(), digits); }
    // An absent error also reads as an empty string here. Tests that care about the absence
    // compare text() with nullopt instead.
    QString errorText() const { return codeSheet()->errorLine()->text().value_or(QString()); }

    QStringList submitted;
    QList<ApiException> submitRefusals;
    std::shared_ptr<SharedCompletion<void>> held;   // while set, a check waits for it
    int resends = 0;
    QList<ApiException> resendRefusals;
};

}  // namespace

TEST_F(CodeSheetTest, WordsEachRefusalByWhetherItCanSendANewCode) {
    struct Case {
        const char* code;
        const char* resendable;
        const char* otherwise;
    };
    // The two columns differ only where the advice depends on getting another code: without a
    // resend the user is sent to the authenticator app or told to wait. The last row has a code
    // the sheet has no wording for, so the service's message is shown.
    const Case cases[] = {
        {"invalid_code", "That code isn't right. Try again", "That code isn't right. Try again"},
        {"code_expired", "That code expired. Send a new one",
         "That code expired. Enter the newest one from your authenticator app"},
        {"too_many_attempts", "Too many tries. Request a new code",
         "Too many tries. Wait a minute, then try the newest code"},
        {"account_locked", "Too many attempts. Try again in a few minutes",
         "Too many attempts. Try again in a few minutes"},
        {"service_busy", "Refused by the service", "Refused by the service"},
    };
    for (const bool withResend : {true, false}) {
        auto outcome = open(withResend);
        EXPECT_EQ(codeSheet()->resendLink() != nullptr, withResend);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.code) + (withResend ? " with resend" : " without"));
            submitRefusals = {refusal(c.code)};
            // The refused digits stay in the boxes, and a full set has to be typed again for the
            // sixth digit to submit.
            codeSheet()->codeInput()->clear();
            type(QStringLiteral("123456"));   // the sixth digit submits
            ASSERT_TRUE(waitUntil([&] { return !codeSheet()->busy(); }, promptPatience));
            EXPECT_EQ(errorText(), QString::fromUtf8(withResend ? c.resendable : c.otherwise));
            EXPECT_TRUE(codeSheet()->codeInput()->hasError());
            // A refusal must leave the button usable, or the user could not try again.
            EXPECT_TRUE(codeSheet()->verifyButton()->isEnabled());
        }
        // Typing again clears the error.
        QTest::keyClick(codeSheet()->codeInput()->editor(), Qt::Key_Backspace);
        // One deleted digit is enough to drop both the message and the error look of the boxes.
        EXPECT_EQ(codeSheet()->errorLine()->text(), std::nullopt);
        EXPECT_FALSE(codeSheet()->codeInput()->hasError());
        closeSheet();
        ASSERT_TRUE(settled(outcome));
        // Refused checks do not settle the sheet; closing it afterwards counts as cancelled.
        EXPECT_EQ(outcome->value, TwoFactorPromptResult::cancelled);
    }
}

TEST_F(CodeSheetTest, ChecksTheLengthBeforeAskingAndSubmitsOnTheSixthDigit) {
    auto outcome = open(false);
    // The boxes take the keyboard as the sheet opens.
    ASSERT_TRUE(waitUntil([&] { return codeSheet()->codeInput()->editor()->hasFocus(); }, promptPatience));
    EXPECT_EQ(codeSheet()->codeInput()->activeBox(), 0);
    type(QStringLiteral("12345"));
    // Five digits are stopped by the sheet itself, so the submit function is never called.
    click(codeSheet()->verifyButton());
    EXPECT_EQ(errorText(), QStringLiteral("Enter the 6-digit code"));
    EXPECT_TRUE(submitted.isEmpty());
    // Joins the five digits still in the boxes and completes 123456 without another press of the
    // button.
    type(QStringLiteral("6"));
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(submitted, QStringList{"123456"});
    EXPECT_EQ(outcome->value, TwoFactorPromptResult::verified);
}

TEST_F(CodeSheetTest, IsBusyWhileTheCheckRunsAndTakesEnterAgainAfterARefusal) {
    held = std::make_shared<SharedCompletion<void>>();
    submitRefusals = {refusal("invalid_code")};
    auto outcome = open(true);
    type(QStringLiteral("123456"));
    // No wait is needed: the sheet turns busy within the key press that starts the check.
    ASSERT_TRUE(codeSheet()->busy());
    EXPECT_EQ(codeSheet()->verifyButton()->label(), QStringLiteral("Verifying…"));
    EXPECT_FALSE(codeSheet()->verifyButton()->isEnabled());
    EXPECT_FALSE(codeSheet()->codeInput()->isEnabled());
    // A press on the disabled button must not start a second check, so the count stays at 1.
    click(codeSheet()->verifyButton());
    EXPECT_EQ(submitted.size(), 1);

    held->complete();
    // Dropping the completion lets the second check below run straight through without waiting.
    held.reset();
    ASSERT_TRUE(waitUntil([&] { return !codeSheet()->busy(); }, promptPatience));
    EXPECT_EQ(codeSheet()->verifyButton()->label(), QStringLiteral("Verify"));
    EXPECT_TRUE(codeSheet()->codeInput()->isEnabled());
    EXPECT_EQ(errorText(), QStringLiteral("That code isn't right. Try again"));
    // The boxes have the keyboard back: Enter checks the same six digits once more.
    ASSERT_TRUE(codeSheet()->codeInput()->editor()->hasFocus());
    QTest::keyClick(codeSheet()->codeInput()->editor(), Qt::Key_Return);
    // The one scripted refusal has been used up, so the repeated check succeeds.
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(submitted, (QStringList{"123456", "123456"}));
    EXPECT_EQ(outcome->value, TwoFactorPromptResult::verified);
}

TEST_F(CodeSheetTest, ARefusalArrivingAsTheSheetClosesLeavesTheFocusAlone) {
    held = std::make_shared<SharedCompletion<void>>();
    submitRefusals = {refusal("invalid_code")};
    auto outcome = open(false);
    type(QStringLiteral("123456"));
    ASSERT_TRUE(codeSheet()->busy());
    // The sheet is deleted once its exit is over. A QPointer turns null at that moment, where a
    // plain pointer would be left dangling.
    QPointer<TwoFactorCodeSheet> closing = codeSheet();
    closeSheet();
    held->complete();
    // The sheet is already closing when the answer is let through; the order of closing and
    // completing is the point of this test.
    held.reset();
    // The refusal lands while the sheet plays its exit.
    ASSERT_TRUE(waitUntil([&] { return !closing || closing->errorLine()->text().has_value(); }, promptPatience));
    // The wait also ends if the sheet has gone. Only a sheet that still exists here shows that the
    // refusal arrived during the exit, and that the focus check below means something.
    ASSERT_TRUE(closing);
    EXPECT_FALSE(closing->codeInput()->editor()->hasFocus());
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, TwoFactorPromptResult::cancelled);
}

TEST_F(CodeSheetTest, AssistiveTechnologyFindsTheBoxesAndTheErrorLine) {
    auto outcome = open(false);
    QWidget* field = accessibleNamed(codeSheet(), QStringLiteral("6-digit code"));
    // The name belongs to the editor inside the boxes, which is the widget that takes the
    // keyboard.
    EXPECT_EQ(field, codeSheet()->codeInput()->editor());
    type(QStringLiteral("123"));
    click(codeSheet()->verifyButton());
    // The error line is found by its message, so its accessible name follows the text shown.
    QWidget* line = accessibleNamed(codeSheet(), QStringLiteral("Enter the 6-digit code"));
    EXPECT_EQ(line, codeSheet()->errorLine());
    closeSheet();
    ASSERT_TRUE(settled(outcome));
}

TEST_F(CodeSheetTest, AnExpiredChallengeClosesTheSheetInsteadOfShowingAnError) {
    auto outcome = open(true);
    // Unlike a wrong code, a lost challenge cannot be mended by typing again, so the sheet settles
    // with its own result and the caller can start over.
    submitRefusals = {refusal("invalid_challenge")};
    type(QStringLiteral("123456"));
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, TwoFactorPromptResult::challengeExpired);
}

TEST_F(CodeSheetTest, EscapeDismissesItAsCancelled) {
    auto outcome = open(true);
    QTest::keyClick(codeSheet()->codeInput()->editor(), Qt::Key_Escape);
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, TwoFactorPromptResult::cancelled);
    EXPECT_TRUE(submitted.isEmpty());
}

TEST_F(CodeSheetTest, ACodeSentMomentsAgoStartsTheCountdownWithoutAnError) {
    auto outcome = open(true);
    AppTextButton* resend = codeSheet()->resendLink();
    EXPECT_EQ(resend->label(), QStringLiteral("Send a new code"));
    // The service refuses because a code is already on its way. The sheet treats this like a code
    // just sent: it starts the 60-second wait and shows no error.
    resendRefusals = {refusal("code_recently_sent", "A code went out a moment ago.", 429)};
    click(resend);
    // Waits for the label to leave its sending state, since the answer does not arrive within the
    // click.
    ASSERT_TRUE(waitUntil([&] { return resend->label() != u"Sending…"; }, promptPatience));
    EXPECT_EQ(codeSheet()->errorLine()->text(), std::nullopt);
    EXPECT_EQ(resend->label(), QStringLiteral("Resend in 60s"));
    click(resend);   // nothing while the cooldown runs
    EXPECT_EQ(resends, 1);
    // 60 - 59 leaves one second on the label; the next second frees the link.
    clock.advance(59s);
    EXPECT_EQ(resend->label(), QStringLiteral("Resend in 1s"));
    clock.advance(1s);
    EXPECT_EQ(resend->label(), QStringLiteral("Send a new code"));
    // Five more seconds prove that the countdown has stopped at its end and does not run below
    // zero.
    clock.advance(5s);
    EXPECT_EQ(resend->label(), QStringLiteral("Send a new code"));
    closeSheet();
    ASSERT_TRUE(settled(outcome));
}

TEST_F(CodeSheetTest, ASentCodeEmptiesTheBoxesAndSaysSo) {
    auto outcome = open(true);
    // Two digits of the old code, which would be useless once a new one is sent.
    type(QStringLiteral("12"));
    click(codeSheet()->resendLink());
    ASSERT_TRUE(waitUntil([&] { return resends == 1 && codeSheet()->resendLink()->label() == u"Resend in 60s"; },
                          promptPatience));
    EXPECT_EQ(codeSheet()->codeInput()->text(), QString());
    EXPECT_EQ(toast(), QStringLiteral("New code sent"));
    // Icons are compared by address: the toast has to refer to the very same icon object.
    EXPECT_EQ(&toastCard()->icon(), &AppIcons::check);
    EXPECT_EQ(toastCard()->accent(), ColorRef(&AppColors::accent));

    // Another refusal of a resend is shown as the service words it, and no wait starts.
    clock.advance(60s);
    // The clock has just used up the 60 seconds, without which the link would ignore the click.
    resendRefusals = {refusal("mail_down", "We could not send a mail.")};
    click(codeSheet()->resendLink());
    ASSERT_TRUE(waitUntil([&] { return codeSheet()->errorLine()->text().has_value(); }, promptPatience));
    EXPECT_EQ(errorText(), QStringLiteral("We could not send a mail."));
    // No code went out, so the link stays free for another try at once.
    EXPECT_EQ(codeSheet()->resendLink()->label(), QStringLiteral("Send a new code"));
    closeSheet();
    ASSERT_TRUE(settled(outcome));
}

TEST_F(CodeSheetTest, TheCountdownStopsWithTheSheet) {
    auto outcome = open(true);
    resendRefusals = {refusal("code_recently_sent", "", 429)};
    click(codeSheet()->resendLink());
    ASSERT_TRUE(waitUntil([&] { return clock.activeTimers() > 0; }, promptPatience));
    // The count is compared and not expected to be zero, because other timers may run on the same
    // clock.
    const int running = clock.activeTimers();
    closeSheet();
    ASSERT_TRUE(settled(outcome));
    ASSERT_TRUE(waitUntil([&] { return codeSheet() == nullptr; }, promptPatience));
    EXPECT_LT(clock.activeTimers(), running);
    clock.advance(2s);   // no tick reaches a sheet that is gone
}

TEST(TwoFactorSetupKey, IsShownInGroupsOfFour) {
    struct Case {
        const char* key;
        const char* shown;
    };
    // Sixteen characters make four full groups with no blank at the end. Twenty-six make six
    // groups and a rest of two. A key shorter than one group is left as it is, and an empty key
    // stays empty.
    const Case cases[] = {
        {"JBFHX9CSUMMI2IFV", "JBSW Y3DP EHPK 3PXP"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCD EFGH IJKL MNOP QRST UVWX YZ"},
        {"ABC", "ABC"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(TwoFactorSetupSheet::grouped(QString::fromUtf8(c.key)), QString::fromUtf8(c.shown));
    }
}

namespace {

// Adds only the lookup of the set-up sheet; signing in, the stored prompt, the toasts and the
// record of store calls come from the shared prompt fixture.
class SetupSheetTest : public CodePromptTest {
protected:
    TwoFactorSetupSheet* setupSheet() const { return sheet<TwoFactorSetupSheet>(); }
};

}  // namespace

TEST_F(SetupSheetTest, PressingTheKeyCopiesItWithoutTheBlanks) {
    const QString key = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // A record that already has its key makes the sheet resume a set-up instead of starting one.
    const TwoFactorSetup resume(QJsonObject{{"secret", key}, {"otpauth_url", "otpauth://totp/x?secret=" + key}});
    auto outcome = watch(showTwoFactorSetupSheet(page, resume));
    ASSERT_TRUE(waitUntil([&] { return setupSheet() && setupSheet()->isVisible(); }, promptPatience));
    EXPECT_EQ(setupSheet()->keyBox()->faceText(), QStringLiteral("ABCD EFGH IJKL MNOP QRST UVWX YZ"));
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/account/2fa/setup")), 0);   // a resumed set-up asks for no new key
    click(setupSheet()->keyBox());
    // The face shows the key in groups, but the clipboard gets it in one piece, as an app
    // expecting the bare key needs it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), key);
    EXPECT_EQ(toast(), QStringLiteral("Key copied"));
    EXPECT_EQ(&toastCard()->icon(), &AppIcons::check);
    EXPECT_EQ(toastCard()->accent(), ColorRef(&AppColors::online));   // the toast's own default
    closeSheet();
    ASSERT_TRUE(settled(outcome));
}

TEST_F(SetupSheetTest, IsBusyWhileTurningOn) {
    auto held = std::make_shared<SharedCompletion<void>>();
    // Holds the completion by shared pointer, so it stays alive for as long as the sheet's copy of
    // the function does. Nothing finishes until the test completes it.
    const TwoFactorSetupSheet::Enable enable = [held](QString) -> QCoro::Task<> {
        const QFuture<void> answer = held->future();
        co_await answer;
    };
    const TwoFactorSetup record(QJsonObject{{"secret", "JBFHX9CSUMMI2IFV"}});
    // Builds the sheet directly, because the usual show function takes no enable function and this
    // test needs to hold the answer back.
    const AppSheetRoute::Builder build = [record, enable](QWidget* scope) {
        return new TwoFactorSetupSheet(record, enable, scope);
    };
    auto outcome = watch(showAppSheet(page, build));
    ASSERT_TRUE(waitUntil([&] { return setupSheet() && setupSheet()->isVisible(); }, promptPatience));
    // The spoken name uses the grouped key and says what a press does.
    EXPECT_EQ(accessibleNamed(setupSheet(), QStringLiteral("Authenticator key JBSW Y3DP EHPK 3PXP. Copy")),
              setupSheet()->keyBox());
    EXPECT_EQ(accessibleNamed(setupSheet(), QStringLiteral("6-digit code")), setupSheet()->codeInput()->editor());
    setupSheet()->codeInput()->editor()->setFocus();
    // The sixth digit starts the request here too, without a press of the button.
    QTest::keyClicks(setupSheet()->codeInput()->editor(), QStringLiteral("123456"));
    EXPECT_EQ(setupSheet()->enableButton()->label(), QStringLiteral("Turning on…"));
    EXPECT_FALSE(setupSheet()->enableButton()->isEnabled());
    EXPECT_FALSE(setupSheet()->codeInput()->isEnabled());
    held->complete();
    ASSERT_TRUE(settled(outcome));
}

TEST_F(SetupSheetTest, ARefusedStartIsAnErrorToastAndKeepsNoPrompt) {
    signIn(demoEmail);
    standin().script("POST", "/v1/account/2fa/setup",
                     QJsonArray{QJsonObject{{"status", 503},
                                            {"body", QJsonObject{{"error", QJsonObject{{"code", "unavailable"},
                                                                                        {"message", "Set-up is paused."}}}}}}});
    // Without a record the function asks the service for a key before it opens anything. A refusal
    // at that point ends in a toast and no sheet.
    auto outcome = watch(showTwoFactorSetupSheet(page));
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(toast(), QStringLiteral("Set-up is paused."));
    EXPECT_EQ(&toastCard()->icon(), &AppIcons::exclaim);
    EXPECT_EQ(toastCard()->accent(), ColorRef(&AppColors::error));
    EXPECT_EQ(setupSheet(), nullptr);
    // Nothing was written, so there is no prompt that would need to be removed later.
    EXPECT_TRUE(storeCalls.isEmpty());
}

TEST_F(SetupSheetTest, TurnsTwoFactorOnWithTheKeyKeptAsAPromptWhileOpen) {
    signIn(demoEmail);
    ASSERT_FALSE(state.accounts().twoFactorEnabled());
    auto outcome = watch(showTwoFactorSetupSheet(page));
    ASSERT_TRUE(waitUntil([&] { return setupSheet() && setupSheet()->isVisible(); }, promptPatience));
    // While the sheet is open its key is kept in the store as a prompt. The write may come after
    // the sheet is visible, hence a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return promptKind() == u"totp_setup"; }, promptPatience));
    const QString key = prompt()["totp_secret"].toString();
    EXPECT_TRUE(key.size() == 16 || key.size() == 26) << key.toStdString();
    EXPECT_TRUE(prompt()["totp_url"].toString().startsWith(u"otpauth://totp/"));
    // The key on show, without its blanks, has to be the one that was stored; otherwise a resumed
    // set-up would offer a different key.
    EXPECT_EQ(setupSheet()->keyBox()->faceText().remove(u' '), key);

    QTest::keyClicks(setupSheet()->codeInput()->editor(), QStringLiteral("000000"));
    ASSERT_TRUE(waitUntil([&] { return setupSheet()->errorLine()->text().has_value(); }, promptPatience));
    EXPECT_EQ(setupSheet()->errorLine()->text(), QStringLiteral("That code isn't right. Try again"));
    EXPECT_FALSE(state.accounts().twoFactorEnabled());

    setupSheet()->codeInput()->clear();
    QTest::keyClicks(setupSheet()->codeInput()->editor(), QStringLiteral("12345"));
    // Five digits replace the service's refusal with the sheet's own length message.
    click(setupSheet()->enableButton());
    EXPECT_EQ(setupSheet()->errorLine()->text(), QStringLiteral("Enter the 6-digit code"));
    QTest::keyClicks(setupSheet()->codeInput()->editor(), QStringLiteral("6"));
    ASSERT_TRUE(settled(outcome));
    EXPECT_TRUE(state.accounts().twoFactorEnabled());
    ASSERT_TRUE(waitUntil([&] { return promptKind().isEmpty(); }, promptPatience));
    // Exactly one write and one delete: neither the refused code nor the short one touched the
    // stored prompt.
    EXPECT_EQ(storeCalls, (QStringList{"write", "delete"}));
}

TEST_F(SetupSheetTest, ClosingTheSheetClearsThePrompt) {
    signIn(demoEmail);
    auto outcome = watch(showTwoFactorSetupSheet(page));
    // Waits for the prompt as well as the sheet, so that closing is sure to have something to
    // clear.
    ASSERT_TRUE(waitUntil([&] { return setupSheet() && setupSheet()->isVisible() && !promptKind().isEmpty(); },
                          promptPatience));
    closeSheet();
    ASSERT_TRUE(settled(outcome));
    // The removal may finish after the sheet has settled, so it is awaited and not checked at
    // once.
    ASSERT_TRUE(waitUntil([&] { return promptKind().isEmpty(); }, promptPatience));
    EXPECT_FALSE(state.accounts().twoFactorEnabled());
}
