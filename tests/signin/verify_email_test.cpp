#include "code_prompt_fixture.h"

#include "signin/code_error.h"
#include "signin/two_factor_code_sheet.h"
#include "signin/verify_email.h"
#include "signin/verify_email_banner.h"
#include "support/log_capture.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/app_text_button.h"
#include "widgets/code_input.h"
#include "widgets/styled_text.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace test;

namespace {

class VerifyEmailTest : public CodePromptTest {
protected:
    TwoFactorCodeSheet* codeSheet() const { return sheet<TwoFactorCodeSheet>(); }
    bool codeSheetShown() const { return codeSheet() && codeSheet()->isVisible(); }
    // Types the digits without pressing a button: the sixth one is enough for the sheet to send
    // the code. The assertion returns from this helper only, so a test whose sheet never shows
    // carries on to its next line.
    void enterCode(const QString& code) {
        ASSERT_TRUE(waitUntil([&] { return codeSheetShown(); }, promptPatience));
        QTest::keyClicks(codeSheet()->codeInput()->editor(), code);
    }
    int confirmationMails() const {
        int count = 0;
        for (const QJsonValue& mail : mails())
            if (mail["kind"].toString() == u"verify_email" && mail["to"].toString() == unverifiedEmail) ++count;
        return count;
    }
    // The message of the open code sheet: its second text.
    QString sheetMessage() const {
        // Depends on the order of the sheet's children: a text added before the message would
        // shift the index. With fewer than two texts the result is an empty string, which fails
        // the comparison instead of crashing.
        const QList<StyledText*> texts = codeSheet()->findChildren<StyledText*>();
        return texts.size() > 1 ? texts.at(1)->text() : QString();
    }
    // Signed in with the unconfirmed address, a banner at the top of the page.
    VerifyEmailBanner* showBanner() {
        signIn(unverifiedEmail);
        auto* banner = new VerifyEmailBanner(QStringLiteral("buy a phone"));
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(banner);
        // The stretch takes the spare height, so the banner keeps its own. The events are drained
        // afterwards because the tests read sizes that exist only once the layout has run.
        layout->addStretch();
        drainEvents();
        return banner;
    }
};

// What requireVerifiedEmail's action is asked to do: refused while the address is unconfirmed
// when `needsConfirmation`, or refused with `otherRefusal`; counts its runs.
struct Purchase {
    // Keeps a reference to the state, so the purchase sees a confirmation made after it was built.
    explicit Purchase(AppState& on, bool confirmationNeeded = true) : state(on), needsConfirmation(confirmationNeeded) {}

    AppState& state;
    bool needsConfirmation;
    std::optional<ApiException> otherRefusal;
    int runs = 0;

    // The closure holds a pointer to this object, so the purchase must outlive each run of the
    // action. The tests keep it as a local until the flow has settled.
    std::function<QCoro::Task<QString>()> action() {
        return [this]() -> QCoro::Task<QString> {
            // Counted before either refusal, so refused runs show up in the total as well.
            ++runs;
            // Checked ahead of the address, so this refusal wins even while the address is
            // unconfirmed.
            if (otherRefusal) throw *otherRefusal;
            if (needsConfirmation && !state.accounts().emailVerified()) {
                throw ApiException(QStringLiteral("email_not_verified"), QStringLiteral("Confirm your email first."),
                                   false, 403);
            }
            co_return QStringLiteral("order_1");
        };
    }
};

}  // namespace

TEST_F(VerifyEmailTest, AConfirmedAddressNeedsNoCodeAndNoPrompt) {
    signIn(demoEmail);
    EXPECT_TRUE(run(showVerifyEmailSheet(page, QStringLiteral("buy a phone"))));
    EXPECT_TRUE(mails().isEmpty());
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/account/verify-email/resend")), 0);
    EXPECT_TRUE(storeCalls.isEmpty());
    EXPECT_EQ(codeSheet(), nullptr);
}

TEST_F(VerifyEmailTest, MailsACodeAndConfirmsTheAddressWithIt) {
    signIn(unverifiedEmail);
    ASSERT_FALSE(state.accounts().emailVerified());
    auto outcome = watch(showVerifyEmailSheet(page, QStringLiteral("buy a phone")));
    ASSERT_TRUE(waitUntil([&] { return codeSheetShown(); }, promptPatience));
    // The mail is already out when the sheet appears: the code is requested first and the sheet
    // opened after.
    EXPECT_EQ(confirmationMails(), 1);
    EXPECT_EQ(sheetMessage(),
              QStringLiteral("We sent a 6-digit code to unverified@orvane.example. Confirming it lets you buy a phone."));
    ASSERT_TRUE(waitUntil([&] { return promptKind() == u"verify_email"; }, promptPatience));

    // The service still holds the code it just sent: the resend waits, with no error.
    click(codeSheet()->resendLink());
    ASSERT_TRUE(waitUntil([&] { return codeSheet()->resendLink()->label() == u"Resend in 60s"; }, promptPatience));
    EXPECT_EQ(codeSheet()->errorLine()->text(), std::nullopt);
    // Still one mail, so the click on the link started the countdown without sending a second
    // code.
    EXPECT_EQ(confirmationMails(), 1);

    enterCode(QStringLiteral("000000"));
    ASSERT_TRUE(waitUntil([&] { return codeSheet()->errorLine()->text().has_value(); }, promptPatience));
    EXPECT_EQ(codeSheet()->errorLine()->text(), QStringLiteral("That code isn't right. Try again"));
    // Makes the next six keys the whole code, whatever the refused one left in the field.
    codeSheet()->codeInput()->clear();
    enterCode(QStringLiteral("123456"));
    ASSERT_TRUE(settled(outcome));
    EXPECT_TRUE(outcome->value);
    EXPECT_TRUE(state.accounts().emailVerified());
    // The stored prompt has to go once the address is confirmed, or there would still be a
    // confirmation to resume.
    ASSERT_TRUE(waitUntil([&] { return promptKind().isEmpty(); }, promptPatience));
}

