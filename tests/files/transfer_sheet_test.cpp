// The ownership transfer sheet against the stand-in: the recipient rules, what an offer
// carries, the confirmation, refusals with their way out, and batches.

#include "sharing_fixture.h"

#include "files/outgoing_transfer_card.h"
#include "files/transfer_sheets.h"
#include "widgets/app_switch.h"
#include "widgets/secondary_button.h"
#include "widgets/settings_row.h"
#include "widgets/date_of_birth_picker.h"
#include "widgets/time_of_day_picker.h"

#include "support/test_clock.h"

using namespace test;

namespace {

const QString sheetOther = QStringLiteral("other@orvane.example");

// Opens the sheet as the app does, through its coroutine, and drives it by its fields and buttons.
// Tests then compare what the sheet shows, what was sent to the service and the answer the sheet
// closed with.
class TransferSheetTest : public SharingTest {
protected:
    // Opens the sheet for the phones; its answer lands in `result` once it closes.
    TransferSheet* open(const QStringList& ids, const QString& note = {}) {
        // A new holder for each sheet. The coroutine shares ownership of it, so writing the answer
        // stays valid even if the sheet closes after the test has moved on.
        result = std::make_shared<std::optional<bool>>();
        // Everything is passed by value and nothing is captured: parameters are copied into the
        // coroutine's frame, whereas captures live in the lambda object, which is gone when open()
        // returns, long before the sheet closes.
        const auto show = [](QWidget* at, QStringList phones, QString text,
                             std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = phones.size() == 1 && text.isEmpty() ? co_await showTransferSheet(at, phones.first())
                                                         : co_await showTransferDevicesSheet(at, phones, text);
        };
        // Sheets that already exist are remembered, so one that is still closing is not handed
        // back as the new one.
        const QList<TransferSheet*> earlier = window->findChildren<TransferSheet*>();
        // Left running on its own, since awaiting it here would block until the sheet closed, and
        // the test is what has to close it.
        detach(show(pane(), ids, note, result), QStringLiteral("test"));
        TransferSheet* fresh = nullptr;
        waitUntil([&] {
            for (TransferSheet* candidate : window->findChildren<TransferSheet*>())
                if (candidate->isVisible() && !earlier.contains(candidate)) fresh = candidate;
            return fresh != nullptr;
        });
        return fresh;
    }
    // Types the recipient, sends, and answers the confirmation with its confirm button.
    void send(TransferSheet* sheet, const QString& recipient) {
        // Suits only input that passes the sheet's own checks; a recipient refused locally brings
        // up no question for confirm() to answer.
        type(sheet->recipientField(), recipient);
        click(sheet->sendButton());
        confirm();
    }
    // Found by semantic label; null when the sheet has no such switch.
    AppSwitch* toggle(TransferSheet* sheet, const QString& label) const {
        for (AppSwitch* found : sheet->findChildren<AppSwitch*>())
            if (found->semanticLabel() == label) return found;
        return nullptr;
    }
    // The value shown by the sheet's "For how long" row, or none while the row is hidden.
    std::optional<QString> spanShown(TransferSheet* sheet) const {
        for (SettingsRow* row : sheet->findChildren<SettingsRow*>()) {
            // Matched by its beginning, because the row's face text also contains the value, which
            // changes with the choice.
            if (!row->isVisible() || !row->press() || !row->press()->faceText().startsWith("For how long")) continue;
            // Label and value are both texts of the row, so the first one that is neither hidden
            // nor the label is the value.
            for (StyledText* text : row->findChildren<StyledText*>())
                if (!text->isHidden() && text->text() != "For how long") return text->text();
        }
        return std::nullopt;
    }
    // Opens the list of spans from the row and picks the entry with this label. A failed ASSERT
    // here leaves only this helper; the calling test carries on and is marked as failed.
    void chooseSpan(TransferSheet* sheet, const QString& label) {
        ModalRoute* own = ModalRoute::of(sheet);
        for (SettingsRow* row : sheet->findChildren<SettingsRow*>())
            if (row->isVisible() && row->press() && row->press()->faceText().startsWith("For how long")) click(row->press());
        // Waits for a route other than the sheet's own, with its transition finished and the entry
        // present, so that the tap does not land on something still moving.
        ASSERT_TRUE(waitUntil([&] { return top() && top() != own && !top()->isTransitioning() && text(label); }));
        // A QPointer turns null when the route is deleted. The wait below thus ends both when the
        // list is destroyed and when another route, such as the date picker, takes its place on
        // top.
        const QPointer<ModalRoute> howLong(top());
        tapText(label);
        ASSERT_TRUE(waitUntil([&] { return howLong.isNull() || top() != howLong; }));
    }
    // Counts requests as sent, whatever the answer, so refused offers are in the list as well.
    QList<QJsonObject> offers(const QString& id) { return standin().sent(QStringLiteral("POST"), "/v1/devices/" + id + "/transfer"); }

