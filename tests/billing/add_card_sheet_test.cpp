/*
 * Drives the add-card sheet inside the signed-in shell by real key presses and clicks. SetUp opens
 * the sheet through showAddCardSheet and leaves that call running; its answer lands in result once
 * the sheet closes, with a card after a save and without one after a dismissal. The tests cover
 * formatting while typing, where the caret goes, errors beside the fields as against errors of the
 * whole sheet, and which card details may leave the sheet.
 */
#include "billing_fixture.h"

#include "support/log_capture.h"
#include "widgets/field_error.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

using namespace test;

namespace {

class AddCard : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        enter();
        // Detached, because the call ends only when the sheet closes. Awaiting it here would keep
        // the test from ever reaching the sheet.
        detach(saveInto(result), "test");
        ASSERT_TRUE(waitUntil([&] { return addCard() != nullptr; }));
        drainEvents();
    }
    QCoro::Task<> saveInto(std::optional<std::optional<ApiPaymentMethod>>& out) {
        // Made inside the coroutine, so the pointer lives in its frame for as long as the sheet's
        // call needs it.
        QPointer<AppShell> context(shell);
        out = co_await showAddCardSheet(context);
    }
    // Typing adds to what a field already holds, so a field must be emptied before it is filled
    // again. The postcode is left alone when none is given.
    void fill(const QString& number, const QString& expiry, const QString& cvc, const QString& postal = {}) {
        type(addCard()->numberField(), number);
        type(addCard()->expiryField(), expiry);
        type(addCard()->cvcField(), cvc);
        if (!postal.isEmpty()) type(addCard()->postalField(), postal);
    }
    // Reads as empty while the error line is hidden, even if the line still holds an earlier
    // message.
    QString fieldError(AppTextField* field) const { return !field->errorLine()->isHidden() ? field->errorLine()->message() : QString(); }
    void save() {
        click(addCard()->saveButton());
        // A successful save closes the sheet, after which addCard() is null, so that has to be
        // asked before busy(). Callers must look the sheet up again too.
        ASSERT_TRUE(waitUntil([&] { return !addCard() || !addCard()->busy(); }));
        drainEvents();
    }

    std::optional<std::optional<ApiPaymentMethod>> result;   // set once the sheet's call completed
};

}  // namespace

TEST_F(AddCard, AnEmptyFormShowsEachFieldsProblemAndSendsNothing) {
    save();
    ASSERT_TRUE(addCard());
    EXPECT_EQ(fieldError(addCard()->numberField()), "Enter your card number");
    EXPECT_EQ(fieldError(addCard()->expiryField()), "Use MM/YY");
    EXPECT_EQ(fieldError(addCard()->cvcField()), "3 digits");
    // What is wrong with a field is told beside it; the sheet's own error line stays empty.
    EXPECT_TRUE(addCard()->errorText().isEmpty());
    // BillingTest puts the card provider under /provider, so a path with that start would mean
    // card data had been sent off.
    for (const QJsonValue& request : standin().requests())
        EXPECT_FALSE(request["path"].toString().startsWith(QStringLiteral("/provider")));
}

TEST_F(AddCard, TheFieldsFormatAsTyped) {
    // Of the 17 digits typed, 15 stay, the length of an American Express number, grouped 4-6-5.
    // The dash and the blanks are dropped.
    type(addCard()->numberField(), "3782-822463 10005 99");
    EXPECT_EQ(addCard()->numberField()->text(), "3782 822463 10005");
    EXPECT_EQ(addCard()->brandText(), "American Express");
    auto* line = qobject_cast<QLineEdit*>(addCard()->numberField()->editor());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->cursorPosition(), line->text().size());
    EXPECT_EQ(addCard()->cvcField()->editor()->accessibleName(), "CVC (4)");
    // The letter is dropped, leaving 12345, and the brand's limit of four cuts that to 1234.
    type(addCard()->cvcField(), "12a345");
    EXPECT_EQ(addCard()->cvcField()->text(), "1234");
    // Another brand takes three.
    addCard()->numberField()->setText(QString());
    type(addCard()->numberField(), "4242");
    EXPECT_EQ(addCard()->brandText(), "Visa");
    // The change of brand shortens a CVC already typed: 1234 loses its last digit with nobody
    // touching the field.
    EXPECT_EQ(addCard()->cvcField()->text(), "123");
    EXPECT_EQ(addCard()->cvcField()->editor()->accessibleName(), "CVC");
    // No month starts with 5, so the zero is put in front at once.
    type(addCard()->expiryField(), "5");
    EXPECT_EQ(addCard()->expiryField()->text(), "05");
    type(addCard()->postalField(), "sw1a");
    EXPECT_EQ(addCard()->postalField()->text(), "SW1A");
}

