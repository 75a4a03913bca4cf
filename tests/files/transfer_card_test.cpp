// An ownership offer on both sides against the stand-in: the owner's card on the sharing page
// and calling the offer back; the recipient's banner above the phones, the confirmation before
// taking the phone, and the answers.

#include "sharing_fixture.h"

#include "files/incoming_offers.h"
#include "files/outgoing_transfer_card.h"
#include "files/sharing_banners.h"
#include "models/ownership_transfer.h"
#include "util/account_number.h"
#include "widgets/secondary_button.h"

#include "support/test_clock.h"

#include <cmath>

using namespace test;
using namespace std::chrono_literals;

namespace {

// In these tests cardOther is offered the phone of the signed-in account, while cardDemo is the
// signed-in account itself, so an offer addressed to it brings up a banner.
const QString cardOther = QStringLiteral("other@orvane.example");
const QString cardDemo = QStringLiteral("demo@orvane.example");

// Looks through the whole tree below the widget and takes hidden texts too. The texts come in
// child order, which the list comparison in TransferCardTexts depends on.
QStringList cardTexts(const QWidget* in) {
    QStringList out;
    for (StyledText* text : in->findChildren<StyledText*>()) out << text->text();
    return out;
}

class TransferCard : public SharingTest {
protected:
    OutgoingTransferCard* card() const { return shown<OutgoingTransferCard>(); }
    // Reads of the phone the service has answered.
    int answeredReads() {
        // Counting answers instead of requests lets a test compare the number before and after an
        // action, and so know that a new read has come back.
        return int(standin().answered(QStringLiteral("GET"), "/v1/devices/" + work).size());
    }
    // Looked up anew on every call, so it gives null once the card has left the page instead of a
    // stale pointer.
    SecondaryButton* callBack() const { return card() ? card()->findChild<SecondaryButton*>() : nullptr; }
};

class TransferBannerTest : public SharingTest {
protected:
    // An offer of the other account's phone to the demo account, loaded; gives the banner.
    TransferBanner* offer(const QJsonObject& fields = {}) {
        // The defaults go in first and the caller's fields after them, so a field with the same
        // key replaces the default.
        QJsonObject body{{"id", team}, {"to", cardDemo}};
        for (auto it = fields.begin(); it != fields.end(); ++it) body.insert(it.key(), it.value());
        // The id has to be stored before anything looks for the banner, because banner() matches
        // the object name "transfer-" plus this id.
        offerId = standin().control("offer", body)["transfer_id"].toString();
        run(state.sharing().loadOwnershipOffers());
        TransferBanner* found = nullptr;
        // When no banner turns up, found stays null, which the ASSERT_TRUE in each caller then
        // catches.
        waitUntil([&] { return (found = banner()) != nullptr; });
        return found;
    }
    // Visibility is part of the match, so a banner that is hidden but not yet deleted counts as
    // gone.
    TransferBanner* banner() const {
        for (auto* found : window->findChildren<TransferBanner*>())
            if (found->isVisible() && found->objectName() == "transfer-" + offerId) return found;
        return nullptr;
    }
    // Compares the whole label and gives null when no button carries it.
    static PressScale* button(QWidget* in, const QString& label) {
        for (PressScale* press : in->findChildren<PressScale*>())
            if (press->faceText() == label) return press;
        return nullptr;
    }
    QString offerId;
};

}  // namespace