    // Needs at least one offer to have been sent for the phone, since last() may not be called on
    // an empty list.
    QJsonObject lastCarry(const QString& id) { return offers(id).last()["body"].toObject()["carry"].toObject(); }
    // A button can remain in the tree while hidden, so existing is not enough.
    bool showsButton(TransferSheet* sheet, const QString& label) const {
        for (SecondaryButton* button : sheet->findChildren<SecondaryButton*>())
            if (button->isVisible() && button->label() == label) return true;
        return false;
    }
    // Clicks the first visible match and stops there; without one it records a failure instead of
    // passing silently.
    void tapButton(TransferSheet* sheet, const QString& label) {
        for (SecondaryButton* button : sheet->findChildren<SecondaryButton*>())
            if (button->isVisible() && button->label() == label) return click(button);
        FAIL() << "no button " << label.toStdString();
    }

    // Empty while the sheet is open. Afterwards true means that the offers were made, and false
    // that the sheet was dismissed or left for sharing.
    std::shared_ptr<std::optional<bool>> result;
};

}  // namespace

// These recipients are refused by the sheet itself: no question appears and no request is sent.
TEST_F(TransferSheetTest, ALocalRefusalAsksNothingAndGoesWithTheNextEdit) {
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Transfer Work phone");
    struct Case {
        const char* typed;
        const char* error;
    };
    // Twelve digits alone do not pass: 1234 5678 9012 is refused here, while 1234 5678 9015
    // reaches the service in later tests. Under the Luhn rule the first sums to 47 and the second
    // to 50, a multiple of ten.
    const Case cases[] = {
        {"someone", "Enter the email or account number of their Orvane Cloud account"},
        {"4127 0053 8819", "That's your own account number."},
        {"1234 5678 9012", "Check the account number: 12 digits, as shown under Account."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(sheet->recipientField(), c.typed);
        click(sheet->sendButton());
        EXPECT_EQ(sheet->error(), c.error);
        EXPECT_EQ(question(), nullptr);
    }
    // The new text is no complete address either, yet the error goes: editing only clears it, and
    // the text is judged when it is sent.
    type(sheet->recipientField(), "someone@");
    EXPECT_FALSE(sheet->error());
    EXPECT_TRUE(offers(work).isEmpty());
}

TEST_F(TransferSheetTest, TheDefaultOfferKeepsScheduleAndSettingsAndClosesTheSheet) {
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    // The row for the length of access is hidden as long as keeping access is switched off, as it
    // is by default.
    EXPECT_FALSE(spanShown(sheet));
    type(sheet->recipientField(), sheetOther);
    // The spaces around the message are there to be trimmed; the request below carries "Yours
    // now".
    type(sheet->messageField(), "  Yours now  ");
    click(sheet->sendButton());
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    EXPECT_TRUE(showsText("Hand Work phone to other@orvane.example?"));
    EXPECT_TRUE(showsText(
        "When they accept, the phone leaves your account. You will not be able to open it again.\n\nAuto-renew is switched "
        "off at transfer, so you are never charged for a phone you gave away. The offer expires after 7 days, and you can "
        "call it back until they accept."));
    confirm();
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_TRUE(result->value());
    const QJsonObject body = offers(work).last()["body"].toObject();
    EXPECT_EQ(body["email"], sheetOther);
    EXPECT_EQ(body["message"], "Yours now");
    // Compares the whole object, so an extra key, such as an end date for access that is not kept,
    // would fail as well.
    EXPECT_EQ(body["carry"].toObject(), (QJsonObject{{"proxy", false}, {"shares", false}, {"share_back", false},
                                                     {"restart_schedule", true}, {"settings", true}}));
    ASSERT_TRUE(state.sharing().outgoingOffer(work));
    EXPECT_EQ(toastText(), "");   // one phone: the card on its sharing page says it
}

TEST_F(TransferSheetTest, KeptAccessForAWeekIsAskedAboutAndSentInDays) {
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    click(toggle(sheet, "Keep access to this phone myself"));
    EXPECT_TRUE(sheet->carry().shareBack);
    // Switching access on starts without an end; a limit has to be chosen.
    EXPECT_EQ(spanShown(sheet), "No end date");
    chooseSpan(sheet, "1 week");
    EXPECT_EQ(spanShown(sheet), "1 week");
    EXPECT_EQ(sheet->carry().shareBackDays, 7);
    type(sheet->recipientField(), sheetOther);
    click(sheet->sendButton());
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    // The question's text goes on after this opening, so only its beginning is compared, and one
    // matching line is enough.
    bool told = false;
    for (StyledText* line : question()->findChildren<StyledText*>())
        told |= line->text().startsWith("When they accept, the phone leaves your account. You keep access to it for 1 week.\n\n");
    EXPECT_TRUE(told);
    confirm();
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    const QJsonObject carry = lastCarry(work);
    EXPECT_EQ(carry["share_back"], true);
    // A span is sent as a number of days and a picked date as a point in time. Only one of the two
    // keys may be present.
    EXPECT_EQ(carry["share_back_expires_in_days"], 7);
    EXPECT_FALSE(carry.contains("share_back_until"));
}

TEST_F(TransferSheetTest, KeptAccessUntilADateIsSentAsThatTimeInUtc) {
    // Berlin is one or two hours ahead of UTC, so 9:15 there must be sent as 08:15 or 07:15. In a
    // zone equal to UTC, a missing conversion would go unnoticed.
    ScopedTimeZone zone(ScopedTimeZone::berlin);
    TestClock clock;
    // Set to the real present, so the day picked from it lies ahead by the system's clock as well
    // as by this one.
    clock.setNow(QDateTime::currentDateTimeUtc());
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    click(toggle(sheet, "Keep access to this phone myself"));
    chooseSpan(sheet, "Pick a date and time");
    DateOfBirthPicker* date = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (date = shown<DateOfBirthPicker>()) != nullptr; }));
    // Taken from the local date, as the picker works in local time. Two days ahead keeps 9:15 in
    // the future at whatever hour the test runs.
    const QDate day = clock.now().toLocalTime().date().addDays(2);
    type(date->field(), day.toString("dd/MM/yyyy"));
    key(Qt::Key_Return);
    TimeOfDayPicker* time = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (time = shown<TimeOfDayPicker>()) != nullptr; }));
    type(time->field(), "9:15 AM");
    key(Qt::Key_Return);
    const QDateTime end(day, QTime(9, 15), Qt::LocalTime);
    // The carry is filled only after both pickers have been answered, so this waits for the value
    // and not for a picker to close.
    ASSERT_TRUE(waitUntil([&] { return sheet->carry().shareBackUntil == end; }));
    // The picked date stands instead of a day count, not beside it.
    EXPECT_FALSE(sheet->carry().shareBackDays);
    EXPECT_EQ(spanShown(sheet), "Until " + shareEnd(end));
    send(sheet, sheetOther);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    const QJsonObject carry = lastCarry(work);
    EXPECT_EQ(carry["share_back_until"], end.toUTC().toString(Qt::ISODateWithMs));
    EXPECT_TRUE(carry["share_back_until"].toString().endsWith("Z"));
    EXPECT_FALSE(carry.contains("share_back_expires_in_days"));
}