TEST_F(VerifyEmailTest, AResumedConfirmationSendsNoCode) {
    signIn(unverifiedEmail);
    // The empty purpose drops the "Confirming it lets you" sentence, and the last argument marks a
    // resumed flow, which asks the service for no new code.
    auto outcome = watch(showVerifyEmailSheet(page, {}, true));
    ASSERT_TRUE(waitUntil([&] { return codeSheetShown(); }, promptPatience));
    EXPECT_EQ(sheetMessage(), QStringLiteral("We sent a 6-digit code to unverified@orvane.example."));
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/account/verify-email/resend")), 0);
    closeSheet();
    ASSERT_TRUE(settled(outcome));
    EXPECT_FALSE(outcome->value);
    EXPECT_FALSE(state.accounts().emailVerified());
}

TEST_F(VerifyEmailTest, ARefusedFirstMailIsAnErrorToastWithoutASheet) {
    signIn(unverifiedEmail);
    standin().script("POST", "/v1/account/verify-email/resend",
                     QJsonArray{QJsonObject{{"status", 503},
                                            {"body", QJsonObject{{"error", QJsonObject{{"code", "mail_down"},
                                                                                        {"message", "Mail is down."}}}}}}});
    EXPECT_FALSE(run(showVerifyEmailSheet(page)));
    EXPECT_EQ(toast(), QStringLiteral("Mail is down."));
    // Compares addresses: the toast must refer to the shared icon itself, not to a copy that looks
    // the same.
    EXPECT_EQ(&toastCard()->icon(), &AppIcons::exclaim);
    EXPECT_EQ(toastCard()->accent(), ColorRef(&AppColors::error));
    EXPECT_EQ(codeSheet(), nullptr);
    EXPECT_TRUE(storeCalls.isEmpty());
}

TEST_F(VerifyEmailTest, AnAddressConfirmedElsewhereNeedsNoCode) {
    signIn(unverifiedEmail);
    // Confirmed on another device meanwhile: the service says so when asked for a code.
    run(api.verifyEmail(unverifiedEmail, QStringLiteral("123456")));
    // The direct call changed the service only. The local state must still be out of date here, or
    // the test would take the same path as an address confirmed from the start.
    ASSERT_FALSE(state.accounts().emailVerified());
    EXPECT_TRUE(run(showVerifyEmailSheet(page)));
    EXPECT_TRUE(state.accounts().emailVerified());
    EXPECT_EQ(codeSheet(), nullptr);
    EXPECT_TRUE(mails().isEmpty());
    EXPECT_TRUE(storeCalls.isEmpty());
}

TEST_F(VerifyEmailTest, AnActionThatSucceedsRunsOnce) {
    signIn(unverifiedEmail);
    // This action succeeds although the address is unconfirmed, which shows that the action is
    // tried first and confirmation is asked for only after a refusal.
    Purchase purchase{state, false};
    const auto result = run(requireVerifiedEmail<QString>(page, purchase.action(), QStringLiteral("buy a phone")));
    EXPECT_EQ(result, QStringLiteral("order_1"));
    EXPECT_EQ(purchase.runs, 1);
    EXPECT_EQ(codeSheet(), nullptr);
}

TEST_F(VerifyEmailTest, ARefusedActionRunsAgainOnceTheAddressIsConfirmed) {
    signIn(unverifiedEmail);
    Purchase purchase{state};
    auto outcome = watch(requireVerifiedEmail<QString>(page, purchase.action(), QStringLiteral("buy a phone")));
    enterCode(QStringLiteral("123456"));
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, QStringLiteral("order_1"));
    // One refused run, then one after the code was accepted.
    EXPECT_EQ(purchase.runs, 2);
}

TEST_F(VerifyEmailTest, AClosedSheetLeavesTheActionUnrepeated) {
    signIn(unverifiedEmail);
    Purchase purchase{state};
    auto outcome = watch(requireVerifiedEmail<QString>(page, purchase.action()));
    ASSERT_TRUE(waitUntil([&] { return codeSheetShown(); }, promptPatience));
    closeSheet();
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, std::nullopt);
    EXPECT_EQ(purchase.runs, 1);
}