TEST_F(AddCard, EditingInsideAGroupedNumberPutsTheCaretAtTheEnd) {
    type(addCard()->numberField(), "4242424242424242");
    auto* line = qobject_cast<QLineEdit*>(addCard()->numberField()->editor());
    ASSERT_TRUE(line);
    ASSERT_EQ(line->text(), "4242 4242 4242 4242");
    // Backspace on a group's blank: the same digits come back, and the caret shows the edit was taken.
    line->setCursorPosition(5);
    QTest::keyClick(line, Qt::Key_Backspace);
    drainEvents();
    EXPECT_EQ(line->text(), "4242 4242 4242 4242");
    EXPECT_EQ(line->cursorPosition(), line->text().size());
    // A digit typed inside regroups everything after it.
    line->setCursorPosition(2);
    // Typed after the first 42, the 1 makes 42 1 42..., now 17 digits, so each later group shifts
    // by one and a lone 2 is left over. Visa numbers may have up to 19 digits, so none is cut.
    QTest::keyClicks(line, "1");
    drainEvents();
    EXPECT_EQ(line->text(), "4214 2424 2424 2424 2");
    EXPECT_EQ(line->cursorPosition(), line->text().size());
    // The expiry too.
    type(addCard()->expiryField(), "1230");
    auto* expiry = qobject_cast<QLineEdit*>(addCard()->expiryField()->editor());
    ASSERT_TRUE(expiry);
    // Position 3 is just behind the slash. Backspace removes only that, the four digits remain,
    // and formatting puts the slash back.
    expiry->setCursorPosition(3);
    QTest::keyClick(expiry, Qt::Key_Backspace);
    drainEvents();
    EXPECT_EQ(expiry->text(), "12/30");
    EXPECT_EQ(expiry->cursorPosition(), expiry->text().size());
}

TEST_F(AddCard, UpperCasingThePostcodeKeepsTheCaretWhereTheUserTyped) {
    type(addCard()->postalField(), "sw1a");
    auto* line = qobject_cast<QLineEdit*>(addCard()->postalField()->editor());
    ASSERT_TRUE(line);
    // Upper-casing changes no lengths, so the caret can stay: x typed at 2 leaves it at 3, not at
    // the end of the five characters.
    line->setCursorPosition(2);
    QTest::keyClicks(line, "x");
    drainEvents();
    EXPECT_EQ(line->text(), "SWX1A");
    EXPECT_EQ(line->cursorPosition(), 3);
}

TEST_F(AddCard, ASavedCardClosesTheSheetWithItAndNoCardDetailReachesTheServiceOrTheLog) {
    // Capturing starts before the first key press, so that lines logged while typing are searched
    // as well.
    LogCapture log;
    fill("4242424242424242", "1230", "987", "e1 6an");
    save();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->label(), "VISA ·· 4242");
    EXPECT_EQ(toastText(), "VISA ·· 4242 added");
    const QString requests = QString::fromUtf8(QJsonDocument(standin().requests()).toJson());
    // Neither the number as typed, nor as shown, nor its middle digits, nor the CVC. Three
    // digits turn up by chance inside the random ids every request carries (the device's id,
    // idempotency keys), so each secret is looked for as a whole word.
    for (const char* secret : {"4242424242424242", "4242 4242 4242 4242", "42424242", "4242 4242", "987"}) {
        SCOPED_TRACE(secret);
        // The \b on both sides keeps 987 from matching inside a longer run of letters or digits.
        // The secret is escaped so that it is matched literally.
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(QString::fromLatin1(secret))));
        EXPECT_FALSE(requests.contains(word));
        EXPECT_FALSE(log.lines().join(u'\n').contains(word));
    }
}

// Three refusals in a row on one open sheet: the provider declines the card, the service answers
// 422, and finally the provider key is missing. Each must leave the sheet open and able to save
// again.
TEST_F(AddCard, RefusalsStayOnTheSheetWithWhatWasTyped) {
    fill("4000 0000 0000 0002", "1230", "123");
    save();
    ASSERT_TRUE(addCard());
    EXPECT_EQ(addCard()->errorText(), "Your card was declined.");
    EXPECT_EQ(addCard()->numberField()->text(), "4000 0000 0000 0002");
    EXPECT_EQ(addCard()->saveButton()->label(), "Save card");
    EXPECT_TRUE(addCard()->saveButton()->isEnabled());

    standin().script("POST", "/v1/billing/payment-methods", QJsonArray{refusal(422, "card_rejected", "We can't take that card.")});
    // Without this the new digits would be added to the declined number.
    addCard()->numberField()->setText(QString());
    type(addCard()->numberField(), "4242424242424242");
    save();
    EXPECT_EQ(addCard()->errorText(), "We can't take that card.");

    CardTokenizer::setPublishableKey(std::nullopt);
    save();
    EXPECT_EQ(addCard()->errorText(),
              "Card payments are not configured on the server yet. Nothing was sent and your card has not been stored.");
    closeTop();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // The outer optional says that the call ended, the empty inner one that it brought no card.
    EXPECT_FALSE(result->has_value());
}

TEST_F(AddCard, EnterInThePostcodeSaves) {
    fill("4242424242424242", "1230", "123", "n1");
    addCard()->postalField()->setFocus();
    QTest::keyClick(addCard()->postalField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->has_value());
}

TEST_F(AddCard, TheSheetGrowsToShowTheFieldErrorsWithoutScrolling) {
    auto* scroll = addCard()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // Measured before saving, because the errors appear with the save and the sheet must grow by
    // itself to fit them.
    const int before = scroll->height();
    save();
    ASSERT_TRUE(waitUntil([&] { return scroll->height() > before; }));
    drainEvents();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}