// Separates what the sheet remembers from what it sends: the 30 days survive switching off, but
// the request has share_back false and neither end key.
TEST_F(TransferSheetTest, ASpanChosenAndThenSwitchedOffIsNotSent) {
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    click(toggle(sheet, "Keep access to this phone myself"));
    chooseSpan(sheet, "1 month");
    click(toggle(sheet, "Keep access to this phone myself"));
    EXPECT_FALSE(spanShown(sheet));
    EXPECT_EQ(sheet->carry().shareBackDays, 30);   // kept for when it is switched on again
    // A second change, made after access was switched off, shows that the request follows the
    // switches as they stand at sending.
    click(toggle(sheet, "Move my proxy with the phone"));
    send(sheet, sheetOther);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    const QJsonObject carry = lastCarry(work);
    EXPECT_EQ(carry["share_back"], false);
    EXPECT_EQ(carry["proxy"], true);
    EXPECT_FALSE(carry.contains("share_back_expires_in_days"));
    EXPECT_FALSE(carry.contains("share_back_until"));
}

// An unknown address is refused by the service, not by the sheet, and comes with a way out:
// sharing the same phone.
TEST_F(TransferSheetTest, AnAddressWithoutAnAccountOffersSharingThePhoneInstead) {
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    send(sheet, "friend@example.com");
    ASSERT_TRUE(waitUntil([&] { return !sheet->busy() && sheet->error(); }));
    EXPECT_EQ(sheet->error(), "No Orvane Cloud account uses that email. You can share the phone with them instead.");
    EXPECT_TRUE(showsButton(sheet, "Share it instead"));
    type(sheet->recipientField(), "friend@example.co");   // an edit takes the way out along
    EXPECT_FALSE(showsButton(sheet, "Share it instead"));
    // Types the first address again, so the refusal and its button have to come back after the
    // edit removed them.
    send(sheet, "friend@example.com");
    ASSERT_TRUE(waitUntil([&] { return showsButton(sheet, "Share it instead"); }));
    tapButton(sheet, "Share it instead");
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    // False although the sheet closed by a button: nothing was offered, and the answer tells only
    // whether a transfer was.
    EXPECT_FALSE(result->value());
    ASSERT_TRUE(waitUntil([&] { return shown<SharingScreen>() != nullptr; }));
    EXPECT_EQ(shown<SharingScreen>()->deviceId(), work);
}