// Builds the card straight from a transfer, without page or service, and compares its complete
// list of texts in order. A missing, extra or moved line therefore fails the case.
TEST(TransferCardTexts, TellToWhomForHowLongAndWhatGoes) {
    // Expiry is set as an offset from this clock's time, so the wording under test follows from
    // the hours in the table.
    TestClock clock;
    struct Case {
        const char* what;
        // When set, the card names the recipient by this number in groups of four, even though
        // every case also has an email address; 123456789015 reads as 1234 5678 9015.
        std::optional<qint64> number;
        // Part days are not rounded up: 30 hours is 1.25 days and reads "1 day left", 50 hours
        // reads "2 days left", and 5 hours reads "Expires today". Unset means no expiry line.
        std::optional<std::chrono::hours> left;
        // Unset and empty differ: without a carry the card leaves out the line on what goes along,
        // while a carry with nothing switched on gives "Only its data goes with it."
        std::optional<TransferCarry> carry;
        QStringList shown;
    };
    TransferCarry standard;
    standard.restartSchedule = true;
    standard.settings = true;
    // What stays behind is worded apart from what goes along: shares and shareBack come under
    // "Keeping", and 30 days is put as "1 month".
    TransferCarry keeping;
    keeping.shares = true;
    keeping.shareBack = true;
    keeping.shareBackDays = 30;
    const Case cases[] = {
        {"by number", 123456789015, 30h, standard,
         {"Offered to 1234 5678 9015", "1 day left", "Waiting for them to accept. Until they do, nothing has changed.",
          "Going with it: the restart schedule and the display settings."}},
        {"keeping", std::nullopt, 50h, keeping,
         {"Offered to ana@x.example", "2 days left", "Waiting for them to accept. Until they do, nothing has changed.",
          "Keeping your own access for 1 month and the people it is shared with."}},
        {"no carry", std::nullopt, 5h, std::nullopt,
         {"Offered to ana@x.example", "Expires today", "Waiting for them to accept. Until they do, nothing has changed."}},
        {"nothing carried", std::nullopt, std::nullopt, TransferCarry{},
         {"Offered to ana@x.example", "Waiting for them to accept. Until they do, nothing has changed.",
          "Only its data goes with it."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnershipTransfer offer;
        offer.deviceId = QStringLiteral("ph-1");
        offer.toEmail = QStringLiteral("ana@x.example");
        offer.toAccountNumber = c.number;
        if (c.left) offer.expiresAt = clock.now().addMSecs(std::chrono::milliseconds(*c.left).count());
        offer.carry = c.carry;
        OutgoingTransferCard card(offer);
        QStringList texts = cardTexts(&card);
        // The button's label is a StyledText as well, so it is taken out before the comparison.
        // removeAll accepts a missing entry, so this test does not prove that the button exists.
        texts.removeAll("Call the offer back");
        EXPECT_EQ(texts, c.shown);
    }
}

// The offer is made through the state before the page opens, so the card has to come from the
// stored offer and not from a sheet that has just sent it.
TEST_F(TransferCard, TheSharingPageShowsTheOpenOfferAndCallsItBack) {
    run(state.sharing().offerTransfer(work, TransferCarry{.restartSchedule = true, .settings = true}, cardOther, std::nullopt));
    openPage(work);
    ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }));
    EXPECT_TRUE(showsText("Offered to other@orvane.example"));
    EXPECT_TRUE(showsText("Going with it: the restart schedule and the display settings."));
    SecondaryButton* button = callBack();
    ASSERT_TRUE(button);
    // A bare Qt click does not wait for the service, so the next two checks still find the button
    // in its waiting state.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(button->label(), "Calling back…");
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Offer called back"; }));
    // The toast and the removal of the card are awaited separately, so the test does not depend on
    // which comes first.
    EXPECT_TRUE(waitUntil([&] { return card() == nullptr; }));
    EXPECT_EQ(requestsTo("DELETE", "/v1/devices/" + work + "/transfer"), 1);
}

// Runs three refusals through one fixture. Not found and forbidden both mean the offer is over, so
// the card goes; a conflict leaves the offer open, so the card stays and can be used again.
TEST_F(TransferCard, CallingBackAnAnsweredOfferSaysItIsNoLongerOpen) {
    struct Case {
        int status;
        const char* code;
        const char* toast;
        // True when the offer outlives the refusal. The toast then carries the service's own
        // words, "Not now.", instead of the fixed text.
        bool stays;
    };
    const Case cases[] = {
        {404, "not_found", "This offer is no longer open", false},
        {403, "forbidden", "This offer is no longer open", false},
        {409, "conflict", "Not now.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The first two cases expect the same toast. One left over from the case before would end
        // the wait below at once.
        Toast::dismiss();
        // The cases that close the offer leave none behind, so the next one makes its own.
        if (!state.sharing().outgoingOffer(work))
            run(state.sharing().offerTransfer(work, TransferCarry{}, cardOther, std::nullopt));
        if (!card()) openPage(work);
        ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }));
        // Answered or lapsed at the service meanwhile, unless the refusal is of another kind.
        if (!c.stays) standin().control("phone_state", QJsonObject{{"id", work}, {"offered_to", ""}});
        if (c.status != 404) standin().script("DELETE", "/v1/devices/" + work + "/transfer", QJsonArray{refusal(c.status, c.code, "Not now.")});
        // Counted before the click, so that an earlier read cannot pass for the one that follows
        // the refusal.
        const int reads = answeredReads();
        click(callBack());
        ASSERT_TRUE(waitUntil([&] { return toastText() == c.toast; })) << toastText().toStdString();
        if (c.stays) {
            // The null check has to come first, since the card is looked up again on each try and
            // may be missing for a moment.
            EXPECT_TRUE(waitUntil([&] { return card() != nullptr && !card()->busy() && callBack()->isEnabled(); }));
            continue;
        }
        EXPECT_TRUE(waitUntil([&] { return card() == nullptr; }));
        // The phone is read again after the refusal; the next offer must not race that older read.
        ASSERT_TRUE(waitUntil([&] { return answeredReads() > reads; }));
        // An answered read only shows that the service has replied. Handling the pending events
        // lets the app take that reply in before the next case makes an offer.
        test::drainEvents();
    }
}

