// The share invite sheet against the stand-in: the recipient rules, what a request carries, the
// invite-sent view, and the batch with its failures and rate-limit waits.

#include "sharing_fixture.h"

#include "api/api_exception.h"
#include "signin/two_factor_code_sheet.h"
#include "state/accounts_area.h"
#include "widgets/secondary_button.h"

#include "support/test_clock.h"

using namespace test;
using namespace std::chrono_literals;

namespace {

const QString other = QStringLiteral("other@orvane.example");

class ShareInviteSheet : public SharingTest {
protected:
    // Opens the sheet for the phones; its result lands in `result` once it closes.
    ShareDevicesSheet* open(const QStringList& ids, const QString& note = {}) {
        // The outer optional stays empty while the sheet is open. Once it closes, the inner one
        // holds the share, or is empty when there is no single share to hand back. Each open gets
        // a new object, so a coroutine left from an earlier sheet cannot write into this one.
        result = std::make_shared<std::optional<std::optional<DeviceShare>>>();
        // The lambda captures nothing on purpose: it dies when open() returns, while its coroutine
        // is still suspended. Parameters are copied into the coroutine's frame, so the phones, the
        // text and the shared result outlive this call.
        const auto show = [](QWidget* at, QStringList phones, QString text,
                             std::shared_ptr<std::optional<std::optional<DeviceShare>>> out) -> QCoro::Task<> {
            *out = co_await showShareDevicesSheet(at, phones, text);
        };
        // A sheet closed just before may linger until it is deleted: wait for the new one.
        const QList<ShareDevicesSheet*> earlier = window->findChildren<ShareDevicesSheet*>();
        detach(show(pane(), ids, note, result), QStringLiteral("test"));
        ShareDevicesSheet* fresh = nullptr;
        // If no new sheet turns up, `fresh` stays null and is returned as such, which is why
        // callers assert the pointer before using it.
        waitUntil([&] {
            for (ShareDevicesSheet* candidate : window->findChildren<ShareDevicesSheet*>())
                if (candidate->isVisible() && !earlier.contains(candidate)) fresh = candidate;
            return fresh != nullptr;
        });
        return fresh;
    }
    // type() selects the old text before typing, so a second send on the same form replaces the
    // recipient instead of adding to it.
    void send(ShareDevicesSheet* sheet, const QString& recipient) {
        type(sheet->field(), recipient);
        click(sheet->sendButton());
    }
    // No error reads as an empty string, so comparing with an expected message also fails when the
    // form shows nothing.
    QString fieldError(ShareDevicesSheet* sheet) const { return sheet->error().value_or(QString()); }
    static QJsonObject limited() {
        return {{"status", 429}, {"body", QJsonObject{{"error", QJsonObject{{"code", "rate_limited"}, {"message", "Slow down."}}}}}};
    }

    std::shared_ptr<std::optional<std::optional<DeviceShare>>> result;
};

}  // namespace