TEST_F(TransferSheetTest, ANumberWithoutAnAccountIsSaidSo) {
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    send(sheet, "#1234-5678-9015");
    ASSERT_TRUE(waitUntil([&] { return !sheet->busy() && sheet->error(); }));
    EXPECT_EQ(sheet->error(), "No account has that number. Check it with them.");
    EXPECT_FALSE(showsButton(sheet, "Share it instead"));
    // The hash and the dashes are stripped and the number is sent as an integer. It is read with
    // toInteger() because it does not fit in 32 bits.
    EXPECT_EQ(offers(work).last()["body"].toObject()["account_number"].toInteger(), 123456789015);
}

TEST_F(TransferSheetTest, AnAddressNeedsNoDotToBeAsked) {
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    type(sheet->recipientField(), "a@b");
    click(sheet->sendButton());
    EXPECT_FALSE(sheet->error());
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    EXPECT_TRUE(showsText("Hand Work phone to a@b?"));
    confirm();
    // The service has no such account: its answer, not a local one, comes back.
    ASSERT_TRUE(waitUntil([&] { return !sheet->busy() && sheet->error(); }));
    EXPECT_EQ(offers(work).last()["body"].toObject()["email"], "a@b");
    EXPECT_EQ(sheet->error(), "No Orvane Cloud account uses that email. You can share the phone with them instead.");
}

// Follows a number through the whole round: typed as plain digits, sent as an integer, read back
// from the service and shown in groups of four.
TEST_F(TransferSheetTest, AnOfferByNumberShowsThatNumberOnTheCard) {
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    send(sheet, "730152288405");
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_TRUE(result->value());
    EXPECT_EQ(offers(work).last()["body"].toObject()["account_number"].toInteger(), 730152288405);
    // Read back from the service's own record of the offer, not the answer to sending it.
    run(state.phones().syncDevice(work));
    // Asserted because the next line reads through the offer without a check of its own.
    ASSERT_TRUE(state.sharing().outgoingOffer(work));
    EXPECT_EQ(state.sharing().outgoingOffer(work)->toAccountNumber, 730152288405);
    openPage(work);
    ASSERT_TRUE(waitUntil([&] { return shown<OutgoingTransferCard>() != nullptr; }));
    EXPECT_TRUE(showsText("Offered to 7301 5228 8405"));
}

