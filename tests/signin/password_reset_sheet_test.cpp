#include "code_prompt_fixture.h"

#include "api/api_config.h"
#include "signin/login_screen.h"
#include "signin/password_reset_sheet.h"
#include "util/shared_completion.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/field_error.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QLineEdit>

using namespace std::chrono_literals;
using namespace test;

namespace {

const QString resetPath = QStringLiteral("/v1/auth/password-reset");

class PasswordResetTest : public CodePromptTest {
protected:
    // Returns while the sheet is still open; the outcome settles only later, when a test closes
    // the sheet. The check is an EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value.
    std::shared_ptr<Outcome<bool>> open(const QString& email) {
        auto outcome = watch(showPasswordResetSheet(page, email));
        EXPECT_TRUE(waitUntil([&] { return resetSheet() && resetSheet()->isVisible(); }, promptPatience));
        return outcome;
    }
    // Looked up afresh on each call and null until a sheet is found, so the helpers below may be
    // used only once open() or a similar wait has succeeded.
    PasswordResetSheet* resetSheet() const { return sheet<PasswordResetSheet>(); }
    // The sheet's title: its first text.
    QString title() const { return resetSheet()->findChildren<StyledText*>().at(0)->text(); }
    // A hidden line counts as no error, whatever message it may still hold.
    QString fieldError() const {
        FieldError* line = resetSheet()->emailField()->errorLine();
        return line->isVisible() ? line->message() : QString();
    }
    // Clears the field first, since key clicks add to the text already there, such as the address
    // the sheet was opened with.
    void typeAddress(const QString& email) {
        resetSheet()->emailField()->setText({});
        QTest::keyClicks(resetSheet()->emailField()->editor(), email);
    }
    bool sending() const { return resetSheet()->sendButton()->label() == u"Sending…" ||
                                  resetSheet()->sendAgainButton()->label() == u"Sending…"; }
    QString againLabel() const { return resetSheet()->sendAgainButton()->label(); }
    // Counts mails the service produced, not requests made, so a refused or failed send adds
    // nothing here.
    int resetMailsTo(const QString& email) const {
        int count = 0;
        for (const QJsonValue& mail : mails())
            if (mail["kind"].toString() == u"password_reset" && mail["to"].toString() == email) ++count;
        return count;
    }
};

}  // namespace

TEST_F(PasswordResetTest, AnAddressWithoutAnAtIsRefusedBeforeAnythingIsSent) {
    auto outcome = open({});
    EXPECT_EQ(title(), QStringLiteral("Reset your password"));
    // The field is still empty here; the second attempt below has text but no "@" and goes through
    // Return instead of the button.
    click(resetSheet()->sendButton());
    EXPECT_EQ(fieldError(), QStringLiteral("Enter the email you signed up with"));
    typeAddress(QStringLiteral("demo.orvane.example"));
    QTest::keyClick(resetSheet()->emailField()->editor(), Qt::Key_Return);
    EXPECT_EQ(fieldError(), QStringLiteral("Enter the email you signed up with"));
    EXPECT_EQ(requestsTo(resetPath), 0);
    // Dismissing the sheet must settle the outcome too, not only pressing "Done".
    closeSheet();
    ASSERT_TRUE(settled(outcome));
}

TEST_F(PasswordResetTest, ASentLinkWaitsAMinuteBeforeItCanBeSentAgain) {
    auto outcome = open(demoEmail);
    click(resetSheet()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return resetSheet()->sentTo().has_value(); }, promptPatience));
    EXPECT_EQ(title(), QStringLiteral("Check your email"));
    EXPECT_EQ(resetMailsTo(demoEmail), 1);
    EXPECT_FALSE(resetSheet()->emailField()->isVisible());
    EXPECT_TRUE(resetSheet()->doneButton()->isVisible());
    EXPECT_EQ(againLabel(), QStringLiteral("Send again in 60s"));
    click(resetSheet()->sendAgainButton());   // nothing during the wait
    EXPECT_EQ(requestsTo(resetPath), 1);
    // 60 - 59 leaves 1 second on the label; one more second ends the wait and the label drops its
    // count.
    clock.advance(59s);
    EXPECT_EQ(againLabel(), QStringLiteral("Send again in 1s"));
    clock.advance(1s);
    EXPECT_EQ(againLabel(), QStringLiteral("Send again"));

    // The service keeps its own minute per address, and its clock has not moved: the refusal
    // shows above "Done", with no "Try again", and the wait starts over.
    click(resetSheet()->sendAgainButton());
    ASSERT_TRUE(waitUntil([&] { return resetSheet()->sentLine()->isVisible(); }, promptPatience));
    EXPECT_FALSE(resetSheet()->sentLine()->actionButton());
    EXPECT_EQ(againLabel(), QStringLiteral("Send again in 60s"));
    EXPECT_EQ(title(), QStringLiteral("Check your email"));

    click(resetSheet()->doneButton());
    ASSERT_TRUE(settled(outcome));
}