TEST(ShareRecipient, TellsNumbersFromAddressesAndRefusesTheOwnOnes) {
    const QString own = QStringLiteral("demo@orvane.example");
    constexpr qint64 ownNumber = 412700538819;
    const QString checkNumber = QStringLiteral("Check the account number: 12 digits, as shown under Account.");
    const QString neither = QStringLiteral("Enter an email address or an account number.");
    struct Case {
        QString typed;
        std::optional<QString> recipient;
        QString error;
    };
    // The accepted number loses its # and dashes and comes back in groups of four; changing its
    // last digit from 5 to 2 gets it refused. The own number is recognised through its spaces and
    // the own address regardless of case. An accepted address is trimmed but keeps its capitals,
    // and a no-break space inside one counts against it just as a plain space does.
    const Case cases[] = {
        {"#1234-5678-9015", QStringLiteral("1234 5678 9015"), {}},
        {"1234 5678 9012", std::nullopt, checkNumber},   // wrong check digit
        {"012345678903", std::nullopt, checkNumber},     // twelve digits from 0
        {" 4127 0053 8819 ", std::nullopt, QStringLiteral("That's your own account number.")},
        {"DEMO@orvane.example", std::nullopt, QStringLiteral("That's your own address.")},
        {"a@b", std::nullopt, neither},
        {"a b@c.de", std::nullopt, neither},
        {QStringLiteral("a\u00A0b@c.de"), std::nullopt, neither},
        {" Friend@Example.com ", QStringLiteral("Friend@Example.com"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const RecipientCheck check = checkShareRecipient(c.typed, own, ownNumber);
        // Both halves are compared, so an accepted entry must come without an error and a refused
        // one without a recipient.
        EXPECT_EQ(check.recipient, c.recipient);
        EXPECT_EQ(check.error, c.error);
    }
}

TEST_F(ShareInviteSheet, ALocalRefusalSendsNothingAndGoesWithTheNextEdit) {
    ShareDevicesSheet* form = open({work});
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "Share Work phone");
    EXPECT_EQ(form->duration().days, 7);   // "1 week" to start with
    send(form, "1234 5678 9012");
    EXPECT_EQ(fieldError(form), "Check the account number: 12 digits, as shown under Account.");
    EXPECT_TRUE(shareRequests(work).isEmpty());
    // Ten digits are still no valid number, yet the error goes: it is the edit that clears it, not
    // a correct entry.
    type(form->field(), "1234 5678 90");
    EXPECT_FALSE(form->error());
}

TEST_F(ShareInviteSheet, RefusalsOfOnePhoneAreWordedByCode) {
    ShareDevicesSheet* form = open({work});
    ASSERT_TRUE(form);
    send(form, "#1234-5678-9015");   // no account has it
    ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
    EXPECT_EQ(fieldError(form), "No account has that number. Check it with them.");
    EXPECT_EQ(shareRequests(work).last()["body"].toObject()["account_number"].toInteger(), 123456789015);
    EXPECT_TRUE(form->sendButton()->isEnabled());
    // Shares the phone past the sheet, so that the form's next send is the second invitation to
    // the same account. The refusal then names the recipient as entered, by number, although the
    // first share was made by address.
    run(state.sharing().shareDevice(work, other, std::nullopt, std::nullopt));
    send(form, "5830 2177 4612");   // the same account by its number
    ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
    EXPECT_EQ(fieldError(form), "Already shared with 5830 2177 4612.");
}

TEST_F(ShareInviteSheet, TheChosenDurationIsWhatTheRequestCarries) {
    TestClock clock;
    clock.setNow(QDateTime::currentDateTimeUtc());
    struct Case {
        const char* chip;
        QJsonValue days;   // undefined: not sent
        std::optional<qint64> endInSecs;
    };
    // An end in hours travels as a moment in expires_at: 12 hours is 43200 seconds from now. Whole
    // days travel as a number, 90 for 3 months, and no end date as an explicit null.
    // QJsonObject::value() gives undefined for a missing key, so the null and the left-out field
    // are told apart.
    const Case cases[] = {
        {"No end date", QJsonValue(QJsonValue::Null), std::nullopt},
        {"12 hours", QJsonValue(QJsonValue::Undefined), 12 * 3600},
        {"3 months", 90, std::nullopt},
    };
    // A phone of its own for each case keeps its request list at exactly one entry, so first() is
    // the request of this round.
    const QString phones[] = {work, shop, gaming};
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.chip);
        ShareDevicesSheet* form = open({phones[i]});
        ASSERT_TRUE(form);
        tapText(c.chip);
        send(form, other);
        ASSERT_TRUE(waitUntil([&] { return shown<InviteSentView>() != nullptr && shareRequests(phones[i]).size() == 1; }));
        const QJsonObject body = shareRequests(phones[i]).first()["body"].toObject();
        EXPECT_EQ(body.value("email"), other);
        EXPECT_EQ(body.value("expires_in_days"), c.days);
        if (c.endInSecs)
            EXPECT_EQ(QDateTime::fromString(body.value("expires_at").toString(), Qt::ISODateWithMs), clock.now().addSecs(*c.endInSecs));
        else EXPECT_FALSE(body.contains("expires_at"));
        closeModals();
        // The old view has to be gone before the next round, or that round's wait for an
        // InviteSentView could be met by this one.
        ASSERT_TRUE(waitUntil([&] { return shown<InviteSentView>() == nullptr; }));
    }
}