TEST_F(TransferSheetTest, WhileCallingBackNothingElseIsSent) {
    // An offer that is already open makes the service refuse the one sent below, and that refusal
    // is what brings up the button to call it back.
    run(state.sharing().offerTransfer(work, TransferCarry{}, sheetOther, std::nullopt));
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    send(sheet, "fleet@orvane.example");
    ASSERT_TRUE(waitUntil([&] { return showsButton(sheet, "Call that offer back"); }));
    SecondaryButton* callBack = nullptr;
    for (SecondaryButton* button : sheet->findChildren<SecondaryButton*>())
        if (button->isVisible() && button->label() == "Call that offer back") callBack = button;
    ASSERT_TRUE(callBack);
    QTest::mouseClick(callBack, Qt::LeftButton, {}, callBack->rect().center());
    // Checked before the answer can come back: the call starts before control returns.
    EXPECT_EQ(callBack->label(), "Calling back…");
    EXPECT_FALSE(callBack->isEnabled());
    // Sending is locked as well, so a new offer cannot overtake the removal of the old one.
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    // Its label stays the same, so the sheet shows which of the two actions is under way.
    EXPECT_EQ(sheet->sendButton()->label(), "Send offer");
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Offer called back"; }));
    EXPECT_TRUE(sheet->sendButton()->isEnabled());
}

TEST_F(TransferSheetTest, AnOpenOfferCanBeCalledBackFromTheSheet) {
    run(state.sharing().offerTransfer(work, TransferCarry{}, sheetOther, std::nullopt));
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    send(sheet, "fleet@orvane.example");
    ASSERT_TRUE(waitUntil([&] { return !sheet->busy() && sheet->error(); }));
    EXPECT_EQ(sheet->error(), "This phone is already on offer.");
    ASSERT_TRUE(showsButton(sheet, "Call that offer back"));
    tapButton(sheet, "Call that offer back");
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Offer called back"; }));
    EXPECT_FALSE(showsButton(sheet, "Call that offer back"));
    EXPECT_FALSE(sheet->error());
    EXPECT_EQ(requestsTo("DELETE", "/v1/devices/" + work + "/transfer"), 1);
    // The refused recipient is still in the field, so the offer can be sent again without typing.
    click(sheet->sendButton());
    confirm();
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_TRUE(result->value());
    // The offer now open is the second one; the first went to another address.
    EXPECT_EQ(state.sharing().outgoingOffer(work)->toEmail, "fleet@orvane.example");
}

TEST_F(TransferSheetTest, CallingBackAnOfferNoLongerOpenSaysSoAndHidesTheButton) {
    run(state.sharing().offerTransfer(work, TransferCarry{}, sheetOther, std::nullopt));
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    send(sheet, "fleet@orvane.example");
    ASSERT_TRUE(waitUntil([&] { return showsButton(sheet, "Call that offer back"); }));
    // Only the answer is scripted: the sheet has to treat "not found" as the offer being over and
    // drop both the error and the button, as it does after a success.
    standin().script("DELETE", "/v1/devices/" + work + "/transfer", QJsonArray{refusal(404, "not_found", "No such offer.")});
    tapButton(sheet, "Call that offer back");
    ASSERT_TRUE(waitUntil([&] { return toastText() == "This offer is no longer open"; }));
    EXPECT_FALSE(showsButton(sheet, "Call that offer back"));
    EXPECT_FALSE(sheet->error());
    // The phone is read again after the refusal, and the stand-in (only scripted to refuse) still
    // holds the offer: what the state shows then is the service's word, not the sheet's.
}

TEST_F(TransferSheetTest, ThreePhonesOfferedCloseWithOneToast) {
    TransferSheet* sheet = open({work, shop, gaming}, "Someone else's phone can't be transferred.");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Transfer 3 phones");
    EXPECT_TRUE(showsText("Someone else's phone can't be transferred."));
    type(sheet->recipientField(), sheetOther);
    click(sheet->sendButton());
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    EXPECT_TRUE(showsText("Hand 3 phones to other@orvane.example?"));
    confirm();
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_TRUE(result->value());
    // A batch has no single sharing page to show its result, so one toast speaks for the three
    // phones.
    EXPECT_EQ(toastText(), "Offered 3 phones to other@orvane.example");
    for (const QString& id : {work, shop, gaming}) EXPECT_EQ(offers(id).size(), 1) << id.toStdString();
}