TEST_F(TransferBannerTest, TheBannerTellsWhoGivesWhatAndWhoKeepsAccess) {
    const QJsonObject carry{{"proxy", false}, {"shares", true}, {"share_back", true}, {"restart_schedule", false},
                            {"settings", false}, {"share_back_expires_in_days", 30}};
    // The message holds a line break and markup on purpose: both have to show exactly as typed,
    // inside quotation marks.
    TransferBanner* shown = offer({{"message", "Line one\n<b>not bold</b>"}, {"carry", carry}});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->accessibleName(), "Other is giving you Someone else's");
    const QStringList texts = cardTexts(shown);
    EXPECT_TRUE(texts.contains("Other is giving you Someone else's"));
    // filter() matches part of a text, so whatever follows the last separator is left open.
    ASSERT_FALSE(texts.filter("other@orvane.example · pro · 15 · US · ").isEmpty()) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("“Line one\n<b>not bold</b>”")));
    const QString access =
        "A hand-over, but not a clean one: Other keeps access for 1 month, and so do the people it is shared with.";
    // Asserted, not just expected: the loop below checks the colour only on a match and would pass
    // without one.
    ASSERT_TRUE(texts.contains(access));
    for (StyledText* line : shown->findChildren<StyledText*>())
        if (line->text() == access) EXPECT_EQ(line->textStyle().color, AppColors::warning());
}

// The label keeps the full message as its text and only its height is limited, so it can be found
// by all the words, even those that do not show.
TEST_F(TransferBannerTest, ALongMessageIsHeldToThreeLines) {
    const QString words = "First line of a long note\nSecond\nThird\nFourth\nFifth, which no one sees";
    TransferBanner* shown = offer({{"message", words}});
    ASSERT_TRUE(shown);
    StyledText* message = nullptr;
    for (StyledText* line : shown->findChildren<StyledText*>())
        if (line->text() == QStringLiteral("“") + words + QStringLiteral("”")) message = line;
    ASSERT_TRUE(message);
    const int width = message->width();
    ASSERT_GT(width, 0);
    // Makes sure that the message really needs more than three lines at this width; otherwise the
    // height check would say nothing about the limit.
    ASSERT_GT(message->lines(width).size(), 3);
    const qreal line = message->textStyle().lineHeight();
    // Rounded up so that the third line is not clipped: a line height of 18.5 would give 55.5, so
    // 56 pixels.
    EXPECT_EQ(message->heightForWidth(width), int(std::ceil(3 * line)));
    EXPECT_GE(message->height(), int(std::ceil(3 * line)));
}

// One press has to lock both buttons, so that a second, contrary answer cannot go out while the
// first is under way.
TEST_F(TransferBannerTest, BothButtonsWaitForTheAnswer) {
    TransferBanner* shown = offer();
    ASSERT_TRUE(shown);
    PressScale* decline = button(shown, "Decline");
    PressScale* accept = button(shown, "Accept");
    ASSERT_TRUE(decline && accept);
    QTest::mouseClick(decline, Qt::LeftButton, {}, decline->rect().center());
    // Checked before the answer can come back: the call starts before control returns.
    EXPECT_TRUE(shown->busy());
    EXPECT_FALSE(decline->isEnabled());
    EXPECT_FALSE(accept->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return banner() == nullptr; }));
    EXPECT_EQ(requestsTo("POST", "/v1/transfers/" + offerId + "/decline"), 1);
}