TEST_F(ShareInviteSheet, OnePhoneEndsOnTheInviteSentViewWithItsLink) {
    ShareDevicesSheet* form = open({work});
    ASSERT_TRUE(form);
    send(form, "#5830-2177-4612");
    ASSERT_TRUE(waitUntil([&] { return shown<InviteSentView>() != nullptr; }));
    EXPECT_TRUE(showsText("Invite sent to 5830 2177 4612"));
    // The line has the end date in its middle, which varies with the day of the run, so the fixed
    // start and finish are matched instead.
    bool explained = false;
    for (StyledText* line : shown<InviteSentView>()->findChildren<StyledText*>())
        explained |= line->text().startsWith("Until ") &&
                     line->text().endsWith(". Emails can be slow, so the same link is here if you want to send it yourself.");
    EXPECT_TRUE(explained);
    // Emptied first, so that a link left by something else cannot satisfy the check after the
    // copy.
    QGuiApplication::clipboard()->clear();
    tapText("Copy link");
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Link copied"; }));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("https://www.orvane.example/s/"));
    tapText("Done");
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    // The outer value says the sheet has closed; the inner one must be there too, since a single
    // phone hands its share back.
    ASSERT_TRUE(result->value().has_value());
    EXPECT_EQ(result->value()->accountNumber, 583021774612);
    EXPECT_EQ(state.phones().device(work).shareCount, 1);
}

TEST_F(ShareInviteSheet, ABatchListsWhatFailedAndRetriesOnlyThat) {
    const DeviceShare earlier = run(state.sharing().shareDevice(shop, other, std::nullopt, std::nullopt));
    ShareDevicesSheet* form = open({work, shop, gaming}, "Someone else's phone can't be shared.");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "Share 3 phones");
    EXPECT_TRUE(showsText("Someone else's phone can't be shared."));
    send(form, other);
    ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
    // Shop was shared beforehand and is refused, while the other two go through: hence "Sent for
    // 2". The form then narrows its title and ids to the phone that failed.
    EXPECT_EQ(fieldError(form), "Sent for 2. Not sent:\nShop: Already shared with other@orvane.example.");
    EXPECT_EQ(form->title(), "Share Shop");
    EXPECT_EQ(form->ids(), QStringList{shop});
    // Takes away the reason for the refusal, so the retry can succeed without the form being
    // edited.
    run(state.sharing().revokeShare(shop, earlier.id));
    const int before = int(shareRequests(work).size());
    click(form->sendButton());
    ASSERT_TRUE(waitUntil([&] { return shown<InviteSentView>() != nullptr; }));
    EXPECT_EQ(shareRequests(work).size(), before);
    // Shop's three requests are the share made at the start, the refused one and the retry. Work's
    // count must not move, or its owner would have been invited twice.
    EXPECT_EQ(shareRequests(shop).size(), 3);
}

TEST_F(ShareInviteSheet, TwoPhonesSentCloseTheSheetWithAToast) {
    ShareDevicesSheet* form = open({work, shop});
    ASSERT_TRUE(form);
    send(form, other);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    // The sheet has closed, but with two phones there is no single share to return, so the inner
    // optional is empty.
    EXPECT_FALSE(result->value().has_value());
    EXPECT_EQ(toastText(), "Invited other@orvane.example to 2 phones");
}

TEST_F(ShareInviteSheet, RateLimitsAreWaitedOutFourTimesAPhone) {
    TestClock clock;
    for (const QString& id : {work, shop})
        standin().script("POST", "/v1/devices/" + id + "/shares", QJsonArray{limited(), limited(), limited(), limited(), limited()});
    ShareDevicesSheet* form = open({work, shop});
    ASSERT_TRUE(form);
    send(form, other);
    for (const QString& id : {work, shop}) {
        for (int attempt = 1; attempt <= 5; ++attempt) {
            ASSERT_TRUE(waitUntil([&] { return shareRequests(id).size() == attempt; })) << attempt;
            if (attempt < 5) {
                // The answer is in and the wait has begun (the request's own connect limit may
                // still be running under load).
                ASSERT_TRUE(waitUntil([&] { return clock.firesIn(6s); }));
                // The count stays at 0 while Shop is being tried too, so a phone that was given up
                // does not count as sent.
                EXPECT_EQ(form->sendButton()->label(), "Sending 0 of 2…");
                // Ends one wait. Attempts 1 to 4 are each followed by such a step, 24 seconds a
                // phone; after the fifth refusal the batch moves on without waiting.
                clock.advance(6s);
            }
        }
    }
    ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
    // With nothing sent there is no "Sent for" line, just one line for each phone with the
    // server's own message.
    EXPECT_EQ(fieldError(form), "Work phone: Slow down.\nShop: Slow down.");
}