// The refusal concerns one phone, so the batch goes on past it: the phone after Shop is still
// offered, which makes two, and only Shop is left for another try.
TEST_F(TransferSheetTest, ABatchKeepsOnlyWhatFailed) {
    standin().script("POST", "/v1/devices/" + shop + "/transfer", QJsonArray{refusal(409, "device_busy", "Busy right now.")});
    TransferSheet* sheet = open({work, shop, gaming}, "x");
    ASSERT_TRUE(sheet);
    send(sheet, sheetOther);
    ASSERT_TRUE(waitUntil([&] { return !sheet->busy() && sheet->error(); }));
    EXPECT_EQ(sheet->error(), "Offered 2. Not offered:\nShop: Busy right now.");
    EXPECT_EQ(sheet->ids(), QStringList{shop});
    // With one phone left, the title changes from the count to that phone's name.
    EXPECT_EQ(sheet->title(), "Transfer Shop");
    // No answer yet, which shows that the sheet is still open for the phone left over.
    EXPECT_FALSE(result->has_value());
}

// An unknown recipient would fail for each phone alike, so the batch stops after the first answer.
// This differs from a busy phone, where the others are still tried.
TEST_F(TransferSheetTest, ABatchToANumberWithoutAnAccountStopsAfterTheFirstAndKeepsTheRest) {
    TransferSheet* sheet = open({work, shop, gaming}, "x");
    ASSERT_TRUE(sheet);
    send(sheet, "1234 5678 9015");
    ASSERT_TRUE(waitUntil([&] { return !sheet->busy() && sheet->error(); }));
    EXPECT_EQ(offers(work).size(), 1);
    EXPECT_TRUE(offers(shop).isEmpty());
    EXPECT_TRUE(offers(gaming).isEmpty());
    EXPECT_EQ(sheet->error(),
              "Work phone: No account has that number. Check it with them.\nShop: Not tried.\nGaming rig: Not tried.");
    // The phones not tried stay in the list with the refused one, in their first order, so a
    // corrected number can be sent for the three together.
    EXPECT_EQ(sheet->ids(), (QStringList{work, shop, gaming}));
    EXPECT_FALSE(showsButton(sheet, "Share it instead"));
}

TEST_F(TransferSheetTest, ABatchToAnAddressWithoutAnAccountSharesTheSamePhonesInstead) {
    TransferSheet* sheet = open({work, shop, gaming}, "x");
    ASSERT_TRUE(sheet);
    send(sheet, "friend@example.com");
    ASSERT_TRUE(waitUntil([&] { return showsButton(sheet, "Share it instead"); }));
    EXPECT_EQ(sheet->error(), "No Orvane Cloud account uses that email. You can share the phone with them instead.");
    EXPECT_TRUE(offers(shop).isEmpty());
    EXPECT_FALSE(showsButton(sheet, "Call that offer back"));
    tapButton(sheet, "Share it instead");
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_FALSE(result->value());
    // Written with this-> because the local variable sheet hides the fixture's method of the same
    // name, which finds the sharing sheet.
    ShareDevicesSheet* share = this->sheet();
    ASSERT_TRUE(share);
    // The batch moves over whole, including the two phones for which no offer was sent.
    EXPECT_EQ(share->ids(), (QStringList{work, shop, gaming}));
    EXPECT_EQ(share->title(), "Share 3 phones");
    EXPECT_FALSE(showsText("x"));   // the transfer's note does not come along
}

TEST_F(TransferSheetTest, DismissingSendsNothing) {
    TransferSheet* sheet = open({work});
    ASSERT_TRUE(sheet);
    type(sheet->recipientField(), sheetOther);
    click(sheet->sendButton());
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    // Cancelling the question only goes back to the sheet, which is then closed separately below.
    click(question()->cancelLine());
    ASSERT_TRUE(waitUntil([&] { return question() == nullptr; }));
    EXPECT_TRUE(sheet->sendButton()->isEnabled());
    closeModals();
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    // Dismissal gives a definite false and not an empty answer, so code awaiting the sheet goes
    // on.
    EXPECT_FALSE(result->value());
    EXPECT_TRUE(offers(work).isEmpty());
}