TEST_F(PasswordResetTest, ANetworkFailureLeavesTheFieldCleanAndOffersTryAgain) {
    auto outcome = open(demoEmail);
    // Set after the sheet is open, so this works only because the address of the service is taken
    // when sending.
    ApiConfig::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:1"));   // nothing listens
    click(resetSheet()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return resetSheet()->formLine()->isVisible(); }, promptPatience));
    // The address is not at fault, so the failure belongs on the form's line and not under the
    // field.
    EXPECT_EQ(fieldError(), QString());
    EXPECT_FALSE(resetSheet()->formLine()->message().isEmpty());
    ASSERT_NE(resetSheet()->formLine()->actionButton(), nullptr);
    EXPECT_EQ(resetSheet()->formLine()->actionButton()->label(), QStringLiteral("Try again"));
    EXPECT_EQ(resetSheet()->sendButton()->label(), QStringLiteral("Send link"));
    // The service must be reachable again before "Try again" is clicked, or the retry would fail
    // the same way.
    ApiConfig::setBaseUrlOverride(standin().url().toString());
    click(resetSheet()->formLine()->actionButton());
    ASSERT_TRUE(waitUntil([&] { return resetSheet()->sentTo().has_value(); }, promptPatience));
    EXPECT_EQ(title(), QStringLiteral("Check your email"));
    EXPECT_FALSE(resetSheet()->sentLine()->isVisible());
    closeSheet();
    ASSERT_TRUE(settled(outcome));
}

TEST_F(PasswordResetTest, ANetworkFailureInTheSentStateOffersTryAgainAboveDone) {
    auto outcome = open(demoEmail);
    click(resetSheet()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return resetSheet()->sentTo().has_value(); }, promptPatience));
    // Both clocks pass the minute: the sheet's so that "Send again" is active, the service's so
    // that the retry below is not refused as too early.
    clock.advance(60s);
    standin().advance(60s);
    ApiConfig::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:1"));   // nothing listens
    click(resetSheet()->sendAgainButton());
    ASSERT_TRUE(waitUntil([&] { return resetSheet()->sentLine()->isVisible(); }, promptPatience));
    EXPECT_EQ(title(), QStringLiteral("Check your email"));
    FieldError* line = resetSheet()->sentLine();
    EXPECT_FALSE(line->message().isEmpty());
    ASSERT_NE(line->actionButton(), nullptr);
    EXPECT_EQ(line->actionButton()->label(), QStringLiteral("Try again"));
    const QWidget* done = resetSheet()->doneButton();
    // Both points are in the sheet's coordinates. The + 1 lets the edges touch: a line ending at
    // 200 passes with "Done" starting at 200, and fails with it starting at 199.
    EXPECT_LT(line->mapTo(resetSheet(), QPoint(0, line->height())).y(), done->mapTo(resetSheet(), QPoint(0, 0)).y() + 1);
    EXPECT_EQ(againLabel(), QStringLiteral("Send again"));   // nothing reached the service: no wait

    ApiConfig::setBaseUrlOverride(standin().url().toString());
    click(line->actionButton());
    // The line goes as the send starts; the wait begins once the link is sent.
    ASSERT_TRUE(waitUntil([&] { return againLabel() == QStringLiteral("Send again in 60s"); }, promptPatience));
    EXPECT_FALSE(resetSheet()->sentLine()->isVisible());
    // One mail from the first send and one from the retry; the failed attempt between them left
    // none.
    EXPECT_EQ(resetMailsTo(demoEmail), 2);
    click(resetSheet()->doneButton());
    ASSERT_TRUE(settled(outcome));
}

TEST_F(PasswordResetTest, IsBusyWhileTheLinkIsAskedFor) {
    // The request stays unanswered until complete() is called, so the busy state can be checked
    // without racing a real reply.
    auto held = std::make_shared<SharedCompletion<void>>();
    int requests = 0;
    const PasswordResetSheet::Request request = [held, &requests](QString) -> QCoro::Task<> {
        // Counted before the wait, so a second call would show up while the first is still held.
        ++requests;
        // Kept as a local because a lambda's captures live in the closure, not in the coroutine's
        // frame; nothing captured is used after resuming.
        const QFuture<void> answer = held->future();
        co_await answer;
    };
    const AppSheetRoute::Builder build = [request](QWidget* scope) {
        return new PasswordResetSheet(demoEmail, request, scope);
    };
    auto outcome = watch(showAppSheet(page, build));
    ASSERT_TRUE(waitUntil([&] { return resetSheet() && resetSheet()->isVisible(); }, promptPatience));
    EXPECT_EQ(resetSheet()->sendButton()->label(), QStringLiteral("Send link"));
    click(resetSheet()->sendButton());
    EXPECT_EQ(resetSheet()->sendButton()->label(), QStringLiteral("Sending…"));
    EXPECT_FALSE(resetSheet()->sendButton()->isEnabled());
    // Return is a way to send that a disabled button does not block by itself, so the sheet has to
    // ignore it while a request is running.
    QTest::keyClick(resetSheet()->emailField()->editor(), Qt::Key_Return);
    EXPECT_EQ(requests, 1);
    held->complete();
    ASSERT_TRUE(waitUntil([&] { return resetSheet()->sentTo().has_value(); }, promptPatience));
    EXPECT_EQ(againLabel(), QStringLiteral("Send again in 60s"));
    click(resetSheet()->doneButton());
    ASSERT_TRUE(settled(outcome));
}