TEST_F(VerifyEmailTest, AnotherRefusalReachesTheCallerWithoutASheet) {
    signIn(unverifiedEmail);
    Purchase purchase{state};
    purchase.otherRefusal = refusal("insufficient_balance", "Top up your wallet.", 402);
    try {
        run(requireVerifiedEmail<QString>(page, purchase.action()));
        // Reached only if no exception came out of `run`; without it a swallowed refusal would
        // pass unnoticed.
        ADD_FAILURE() << "the refusal did not reach the caller";
    } catch (const ApiException& error) {
        EXPECT_TRUE(error.isInsufficientBalance());
    }
    EXPECT_EQ(purchase.runs, 1);
    EXPECT_EQ(codeSheet(), nullptr);
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/account/verify-email/resend")), 0);
}

TEST_F(VerifyEmailTest, AnActionWithoutAResultTellsWhetherItRan) {
    signIn(unverifiedEmail);
    int runs = 0;
    const std::function<QCoro::Task<>()> action = [&]() -> QCoro::Task<> {
        ++runs;
        co_return;
    };
    // An action without a result has nothing to hand back, so the wrapper answers true for having
    // run it.
    EXPECT_EQ(run(requireVerifiedEmail<void>(page, action)), true);
    EXPECT_EQ(runs, 1);
}

TEST_F(VerifyEmailTest, TheBannerStaysUntilTheAddressIsConfirmed) {
    VerifyEmailBanner* banner = showBanner();
    ASSERT_TRUE(banner->wanted());
    EXPECT_GT(banner->height(), 0);
    // Gathers what a screen reader would be told, leaving out the button, whose label is checked
    // separately.
    const QStringList texts = [&] {
        QStringList found;
        for (QWidget* child : banner->findChildren<QWidget*>())
            if (!child->accessibleName().isEmpty() && child != banner->verifyButton()) found << child->accessibleName();
        return found;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Verify your email to buy a phone"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("A code goes to unverified@orvane.example."))) << texts.join(" | ").toStdString();

    click(banner->verifyButton());
    ASSERT_TRUE(waitUntil([&] { return codeSheetShown(); }, promptPatience));
    EXPECT_EQ(banner->verifyButton()->label(), QStringLiteral("Sending…"));
    click(banner->verifyButton());   // nothing while its sheet is open
    // Searches the whole window, since a second flow would show up as a second sheet.
    EXPECT_EQ(window.findChildren<TwoFactorCodeSheet*>().size(), 1);
    enterCode(QStringLiteral("123456"));
    ASSERT_TRUE(waitUntil([&] { return !banner->busy(); }, promptPatience));
    EXPECT_EQ(banner->verifyButton()->label(), QStringLiteral("Verify"));
    EXPECT_FALSE(banner->wanted());
    // The height is given up in a layout pass after the banner stops being wanted, so that pass
    // has to run first.
    drainEvents();
    EXPECT_EQ(banner->height(), 0);
}

TEST_F(VerifyEmailTest, TheBannerLetsGoOfAFailedFlowAndPassesItOn) {
    signIn(unverifiedEmail);
    auto* banner = new VerifyEmailBanner(QStringLiteral("buy a phone"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(banner);
    drainEvents();
    ASSERT_TRUE(banner->wanted());
    // A state that was shut down refuses to start the flow with no word from the service.
    state.dispose();
    // Has to exist before the click, or the failure would be logged with nothing listening.
    LogCapture log;
    click(banner->verifyButton());
    ASSERT_TRUE(waitUntil([&] { return !banner->busy(); }, promptPatience));
    EXPECT_EQ(banner->verifyButton()->label(), QStringLiteral("Verify"));
    EXPECT_EQ(codeSheet(), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("the application state was disposed"))) << log.lines().join('\n').toStdString();
}

// Only the address may lose its end to an ellipsis: the words before it never do.
TEST_F(VerifyEmailTest, TheBannerCutsOnlyTheAddress) {
    VerifyEmailBanner* banner = showBanner();
    QWidget* address = nullptr;
    for (QWidget* child : banner->findChildren<QWidget*>())
        if (child->accessibleName().startsWith(QLatin1String("A code goes to"))) address = child;
    ASSERT_TRUE(address);
    struct Case {
        const char* what;
        int width;
        bool reported;
    };
    // At 110 pixels the address is shortened and the observer hears of no elided line; at 30 the
    // words in front no longer fit, and that is reported.
    const Case cases[] = {{"the address cut on the second line", 110, false}, {"words before it cut", 30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList cut;
        // The observer is shared by all text drawing and holds a reference to this round's list,
        // so it is removed below before the list goes out of scope.
        AppTextStyle::setCutObserver([&cut](const AppTextStyle::CutLine& line) {
            if (line.how == AppTextStyle::CutLine::How::elided) cut << line.text;
        });
        // The height follows from the width, so that only the width forces a cut. Grabbing then
        // paints at once, which is when the observer is called.
        address->resize(c.width, address->heightForWidth(c.width));
        (void)address->grab();
        AppTextStyle::setCutObserver({});
        EXPECT_EQ(!cut.isEmpty(), c.reported) << cut.join(" | ").toStdString();
    }
}