TEST_F(ShareInviteSheet, ABatchWhoseSheetWentStopsAtItsNextWait) {
    TestClock clock;
    standin().script("POST", "/v1/devices/" + work + "/shares", QJsonArray{limited()});
    ShareDevicesSheet* form = open({work, shop});
    ASSERT_TRUE(form);
    send(form, other);
    ASSERT_TRUE(waitUntil([&] { return shareRequests(work).size() == 1 && clock.firesIn(6s); }));
    const QPointer<ShareDevicesSheet> gone(form);
    closeModals();
    // Closing is not enough: the QPointer turns null when the sheet is really deleted, and the
    // wait must end after that for this test to mean anything.
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    // Lets the wait run out. A batch still going would now repeat the first phone, and its count
    // would rise to 2.
    clock.advance(6s);
    drainEvents();
    EXPECT_EQ(shareRequests(work).size(), 1);
    EXPECT_TRUE(shareRequests(shop).isEmpty());
}

TEST_F(ShareInviteSheet, ABatchGoesOnWhenTheSheetIsDismissedBetweenAnswers) {
    ShareDevicesSheet* form = open({work, shop});
    ASSERT_TRUE(form);
    send(form, other);
    closeModals();   // the first answer is still on its way
    // The second phone's answer is in once the state counts its share.
    ASSERT_TRUE(waitUntil([&] { return state.phones().device(shop).shareCount == 1; }));
    EXPECT_EQ(shareRequests(shop).size(), 1);
    // Gives a late toast its chance to appear before its absence is checked.
    drainEvents();
    EXPECT_EQ(toastText(), "");   // nothing is said for a dismissed sheet
}

TEST_F(ShareInviteSheet, AnUnconfirmedAddressRefusalIsTriedOnceMoreWhenTheAddressIsConfirmed) {
    // The demo account's address is confirmed, so the guard has nothing to ask and repeats the
    // invitation once.
    const QJsonObject unverified{
        {"status", 403},
        {"body", QJsonObject{{"error", QJsonObject{{"code", "email_not_verified"}, {"message", "Confirm your email address first."}}}}}};
    standin().script("POST", "/v1/devices/" + work + "/shares", QJsonArray{unverified});
    ShareDevicesSheet* form = open({work});
    ASSERT_TRUE(form);
    send(form, other);
    ASSERT_TRUE(waitUntil([&] { return shown<InviteSentView>() != nullptr; }));
    EXPECT_EQ(shareRequests(work).size(), 2);
    EXPECT_FALSE(form->error());
}

namespace {

// Signed in as the seeded account whose address is not confirmed yet.
class UnconfirmedInviteSheet : public ShareInviteSheet {
protected:
    void SetUp() override {
        PhonesTest::SetUp();
        ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("unverified@orvane.example"), QStringLiteral("demo-password"))));
        // Whether the address is confirmed is known once the account has loaded, so the check
        // below would prove nothing before this wait.
        ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded() && state.accounts().accountLoaded(); }));
        ASSERT_FALSE(state.accounts().emailVerified());
        // Named with its class because ShareInviteSheet::open(), which takes phones, hides the
        // inherited one.
        PhonesTest::open();
    }
    // Skips hidden sheets, so that one that is closed but not yet deleted does not count as open.
    TwoFactorCodeSheet* codeSheet() const {
        for (TwoFactorCodeSheet* sheet : window->findChildren<TwoFactorCodeSheet*>())
            if (sheet->isVisible()) return sheet;
        return nullptr;
    }
};

}  // namespace

TEST_F(UnconfirmedInviteSheet, TheRefusalAsksForTheCodeAndClosingThatKeepsTheFormReady) {
    const QJsonObject unverified{
        {"status", 403},
        {"body", QJsonObject{{"error", QJsonObject{{"code", "email_not_verified"}, {"message", "Confirm your email address first."}}}}}};
    standin().script("POST", "/v1/devices/" + work + "/shares", QJsonArray{unverified});
    ShareDevicesSheet* form = open({work});
    ASSERT_TRUE(form);
    send(form, other);
    ASSERT_TRUE(waitUntil([&] { return codeSheet() != nullptr; }));
    key(Qt::Key_Escape);
    // Escape must close the code sheet alone. The button's return is waited for as well, since the
    // form takes up again after the code sheet has gone.
    ASSERT_TRUE(waitUntil([&] { return codeSheet() == nullptr && form->sendButton()->isEnabled(); }));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->sendButton()->label(), "Send invite");
    EXPECT_FALSE(form->error());
    EXPECT_EQ(shareRequests(work).size(), 1);   // not tried again without a confirmed address
    EXPECT_FALSE(result->has_value());           // the sheet is still open
}