TEST_F(TransferBannerTest, AcceptingAsksFirstThenSaysThePhoneIsYours) {
    TransferBanner* shown = offer();
    ASSERT_TRUE(shown);
    click(button(shown, "Accept"));
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    EXPECT_TRUE(showsText("Take Someone else's?"));
    EXPECT_EQ(question()->confirmButton()->label(), "Take the phone");
    // Still zero while the question is open: pressing Accept only asks, and the request waits for
    // the confirmation.
    EXPECT_EQ(requestsTo("POST", "/v1/transfers/" + offerId + "/accept"), 0);
    confirm();
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Someone else's is yours"; })) << toastText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return banner() == nullptr; }));
    EXPECT_EQ(requestsTo("POST", "/v1/transfers/" + offerId + "/accept"), 1);
    // Checked first because the next line uses the phone without a null test. An empty sharedFrom
    // shows that it is now held as the account's own.
    ASSERT_TRUE(state.phones().deviceOrNull(team));
    EXPECT_FALSE(state.phones().device(team).sharedFrom);
}

// A note returned by the service takes the place of the usual "Someone else's is yours".
TEST_F(TransferBannerTest, TheServicesNoteIsWhatTheToastSays) {
    TransferBanner* shown = offer({{"note", "It is yours, with its files"}});
    ASSERT_TRUE(shown);
    click(button(shown, "Accept"));
    confirm();
    ASSERT_TRUE(waitUntil([&] { return toastText() == "It is yours, with its files"; })) << toastText().toStdString();
}

TEST_F(TransferBannerTest, NotConfirmingSendsNothing) {
    TransferBanner* shown = offer();
    ASSERT_TRUE(shown);
    click(button(shown, "Accept"));
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    click(question()->cancelLine());
    ASSERT_TRUE(waitUntil([&] { return question() == nullptr; }));
    EXPECT_EQ(requestsTo("POST", "/v1/transfers/" + offerId + "/accept"), 0);
    // The same object as before, not a rebuilt one, so the pointer may still be used for the last
    // check.
    EXPECT_EQ(banner(), shown);
    EXPECT_TRUE(button(shown, "Accept")->isEnabled());
}

TEST_F(TransferBannerTest, TheConfirmationWarnsWhenTheSenderKeepsAccess) {
    const QJsonObject carry{{"share_back", true}, {"share_back_expires_in_days", 7}, {"settings", true}};
    TransferBanner* shown = offer({{"carry", carry}});
    ASSERT_TRUE(shown);
    click(button(shown, "Accept"));
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    const QStringList texts = cardTexts(question());
    // Searches for part of a text, so the sentence about losing all access may not appear inside a
    // longer line either.
    EXPECT_TRUE(texts.filter("They lose all access.").isEmpty());
    // Seven days reads as "1 week", and the settings are named because they are the only other
    // thing switched on in this carry.
    EXPECT_TRUE(texts.contains("other@orvane.example keeps access to this phone for 1 week. Also coming with it: its display settings."));
    EXPECT_EQ(question()->noteColor(), AppColors::warning());
}

TEST_F(TransferBannerTest, DecliningSaysNothingAndRefusalsToast) {
    TransferBanner* shown = offer();
    ASSERT_TRUE(shown);
    standin().script("POST", "/v1/transfers/" + offerId + "/decline", QJsonArray{refusal(409, "conflict", "Not now.")});
    click(button(shown, "Decline"));
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Not now."; }));
    ASSERT_TRUE(waitUntil([&] { return !shown->busy(); }));
    EXPECT_TRUE(button(shown, "Decline")->isEnabled());
    // Clears the refusal's toast, so that the empty text checked at the end speaks for the second
    // decline alone.
    Toast::dismiss();
    click(button(shown, "Decline"));
    ASSERT_TRUE(waitUntil([&] { return banner() == nullptr; }));
    // Gives a late toast the chance to appear before the test claims there is none.
    drainEvents();
    EXPECT_EQ(toastText(), "");
    EXPECT_EQ(requestsTo("POST", "/v1/transfers/" + offerId + "/decline"), 2);
}