TEST_F(PasswordResetTest, ADifferentAddressStopsTheWaitAndStartsItsOwn) {
    auto outcome = open(demoEmail);
    click(resetSheet()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return resetSheet()->sentTo().has_value(); }, promptPatience));
    clock.advance(20s);
    // 60 - 20 = 40 seconds are left when the address is changed.
    EXPECT_EQ(againLabel(), QStringLiteral("Send again in 40s"));

    click(resetSheet()->differentEmailButton());
    EXPECT_EQ(title(), QStringLiteral("Reset your password"));
    EXPECT_EQ(resetSheet()->emailField()->text(), demoEmail);   // the field keeps its text
    EXPECT_EQ(againLabel(), QStringLiteral("Send again"));   // the wait stopped

    // The same address again within the service's minute: refused in the field, and the
    // form starts no wait of its own.
    click(resetSheet()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return !fieldError().isEmpty(); }, promptPatience));
    EXPECT_EQ(title(), QStringLiteral("Reset your password"));
    EXPECT_FALSE(resetSheet()->formLine()->isVisible());

    // Typing leaves the refusal in place; the next send clears it.
    const QString refused = fieldError();
    typeAddress(QStringLiteral("other@orvane.example"));
    EXPECT_EQ(fieldError(), refused);
    click(resetSheet()->sendButton());
    // Compared with the new address rather than tested for any value, so one left from the first
    // send could not end the wait.
    ASSERT_TRUE(waitUntil([&] { return resetSheet()->sentTo() == u"other@orvane.example"; }, promptPatience));
    EXPECT_FALSE(resetSheet()->sentLine()->isVisible());
    // A full minute, not the 40 seconds left from the first address. The service accepts this send
    // although its clock stood still, because it counts per address.
    EXPECT_EQ(againLabel(), QStringLiteral("Send again in 60s"));
    clock.advance(30s);
    EXPECT_EQ(againLabel(), QStringLiteral("Send again in 30s"));
    EXPECT_EQ(resetMailsTo(QStringLiteral("other@orvane.example")), 1);
    closeSheet();
    ASSERT_TRUE(settled(outcome));
}

TEST_F(PasswordResetTest, AnUnknownAddressIsAnsweredLikeAKnownOneButGetsNoMail) {
    auto outcome = open(QStringLiteral("nobody@orvane.example"));
    click(resetSheet()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return resetSheet()->sentTo().has_value(); }, promptPatience));
    // The sheet reaches the same sent state as for a known address, so only the mail list can show
    // the difference.
    EXPECT_TRUE(mails().isEmpty());
    closeSheet();
    ASSERT_TRUE(settled(outcome));
}

TEST_F(PasswordResetTest, ForgotOnTheSignInFormOpensItWithTheTypedAddress) {
    auto* login = new LoginScreen(false);
    navigator->push(login);
    ASSERT_TRUE(waitUntil([&] { return login->isVisible(); }, promptPatience));
    // Relies on the email field being the first text field found in the login screen.
    AppTextField* email = login->findChildren<AppTextField*>().at(0);
    // Typed with two spaces before and one after; the sheet must open with the bare address.
    QTest::keyClicks(email->editor(), QStringLiteral("  demo@orvane.example "));
    AppTextButton* forgot = nullptr;
    // Picked by its label, so a change to that text must be made here as well.
    for (AppTextButton* button : login->findChildren<AppTextButton*>())
        if (button->label() == u"Forgot?") forgot = button;
    click(forgot);
    ASSERT_TRUE(waitUntil([&] { return resetSheet() && resetSheet()->isVisible(); }, promptPatience));
    EXPECT_EQ(resetSheet()->emailField()->text(), demoEmail);
    EXPECT_EQ(title(), QStringLiteral("Reset your password"));
    // The login screen opened this sheet, so the test holds no outcome to wait for.
    closeSheet();
}
