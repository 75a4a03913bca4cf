#include "support/new_ticket_sheet.h"

#include "billing/invoice_labels.h"
#include "models/rozor_odive.h"
#include "platform/file_dialogs.h"
#include "records/api_invoice.h"
#include "shell/shell_fixture.h"
#include "state/support_area.h"
#include "support/new_ticket_pickers.h"
#include "support/support_attachments.h"
#include "support/test_clock.h"
#include "support/whole_text.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/app_text_field.h"
#include "widgets/field_error.h"
#include "widgets/modal_fixtures.h"
#include "widgets/primary_button.h"
#include "widgets/search_field.h"
#include "widgets/settings_row.h"
#include "widgets/shared_text.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// A null `at` leaves the field out of the JSON altogether, which is how these tests make an
// undated invoice. The other defaults describe a paid card purchase.
ApiInvoice invoice(const char* id, const char* at, const char* kind = "purchase", const char* provider = "stripe",
                   const char* status = "paid") {
    QJsonObject json{{"id", id}, {"kind", kind}, {"provider", provider}, {"status", status}, {"amount_cents", 500}};
    if (at) json.insert("at", at);
    return ApiInvoice(json);
}

QStringList idsOf(const QList<ApiInvoice>& invoices) {
    QStringList ids;
    for (const ApiInvoice& invoice : invoices) ids << invoice.id();
    return ids;
}

TEST(ChoosableInvoices, DatedNewestFirstThenUndatedInTheServicesOrder) {
    // The two ties share one instant and the undated ones are scattered, so the expected order
    // holds only if equal dates and missing dates both keep the order in which they were loaded.
    const QList<ApiInvoice> loaded = {
        invoice("u1", nullptr),
        invoice("d_old", "2025-01-01T10:00:00Z"),
        invoice("u2", nullptr),
        invoice("d_new", "2025-06-01T10:00:00Z"),
        invoice("tie_a", "2025-03-01T10:00:00Z"),
        invoice("u3", nullptr),
        invoice("tie_b", "2025-03-01T10:00:00Z"),
    };
    EXPECT_EQ(idsOf(choosableInvoices(loaded, SupportCategory::billing)),
              QStringList({"d_new", "tie_a", "tie_b", "d_old", "u1", "u2", "u3"}));
    EXPECT_TRUE(choosableInvoices({}, SupportCategory::billing).isEmpty());
}

TEST(ChoosableInvoices, ManyUndatedAmongDatedSortSafely) {
    // Enough to take std::sort past its insertion sort, where a comparison that is not a
    // strict weak order can run out of bounds.
    QList<ApiInvoice> loaded;
    QStringList undated;
    // Every third invoice, from 0 to 198, is undated: 67 of 200. The other 133 share only 17
    // different hours, so there are many equal dates among them as well.
    for (int i = 0; i < 200; ++i) {
        const QByteArray id = QByteArray::number(i);
        if (i % 3 == 0) {
            loaded << invoice(id.constData(), nullptr);
            undated << QString::fromLatin1(id);
        } else {
            const QDateTime at(QDate(2025, 1, 1), QTime(i % 17, 0), Qt::UTC);
            loaded << ApiInvoice(QJsonObject{{"id", QString::fromLatin1(id)}, {"at", at.toString(Qt::ISODate)}});
        }
    }
    const QStringList ids = idsOf(choosableInvoices(loaded, SupportCategory::other));
    ASSERT_EQ(ids.size(), 200);
    // The last 67 ids must be the undated ones in loading order. The order within the dated part
    // is left to the test above.
    EXPECT_EQ(ids.mid(ids.size() - undated.size()), undated);
}

TEST(ChoosableInvoices, ARefundOffersOnlyRefundableTopUps) {
    // Each entry that drops out fails for one reason: "play" by its provider, "refunded" by its
    // status, "purchase" by its kind. The two that stay come newest first, March before February.
    // For billing all five can be chosen.
    const QList<ApiInvoice> loaded = {
        invoice("card", "2025-02-01T10:00:00Z", "topup", "stripe"),
        invoice("test", "2025-03-01T10:00:00Z", "topup", "dev"),
        invoice("play", "2025-04-01T10:00:00Z", "topup", "play"),
        invoice("refunded", "2025-05-01T10:00:00Z", "topup", "stripe", "refunded"),
        invoice("purchase", "2025-06-01T10:00:00Z"),
    };
    EXPECT_EQ(idsOf(choosableInvoices(loaded, SupportCategory::refund)), QStringList({"test", "card"}));
    EXPECT_EQ(choosableInvoices(loaded, SupportCategory::billing).size(), 5);
}

TEST(SubjectFor, TheGivenSubjectElseTheFirstLine) {
    const QString line80 = QString(80, u'a');
    // The limit is 80 characters, dots included. This line has 81, so it is cut to 77, which ends
    // in the space after the 76 letters; the space goes too, leaving 76 letters and "...".
    const QString line81 = QString(76, u'b') + QStringLiteral(" cdef");   // 81
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");   // one character, two UTF-16 units
    struct Case {
        const char* name;
        QString given;
        QString message;
        QString subject;
    };
    // A given subject wins over the message and is cut at 200 without dots, while a first line is
    // cut to 77 plus "...". Characters are counted, not UTF-16 units: 81 emoji are 162 units but
    // become 77 whole emoji and the dots. If both texts are blank, the subject is empty.
    const QList<Case> cases = {
        {"blank lines first", QString(), QStringLiteral("\n\n Screen froze \nthen more"), QStringLiteral("Screen froze")},
        {"80 unchanged", QString(), line80, line80},
        {"81 cut, trailing space gone", QString(), line81, QString(76, u'b') + QStringLiteral("...")},
        {"given wins, trimmed", QStringLiteral("  About it "), QStringLiteral("Body"), QStringLiteral("About it")},
        {"given of 201", QString(201, u's'), QStringLiteral("Body"), QString(200, u's')},
        {"pairs are not split", QString(), emoji.repeated(81), emoji.repeated(77) + QStringLiteral("...")},
        {"nothing", QStringLiteral("   "), QStringLiteral(" \n "), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(subjectFor(c.given, c.message), c.subject);
    }
}

TEST(TicketDevicePicker, MatchesByNameCodeOrPlanAndTellsSharedPhones) {
    RozorOdive own;
    own.name = QStringLiteral("Work phone");
    own.deviceCode = QStringLiteral("US-1001");
    own.androidLabel = QStringLiteral("Android 14");
    own.plan.name = QStringLiteral("Cloud");
    // Copied from the own phone, so the sharing alone accounts for the different status line: it
    // gains "Shared with you" and loses the plan.
    RozorOdive shared = own;
    shared.sharedFrom = SharedFrom();
    shared.sharedFrom->ownerEmail = QStringLiteral("ann@example.com");
    EXPECT_EQ(ticketDeviceStatus(own), QStringLiteral("US-1001 · ANDROID 14 · Cloud"));
    EXPECT_EQ(ticketDeviceStatus(shared), QStringLiteral("Shared with you · US-1001 · ANDROID 14"));
    struct Case {
        const char* query;
        bool matches;
    };
    // Queries are trimmed and matched without regard to case against any part of the name, code or
    // plan; a blank query matches every phone.
    const Case cases[] = {{"", true}, {"   ", true}, {" WORK ", true}, {"us-10", true}, {"cloud", true}, {"gaming", false}};
    for (const Case& c : cases) EXPECT_EQ(ticketDeviceMatches(own, QString::fromUtf8(c.query)), c.matches) << c.query;
}

}  // namespace

// ---- The sheet against the stand-in

namespace test {
namespace {

// Tests also build an ApiInvoice from this same object to work out the label they expect, so
// service and expectation cannot drift apart.
QJsonObject purchaseJson(const char* id, const char* at) {
    return {{"id", id}, {"kind", "purchase"}, {"status", "paid"}, {"number", QString::fromUtf8(id).toUpper()},
            {"plan", "cloud"}, {"term", "month"}, {"device_id", "ph-1001"}, {"device_name", "Work phone"},
            {"amount_cents", 999}, {"provider", "stripe"}, {"at", at}};
}

QJsonObject topUpJson(const char* id, const char* at) {
    return {{"id", id}, {"kind", "topup"}, {"status", "paid"}, {"number", QString::fromUtf8(id).toUpper()},
            {"amount_cents", 2500}, {"provider", "stripe"}, {"card_brand", "visa"}, {"card_last4", "4242"}, {"at", at}};
}

// Has the shape of a scripted answer: the HTTP status beside the error body. The code and the
// status are separate, as the sheet's wording can depend on either.
QJsonObject refusal(int status, const char* code, const char* message = "Refused") {
    return {{"status", status}, {"body", QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}}};
}

using SheetOutcome = std::shared_ptr<Outcome<std::optional<QString>>>;

// Opens the shell signed in, but not the sheet, so that a test can seed invoices and script
// answers first. The helpers look the sheet up on each call instead of storing it, because it goes
// away after a successful send and one test may open several.
class NewTicketSheetTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        signIn();
        // A fatal failure inside signIn ends only that function, so it has to be checked here
        // before going on.
        if (HasFatalFailure()) return;
        open();
    }
    void TearDown() override {
        // The file dialog script is shared by the process and may refer to a test's local
        // variables, so it is emptied before the next test can reach it.
        FileDialogs::script({});
        ShellTest::TearDown();
    }

    // Returns with the sheet on screen, not with it finished. The outcome stays open until the
    // sheet closes: it then holds the ticket id after a send, or no value if the sheet was
    // dismissed.
    SheetOutcome openSheet(SupportCategory category = SupportCategory::other, QString deviceId = {}, QString subject = {},
                           QString firstLine = {}, QString invoiceId = {}, std::optional<QByteArray> attachment = {},
                           QString note = {}) {
        SheetOutcome outcome = watch(showNewTicketSheet(shell, category, deviceId, subject, firstLine, invoiceId,
                                                        std::move(attachment), note));
        EXPECT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        drainEvents();
        return outcome;
    }
    // Only a visible sheet counts, so this is null after the sheet closes and also while a picker
    // hides it. A test that needs the sheet under a picker keeps its own pointer.
    NewTicketSheet* sheet() const {
        for (NewTicketSheet* found : window->findChildren<NewTicketSheet*>())
            if (found->isVisible()) return found;
        return nullptr;
    }
    // Besides returning the text, this checks that the sheet's error state and the line under the
    // field agree, so each use tests both. It must be called with the sheet on screen. No error is
    // returned as an empty string.
    QString error() const {
        const std::optional<QString>& shown = sheet()->errorText();
        const FieldError* line = sheet()->messageField()->errorLine();
        EXPECT_EQ(shown.has_value(), line && line->isVisibleTo(sheet()));
        if (shown && line) EXPECT_EQ(line->message(), *shown);
        return shown.value_or(QString());
    }
    // Sends a real mouse click to the middle of the widget, so a covered or misplaced widget is
    // not excused. Events are drained afterwards so that the caller sees the result.
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        drainEvents();
    }
    // Types where the caret stands, as a user who just starts typing would.
    void write(const QString& text) {
        sheet()->messageField()->editor()->setFocus();
        QTest::keyClicks(sheet()->messageField()->editor(), text);
        drainEvents();
    }
    // Setting a field's text in code says nothing about the caret, so tests call this before
    // typing on at the end.
    void toEnd() { QTest::keyClick(sheet()->messageField()->editor(), Qt::Key_End, Qt::ControlModifier); }
    // Presses "Send" and waits for the sheet to close or to come back to editing.
    void send() {
        click(sheet()->sendButton());
        // The missing sheet is tested first, since a successful send closes it and there is then
        // nothing to ask. A message refused before any request also ends the wait at once, as the
        // sheet is not sending.
        ASSERT_TRUE(waitUntil([&] { return !sheet() || !sheet()->isSending(); }));
        drainEvents();
    }
    // The tickets created so far: the JSON body or the form.
    QList<QJsonObject> created() { return standin().sentBodies(QLatin1StringView("POST"), QLatin1StringView("/v1/support/tickets")); }
    // Counts requests from the start of the test, so it shows whether opening pickers or changing
    // the category loads the list again.
    int invoiceLoads() { return standin().sentCount(QStringLiteral("GET"), QStringLiteral("/v1/billing/invoices")); }

    // The open picker's row whose text begins with `label`.
    PressScale* pickerRow(const QString& label) const {
        // Searches only the topmost route, so rows behind an open picker are not found. Null means
        // that the row is not there yet or was filtered out, which lets callers wait on it.
        ModalRoute* route = ModalRoute::topOf(shell);
        if (!route) return nullptr;
        for (SettingsRow* row : route->findChildren<SettingsRow*>())
            if (row->press() && row->press()->faceText().startsWith(label) && row->isVisible()) return row->press();
        return nullptr;
    }
    QString pickerTitle() const {
        ModalRoute* route = ModalRoute::topOf(shell);
        // Empty while the sheet itself is on top, so waiting for a title also waits for a picker
        // to open. The title is the first text found in the route.
        return route && route != ModalRoute::of(sheet()) ? route->findChild<StyledText*>()->text() : QString();
    }
    // Opens the picker, chooses the row and waits until the sheet is on top again. Without that
    // last wait, the next click could come while the picker is still closing.
    void pick(PressScale* chipPress, const QString& row) {
        click(chipPress);
        ASSERT_TRUE(waitUntil([&] { return pickerRow(row) != nullptr; }));
        click(pickerRow(row));
        ASSERT_TRUE(waitUntil([&] { return ModalRoute::topOf(shell) == ModalRoute::of(sheet()); }));
        drainEvents();
    }
    // Sets the invoices of the signed-in account. As a sheet loads them once, this has to come
    // before openSheet.
    void seedInvoices(const QJsonArray& invoices) {
        standin().control(QStringLiteral("invoices"), QJsonObject{{"account", "demo@orvane.example"}, {"invoices", invoices}});
    }
};

TEST_F(NewTicketSheetTest, APlainSheetAsksForAMessageBeforeSendingAnything) {
    SheetOutcome outcome = openSheet();
    NewTicketSheet* s = sheet();
    EXPECT_EQ(s->title(), QStringLiteral("Message us"));
    EXPECT_EQ(s->aboutLine(), QStringLiteral("A person reads this. Tell us what happened and we will answer here."));
    EXPECT_TRUE(waitUntil([&] { return s->messageField()->editor()->hasFocus(); }));
    EXPECT_EQ(s->categoryChip()->label(), QStringLiteral("Something else"));
    EXPECT_EQ(s->severityChip()->label(), QStringLiteral("Normal priority"));
    EXPECT_EQ(s->phoneChip(), nullptr);
    EXPECT_EQ(s->invoiceChip(), nullptr);
    EXPECT_TRUE(named(QStringLiteral("Attach")));
    EXPECT_EQ(named(QStringLiteral("Something else")), s->categoryChip());   // a chip reads as its label
    EXPECT_EQ(s->attachmentPreview()->isVisible(), false);

    write(QStringLiteral("   "));
    // Three spaces count as no message: the error appears and no request leaves the sheet.
    send();
    EXPECT_EQ(error(), QStringLiteral("Tell us what happened, even in one sentence."));
    EXPECT_TRUE(created().isEmpty());
    // The next edit clears it.
    write(QStringLiteral("x"));
    EXPECT_EQ(error(), QString());

    // What goes along is told on request.
    QWidget* toggle = named(QStringLiteral("What's sent"));
    click(toggle);
    EXPECT_TRUE(named(QStringLiteral("Hide")));
    bool told = false;
    // One text must have both this beginning and this end, so the part between, which names a
    // phone in some cases, does not matter here.
    for (StyledText* text : s->findChildren<StyledText*>())
        told = told || (text->isVisible() && text->text().startsWith(QStringLiteral("We attach your app version")) &&
                        text->text().endsWith(QStringLiteral("notifications. You will see all of it under Details in the conversation.")));
    EXPECT_TRUE(told);
    click(named(QStringLiteral("Hide")));
    EXPECT_TRUE(named(QStringLiteral("What's sent")));
    EXPECT_FALSE(outcome->done);
}

TEST_F(NewTicketSheetTest, TheSubjectIsNeverShownButAlwaysSent) {
    SheetOutcome outcome = openSheet();
    // Blank lines in front, a space after the first line and a second line: the subject becomes
    // the trimmed first line, while the body loses only its outer blank space and keeps the space
    // before the line break.
    sheet()->messageField()->setText(QStringLiteral("\n\n Screen froze \nThen it went black."));
    send();
    ASSERT_TRUE(settled(outcome));
    ASSERT_TRUE(outcome->value);
    ASSERT_EQ(created().size(), 1);
    EXPECT_EQ(created()[0]["subject"].toString(), QStringLiteral("Screen froze"));
    EXPECT_EQ(created()[0]["body"].toString(), QStringLiteral("Screen froze \nThen it went black."));
    EXPECT_EQ(created()[0]["category"].toString(), QStringLiteral("other"));
    EXPECT_EQ(created()[0]["severity"].toString(), QStringLiteral("normal"));
    // The new ticket stands first in the app's own list, under the id that the sheet returned.
    EXPECT_EQ(state.support().supportTickets().value(0).id, *outcome->value);

    const QString given(201, u's');
    outcome = openSheet(SupportCategory::other, {}, given, QStringLiteral("Hello"));
    // The given subject is nothing but the letter s, so any text with "sss" would be the subject
    // leaking onto the sheet.
    for (StyledText* text : sheet()->findChildren<StyledText*>()) EXPECT_FALSE(text->text().contains(QStringLiteral("sss")));
    send();
    ASSERT_TRUE(settled(outcome));
    ASSERT_EQ(created().size(), 2);
    EXPECT_EQ(created()[1]["subject"].toString(), QString(200, u's'));
}

TEST_F(NewTicketSheetTest, TheMessageCountsCodePointsAndShowsItsCounterFrom4000) {
    openSheet();
    AppTextField* field = sheet()->messageField();
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 3999 emoji and one letter make 4000 characters although they take 7999 UTF-16 units. Below,
    // 3001 characters take 6001 units and show no counter, which a count of units would get wrong.
    field->setText(emoji.repeated(3999));
    toEnd();
    write(QStringLiteral("a"));
    EXPECT_EQ(field->counterText(), QStringLiteral("4000/5000"));
    field->setText(emoji.repeated(3000));
    toEnd();
    write(QStringLiteral("b"));
    EXPECT_EQ(field->counterText(), QString());
    field->setText(QString(4999, u'c'));
    toEnd();
    // Only one place is left below 5000, so "d" goes in and "e" is refused.
    write(QStringLiteral("de"));
    EXPECT_EQ(field->text(), QString(4999, u'c') + QStringLiteral("d"));
    EXPECT_EQ(field->counterText(), QStringLiteral("5000/5000"));
}

TEST_F(NewTicketSheetTest, ABillingProblemAboutAPhoneSendsNoPhone) {
    // The phone is on the account, yet a billing ticket offers no phone chip and drops the id. A
    // charge can be named but need not be, so the empty chip carries no warning.
    SheetOutcome outcome = openSheet(SupportCategory::billing, QStringLiteral("ph-1001"), QStringLiteral("Refund everything"));
    EXPECT_EQ(sheet()->phoneChip(), nullptr);
    EXPECT_EQ(sheet()->invoiceChip()->label(), QStringLiteral("Choose a charge"));
    EXPECT_FALSE(sheet()->invoiceChip()->isWarning());
    write(QStringLiteral("Please end it."));
    send();
    ASSERT_TRUE(settled(outcome));
    ASSERT_EQ(created().size(), 1);
    EXPECT_FALSE(created()[0].contains("device_id"));
    EXPECT_FALSE(created()[0].contains("invoice_id"));
    EXPECT_EQ(created()[0]["category"].toString(), QStringLiteral("billing"));
}

TEST_F(NewTicketSheetTest, APhoneOnTheAccountIsFixedAndOneThatLeftCanBeChosen) {
    SheetOutcome outcome = openSheet(SupportCategory::device, QStringLiteral("ph-1001"));
    EXPECT_EQ(sheet()->title(), QStringLiteral("Report a problem"));
    EXPECT_EQ(sheet()->aboutLine(), QStringLiteral("About Work phone. A person reads this."));
    EXPECT_EQ(sheet()->phoneChip()->label(), QStringLiteral("Work phone"));
    EXPECT_FALSE(sheet()->phoneChip()->hasTapAction());
    ModalRoute::of(sheet())->close();
    ASSERT_TRUE(settled(outcome));
    // Closing without sending completes the outcome with no value; callers can tell this from a
    // ticket id.
    EXPECT_FALSE(outcome->value);

    // An id that matches no phone on the account is treated as no phone at all: the title is the
    // general one and the chip invites a choice.
    outcome = openSheet(SupportCategory::device, QStringLiteral("ph-gone"));
    EXPECT_EQ(sheet()->title(), QStringLiteral("Message us"));
    EXPECT_EQ(sheet()->phoneChip()->label(), QStringLiteral("Choose a phone"));
    ASSERT_TRUE(sheet()->phoneChip()->hasTapAction());
    pick(sheet()->phoneChip(), QStringLiteral("Shop"));
    EXPECT_EQ(sheet()->phoneChip()->label(), QStringLiteral("Shop"));
    EXPECT_EQ(sheet()->aboutLine(), QStringLiteral("About Shop. A person reads this."));
    write(QStringLiteral("It restarts."));
    // The picker row says "Urgent" while the chip then reads "Urgent priority"; the request below
    // carries the plain value "urgent".
    pick(sheet()->severityChip(), QStringLiteral("Urgent"));
    EXPECT_EQ(sheet()->severityChip()->label(), QStringLiteral("Urgent priority"));
    send();
    ASSERT_TRUE(settled(outcome));
    ASSERT_EQ(created().size(), 1);
    EXPECT_EQ(created()[0]["device_id"].toString(), QStringLiteral("ph-1002"));
    EXPECT_EQ(created()[0]["severity"].toString(), QStringLiteral("urgent"));
    EXPECT_EQ(created()[0]["category"].toString(), QStringLiteral("device"));
}

TEST_F(NewTicketSheetTest, ThePhonePickerSearchesAndLetsItsSearchGoAfterClosing) {
    // Created before the sheet, so that the delay checked at the end runs on this clock and not in
    // real time.
    TestClock clock;
    openSheet(SupportCategory::streaming);
    const QPointer<NewTicketSheet> ticket = sheet();   // out of sight while the picker lies over it
    click(ticket->phoneChip());
    ASSERT_TRUE(waitUntil([&] { return pickerRow(QStringLiteral("Work phone")) != nullptr; }));
    EXPECT_EQ(pickerTitle(), QStringLiteral("Which phone?"));
    EXPECT_TRUE(pickerRow(QStringLiteral("Work phone"))->faceText().contains(QStringLiteral("US-1001 · ANDROID")));
    auto* search = ModalRoute::topOf(shell)->findChild<SearchField*>();
    ASSERT_TRUE(search);
    EXPECT_EQ(ticket->findChildren<SharedText*>().size(), 1);
    QLineEdit* editor = search->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setFocus();
    // Trimmed and without regard to case, this leaves only "Gaming rig". The next keys are added
    // to it, giving a query that no phone matches.
    QTest::keyClicks(editor, QStringLiteral("  GAM "));
    drainEvents();
    EXPECT_TRUE(pickerRow(QStringLiteral("Gaming rig")));
    EXPECT_FALSE(pickerRow(QStringLiteral("Work phone")));
    QTest::keyClicks(editor, QStringLiteral("zzz"));
    drainEvents();
    bool noMatch = false;
    for (StyledText* text : ModalRoute::topOf(shell)->findChildren<StyledText*>())
        noMatch = noMatch || (text->isVisible() && text->text() == QStringLiteral("No phone matches that."));
    EXPECT_TRUE(noMatch);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return ModalRoute::topOf(shell) == ModalRoute::of(sheet()); }));
    EXPECT_EQ(sheet()->phoneChip()->label(), QStringLiteral("Choose a phone"));
    // Waits until the 600 ms delay has actually begun. Advancing the clock earlier would pass the
    // time before there was a timer to fire.
    ASSERT_TRUE(waitUntil([&] { return clock.firesIn(std::chrono::milliseconds(600)); }));
    // The search stays through the picker's closing and goes 600 ms after it.
    clock.advance(std::chrono::milliseconds(599));
    drainEvents();
    // At 599 ms the search text still exists, and one more millisecond removes it. The count is
    // taken on the sheet, which owns the text, not on the picker.
    EXPECT_EQ(sheet()->findChildren<SharedText*>().size(), 1);
    clock.advance(std::chrono::milliseconds(1));
    drainEvents();
    EXPECT_TRUE(sheet()->findChildren<SharedText*>().isEmpty());
}

TEST_F(NewTicketSheetTest, ARefundNeedsATopUpAndDropsAPurchase) {
    // The purchase is the newer of the two and is chosen in advance. A billing ticket may name it,
    // but a refund may not, which is what the change of category tests.
    seedInvoices({purchaseJson("inv_buy", "2026-02-01T09:00:00Z"), topUpJson("inv_top", "2026-01-10T09:00:00Z")});
    const QString purchaseLabel = invoiceLabel(ApiInvoice(purchaseJson("inv_buy", "2026-02-01T09:00:00Z")));
    const QString topUpLabel = invoiceLabel(ApiInvoice(topUpJson("inv_top", "2026-01-10T09:00:00Z")));
    // The picker's rows wrap, keeping an amount with its date.
    const QString purchaseRow = invoiceWrappingLabel(ApiInvoice(purchaseJson("inv_buy", "2026-02-01T09:00:00Z")));
    const QString topUpRow = invoiceWrappingLabel(ApiInvoice(topUpJson("inv_top", "2026-01-10T09:00:00Z")));
    SheetOutcome outcome = openSheet(SupportCategory::billing, {}, QStringLiteral("About it"), {}, QStringLiteral("inv_buy"));
    // The chip can show the invoice's full label only after the list has loaded.
    ASSERT_TRUE(waitUntil([&] { return sheet()->invoices().has_value(); }));
    drainEvents();
    EXPECT_EQ(sheet()->invoiceChip()->label(), purchaseLabel);
    EXPECT_EQ(sheet()->aboutLine(), QStringLiteral("About ") + purchaseLabel + QStringLiteral(". A person reads this."));

    pick(sheet()->categoryChip(), QStringLiteral("Refund"));
    EXPECT_EQ(sheet()->category(), SupportCategory::refund);
    // Changing to refund drops the purchase, as it is not a top-up. The choice becomes required,
    // hence the warning colour on the chip and the refusal to send without one.
    EXPECT_EQ(sheet()->invoiceId(), QString());
    EXPECT_EQ(sheet()->invoiceChip()->label(), QStringLiteral("Choose a top-up"));
    EXPECT_TRUE(sheet()->invoiceChip()->isWarning());
    write(QStringLiteral("Refund please"));
    send();
    EXPECT_EQ(error(), QStringLiteral("Choose the top-up you want refunded."));
    EXPECT_TRUE(created().isEmpty());

    // Only refundable top-ups are offered; choosing one clears the error.
    click(sheet()->invoiceChip());
    ASSERT_TRUE(waitUntil([&] { return pickerRow(topUpRow) != nullptr; }));
    EXPECT_EQ(pickerTitle(), QStringLiteral("Which top-up?"));
    EXPECT_FALSE(pickerRow(purchaseRow));
    click(pickerRow(topUpRow));
    ASSERT_TRUE(waitUntil([&] { return ModalRoute::topOf(shell) == ModalRoute::of(sheet()); }));
    drainEvents();
    EXPECT_EQ(error(), QString());
    EXPECT_EQ(sheet()->invoiceChip()->label(), topUpLabel);
    EXPECT_FALSE(sheet()->invoiceChip()->isWarning());
    EXPECT_EQ(invoiceLoads(), 1);   // once per sheet
    send();
    ASSERT_TRUE(settled(outcome));
    ASSERT_EQ(created().size(), 1);
    EXPECT_EQ(created()[0]["invoice_id"].toString(), QStringLiteral("inv_top"));
    EXPECT_EQ(created()[0]["category"].toString(), QStringLiteral("refund"));
}

TEST_F(NewTicketSheetTest, WhichChargeShowsEachInvoiceWholeWithItsStatusInWords) {
    // The three invoices run from newest to oldest, the order in which the picker lists them, so
    // the statuses read from the rows can be compared as a list.
    QJsonObject gaming = purchaseJson("orv-2026-0202", "2026-11-24T09:00:00Z");
    gaming["plan"] = "gaming";
    gaming["term"] = "quarter";
    gaming["amount_cents"] = 1500;
    QJsonObject refunded = topUpJson("orv-r-0102", "2026-11-20T09:00:00Z");
    refunded["status"] = "refunded";
    refunded["provider"] = "play";
    QJsonObject part = topUpJson("orv-r-0103", "2026-11-18T09:00:00Z");
    part["status"] = "partially_refunded";
    seedInvoices({gaming, refunded, part});
    openSheet(SupportCategory::billing);
    ASSERT_TRUE(waitUntil([&] { return sheet()->invoices().has_value(); }));
    click(sheet()->invoiceChip());
    ASSERT_TRUE(waitUntil([&] { return pickerTitle() == QStringLiteral("Which charge?"); }));
    drainEvents();
    ModalRoute* picker = ModalRoute::topOf(shell);
    QStringList statuses;
    for (const SettingsRow* row : picker->findChildren<SettingsRow*>()) {
        QList<StyledText*> texts = row->findChildren<StyledText*>();
        texts.removeIf([](const StyledText* text) { return text->isHidden(); });   // the value it lacks
        // After the hidden texts are removed, a row has its label first and its status second.
        // Both must fit without being cut off.
        ASSERT_EQ(texts.size(), 2);
        statuses << texts[1]->text();
        for (const StyledText* text : texts) EXPECT_TRUE(shownWhole(text, picker));
    }
    EXPECT_EQ(statuses, (QStringList{"Paid", "Refunded", "Partly refunded"}));
}

TEST_F(NewTicketSheetTest, AFailedInvoiceLoadIsNotAskedAgain) {
    standin().script("GET", "/v1/billing/invoices", QJsonArray{refusal(503, "unavailable")});
    openSheet(SupportCategory::billing, {}, {}, {}, QStringLiteral("inv_x"));
    // The list has no value until the load ends. A failed load leaves it empty rather than unset,
    // and that is why nothing asks again.
    ASSERT_TRUE(waitUntil([&] { return sheet()->invoices().has_value(); }));
    EXPECT_TRUE(sheet()->invoices()->isEmpty());
    // An invoice not among those loaded is named by its id.
    EXPECT_EQ(sheet()->invoiceChip()->label(), QStringLiteral("Invoice inv_x"));
    EXPECT_EQ(sheet()->aboutLine(), QStringLiteral("About invoice inv_x. A person reads this."));
    EXPECT_EQ(sheet()->title(), QStringLiteral("Report a problem"));
    // Opened twice, since a retry on opening the picker would show up as a second request in the
    // count at the end.
    for (int i = 0; i < 2; ++i) {
        click(sheet()->invoiceChip());
        ASSERT_TRUE(waitUntil([&] { return pickerTitle() == QStringLiteral("Which charge?"); }));
        bool empty = false;
        for (StyledText* text : ModalRoute::topOf(shell)->findChildren<StyledText*>())
            empty = empty || text->text() == QStringLiteral("No invoices or receipts yet.");
        EXPECT_TRUE(empty);
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return ModalRoute::topOf(shell) == ModalRoute::of(sheet()); }));
    }
    // With no invoices loaded, the sheet cannot tell that this one is not a top-up, so it keeps
    // the id and names it in general words. In the test before, the loaded purchase was dropped.
    pick(sheet()->categoryChip(), QStringLiteral("Refund"));
    EXPECT_EQ(sheet()->invoiceChip()->label(), QStringLiteral("This wallet top-up"));
    EXPECT_EQ(sheet()->aboutLine(), QStringLiteral("About a wallet top-up. A person reads this."));
    click(sheet()->invoiceChip());
    ASSERT_TRUE(waitUntil([&] { return pickerTitle() == QStringLiteral("Which top-up?"); }));
    bool none = false;
    for (StyledText* text : ModalRoute::topOf(shell)->findChildren<StyledText*>())
        none = none || text->text().startsWith(QStringLiteral("No top-up here can be refunded"));
    EXPECT_TRUE(none);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return ModalRoute::topOf(shell) == ModalRoute::of(sheet()); }));
    // Still the single failed request, after three picker openings and a change of category.
    EXPECT_EQ(invoiceLoads(), 1);
}

TEST_F(NewTicketSheetTest, AServerWithoutRefundsGetsTheTicketAsBilling) {
    seedInvoices({topUpJson("inv_top", "2026-01-10T09:00:00Z")});
    standin().configure({{"support_refund_refused", 1}});
    SheetOutcome outcome = openSheet(SupportCategory::refund, {}, QStringLiteral("Refund request"), {}, QStringLiteral("inv_top"));
    write(QStringLiteral("Refund it"));
    send();
    ASSERT_TRUE(settled(outcome));
    EXPECT_TRUE(outcome->value);
    const QList<QJsonObject> sent = created();
    // One press of the button made two requests: the refused refund, then the same ticket as
    // billing with its invoice and subject unchanged. The user sees only the success.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0]["category"].toString(), QStringLiteral("refund"));
    EXPECT_EQ(sent[1]["category"].toString(), QStringLiteral("billing"));
    EXPECT_EQ(sent[1]["invoice_id"].toString(), QStringLiteral("inv_top"));
    EXPECT_EQ(sent[1]["subject"].toString(), QStringLiteral("Refund request"));
}

TEST_F(NewTicketSheetTest, AnUnknownPhoneIsDroppedForTheNextSend) {
    standin().script("POST", "/v1/support/tickets", QJsonArray{refusal(404, "device_not_found")});
    SheetOutcome outcome = openSheet(SupportCategory::device, QStringLiteral("ph-1001"));
    write(QStringLiteral("Black screen"));
    send();
    EXPECT_EQ(error(), QStringLiteral("We could not attach that to your account. Send it again and we will look it up ourselves."));
    // The id that the service did not know is forgotten, so the next send leaves it out instead of
    // failing the same way again.
    EXPECT_EQ(sheet()->phoneChip()->label(), QStringLiteral("Choose a phone"));
    EXPECT_TRUE(sheet()->phoneChip()->hasTapAction());   // no longer fixed: another can be chosen
    EXPECT_EQ(sheet()->messageText(), QStringLiteral("Black screen"));   // what was typed stays
    send();
    ASSERT_TRUE(settled(outcome));
    const QList<QJsonObject> sent = created();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0]["device_id"].toString(), QStringLiteral("ph-1001"));
    EXPECT_FALSE(sent[1].contains("device_id"));
}

TEST_F(NewTicketSheetTest, EveryRefusalIsWordedUnderTheMessage) {
    struct Case {
        int status;
        const char* code;
        const char* text;
    };
    // Status and code both count: "attachment_too_large" is worded differently for 413 and 400. A
    // refusal without wording of its own, such as the 500, shows the message that the service
    // sent.
    const Case cases[] = {
        {413, "attachment_too_large", "That image is over 8 MB. Pick a smaller one."},
        {400, "attachment_too_large", "That image is too big to process. Pick a smaller one."},
        {429, "slow_down", "Wait a moment before sending another one."},
        {400, "unsupported_attachment", "That image is in a format we cannot take. Choose a PNG or JPEG."},
        {404, "unknown", "This server does not take support conversations yet."},
        {500, "boom", "The desk fell over"},
        // Only a refund is sent again as billing.
        {422, "invalid_category", "The desk fell over"},
    };
    // The attachment starts with the eight-byte PNG signature, so the sheet opens with an image
    // already in place.
    openSheet(SupportCategory::other, {}, {}, QStringLiteral("Hello"), {}, QByteArray("\x89PNG\r\n\x1A\n", 8) + "x",
              QStringLiteral("shot.png"));
    // All cases use the same sheet, so each round also shows that the refusal before it left the
    // message and the button ready for another try.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        standin().script("POST", "/v1/support/tickets", QJsonArray{refusal(c.status, c.code, "The desk fell over")});
        send();
        ASSERT_TRUE(sheet());
        EXPECT_EQ(error(), QString::fromUtf8(c.text));
        EXPECT_EQ(sheet()->sendButton()->label(), QStringLiteral("Send"));
        EXPECT_TRUE(sheet()->sendButton()->isEnabled());
    }
    // Exactly one request per case. The refused category in the last one was "other", so it did
    // not lead to a second request as a refund would.
    EXPECT_EQ(created().size(), int(std::size(cases)));
}

TEST_F(NewTicketSheetTest, WhileSendingTheButtonWaits) {
    const QJsonObject ticket{{"id", "tk-held"}, {"subject", "Held"}, {"status", "open"}, {"category", "other"}};
    standin().script("POST", "/v1/support/tickets",
                     QJsonArray{QJsonObject{{"status", 201}, {"hold_ms", 1000}, {"body", QJsonObject{{"ticket", ticket}}}}});
    SheetOutcome outcome = openSheet(SupportCategory::other, {}, {}, QStringLiteral("Held"));
    // A plain click and not send(), which would wait for the sending to end.
    click(sheet()->sendButton());
    EXPECT_EQ(sheet()->sendButton()->label(), QStringLiteral("Sending…"));
    EXPECT_FALSE(sheet()->sendButton()->isEnabled());
    // The hold starts when the request reaches the service.
    ASSERT_TRUE(waitUntil([&] { return created().size() == 1; }));
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, std::optional<QString>(QStringLiteral("tk-held")));
}

TEST_F(NewTicketSheetTest, AnAttachmentIsPickedShownRemovedAndSent) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray pdf("%PDF-1.4 the report");
    QFile file(folder.filePath(QStringLiteral("REPORT.PDF")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    FileDialogs::Script dialogs;
    // The dialog script below reads this variable by reference each time it is asked, so changing
    // it chooses the file for the next pick.
    QString answer = file.fileName();
    dialogs.openFiles = [&answer](QString, QString, bool) -> QCoro::Task<QStringList> { co_return QStringList{answer}; };
    FileDialogs::script(std::move(dialogs));

    SheetOutcome outcome = openSheet(SupportCategory::other, {}, {}, QStringLiteral("See the file"));
    const auto pickFile = [&] {
        drainEvents();   // the sheet settles its height after a change, as before any real click
        click(sheet()->attachButton());
        auto* menu = qobject_cast<AppMenuRoute*>(ModalRoute::topOf(shell));
        ASSERT_TRUE(menu);
        // The menu opens level with the button's left edge and 4 pixels below its lower one. Both
        // points are mapped to the window so that they can be compared.
        EXPECT_EQ(menu->card()->mapTo(window.get(), QPoint()),
                  sheet()->attachButton()->mapTo(window.get(), QPoint(0, sheet()->attachButton()->height() + 4)));
        for (AppMenuRow* row : menu->findChildren<AppMenuRow*>())
            if (row->entry().label == QLatin1String("File")) row->activate();
        ASSERT_TRUE(waitUntil([&] { return ModalRoute::topOf(shell) == ModalRoute::of(sheet()); }));
        drainEvents();
    };

    // A file that cannot be used shows why.
    QFile empty(folder.filePath(QStringLiteral("empty.pdf")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    answer = empty.fileName();
    pickFile();
    // Reading the file goes on after the menu has closed, so the error has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), QStringLiteral("That file is empty."));
    EXPECT_FALSE(sheet()->attachment());

    answer = file.fileName();
    pickFile();
    ASSERT_TRUE(waitUntil([&] { return sheet()->attachment().has_value(); }));
    drainEvents();
    EXPECT_EQ(error(), QString());
    // The preview takes the button's place: while a file is attached there is no way to add a
    // second one, and removing it brings the button back.
    EXPECT_EQ(sheet()->attachButton()->isVisible(), false);
    AttachmentPicker* preview = sheet()->attachmentPreview();
    ASSERT_TRUE(preview->isVisible());
    ASSERT_TRUE(preview->badge());
    EXPECT_EQ(preview->badge()->label(), QStringLiteral("PDF"));
    EXPECT_EQ(preview->nameText(), QStringLiteral("REPORT.PDF"));

    click(named(AttachmentPicker::removeLabel));
    EXPECT_FALSE(sheet()->attachment());
    EXPECT_FALSE(preview->isVisible());
    ASSERT_TRUE(sheet()->attachButton()->isVisible());

    pickFile();
    ASSERT_TRUE(waitUntil([&] { return sheet()->attachment().has_value(); }));
    send();
    ASSERT_TRUE(settled(outcome));
    ASSERT_EQ(created().size(), 1);
    const QJsonObject part = created()[0]["attachment"].toObject();
    EXPECT_EQ(part["filename"].toString(), QStringLiteral("REPORT.PDF"));
    EXPECT_EQ(part["content_type"].toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(part["size"].toInt(), pdf.size());
}

TEST_F(NewTicketSheetTest, ADismissedAttachMenuChangesNothing) {
    openSheet(SupportCategory::other, {}, {}, QStringLiteral("Nothing to add"));
    click(sheet()->attachButton());
    ASSERT_TRUE(qobject_cast<AppMenuRoute*>(ModalRoute::topOf(shell)));
    // Leaving the menu must not count as choosing a file, nor as a failure: there is no
    // attachment, no error and the message is as before.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return ModalRoute::topOf(shell) == ModalRoute::of(sheet()); }));
    drainEvents();
    EXPECT_FALSE(sheet()->attachment());
    EXPECT_TRUE(sheet()->attachButton()->isVisible());
    EXPECT_EQ(error(), QString());
    EXPECT_EQ(sheet()->messageText(), QStringLiteral("Nothing to add"));
}

TEST_F(NewTicketSheetTest, TheUserWritesBelowAPrefilledLine) {
    openSheet(SupportCategory::refund, {}, {}, QStringLiteral("Please refund my top-up.\n\n"));
    ASSERT_TRUE(waitUntil([&] { return sheet()->messageField()->editor()->hasFocus(); }));
    write(QStringLiteral("abc"));
    // The caret starts after the prepared line and its two line breaks. Typing at the start of the
    // field would have put "abc" in front.
    EXPECT_EQ(sheet()->messageText(), QStringLiteral("Please refund my top-up.\n\nabc"));
}

// Spaces typed at the right edge hang past it: the message must not scroll sideways to show
// them, which would cut the first letter of every line.
TEST_F(NewTicketSheetTest, TypedLinesKeepTheirFirstLetterOnceTheMessageLosesFocus) {
    openSheet();
    auto* editor = qobject_cast<QPlainTextEdit*>(sheet()->messageField()->editor());
    ASSERT_TRUE(editor);
    // Short words, so that one space or another is typed at the edge.
    write(QStringLiteral("it froze and it is not ok at all now ").repeated(12));
    editor->clearFocus();
    drainEvents();
    // A value of 0 means that the text is not shifted now, and a maximum of 0 that it cannot be
    // shifted at all.
    EXPECT_EQ(editor->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(editor->horizontalScrollBar()->maximum(), 0);
    const QTextBlock block = editor->document()->firstBlock();
    // The 444 characters typed form one paragraph, which must wrap into more than two lines for
    // the loop below to mean anything.
    ASSERT_GT(block.layout()->lineCount(), 2);
    for (int i = 0; i < block.layout()->lineCount(); ++i) {
        QTextCursor start(editor->document());
        // Line starts are relative to the paragraph, so its own position is added. A cursor left
        // of 0 would mean that the line's first letter is cut.
        start.setPosition(block.position() + block.layout()->lineAt(i).textStart());
        EXPECT_GE(editor->cursorRect(start).left(), 0) << "line " << i;
    }
}

TEST_F(NewTicketSheetTest, AnAnswerThatCannotBeReadEndsTheSendAndKeepsTheMessage) {
    // Both come with status 201 but hold no usable ticket: the first lacks it, the second has a
    // string where an object belongs.
    const QJsonObject unreadable[] = {QJsonObject{{"ok", true}}, QJsonObject{{"ticket", "tk-1"}}};
    openSheet(SupportCategory::other, {}, {}, QStringLiteral("Hello"));
    for (const QJsonObject& body : unreadable) {
        standin().script("POST", "/v1/support/tickets", QJsonArray{QJsonObject{{"status", 201}, {"body", body}}});
        send();
        ASSERT_TRUE(sheet());
        EXPECT_EQ(error(), QStringLiteral("Something went wrong."));
        EXPECT_EQ(sheet()->sendButton()->label(), QStringLiteral("Send"));
        EXPECT_TRUE(sheet()->sendButton()->isEnabled());
        // The message survives both rounds, so the second send starts from the same sheet without
        // typing anything again.
        EXPECT_EQ(sheet()->messageText(), QStringLiteral("Hello"));
    }
}

TEST_F(NewTicketSheetTest, AShortWindowScrollsTheSheetToItsSendButton) {
    resize(600, 420);
    openSheet(SupportCategory::device, QStringLiteral("ph-1001"), {}, QStringLiteral("Short"));
    // From the button upwards come the scrolled content, the viewport and the scroll area. Another
    // container around the button would break this path, and the assertion below would show it.
    auto* scroll = qobject_cast<QScrollArea*>(sheet()->sendButton()->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    // The sheet must end inside the 420-pixel window; what does not fit is reached by scrolling
    // within it.
    EXPECT_LE(sheet()->mapTo(window.get(), QPoint(0, sheet()->height())).y(), 420);
    scroll->ensureWidgetVisible(sheet()->sendButton());
    drainEvents();
    // The visible part equals the whole button, so no edge of it is clipped once it is scrolled
    // into view.
    EXPECT_EQ(sheet()->sendButton()->visibleRegion(), QRegion(sheet()->sendButton()->rect()));
    QWidget* toggle = named(QStringLiteral("What's sent"));
    ASSERT_TRUE(toggle);
    scroll->ensureWidgetVisible(toggle);
    drainEvents();
    EXPECT_FALSE(toggle->visibleRegion().isEmpty());
    click(toggle);
    EXPECT_TRUE(named(QStringLiteral("Hide")));
}

TEST_F(NewTicketSheetTest, ARefundSentAsBillingStillGoesWhenTheSheetClosesMeanwhile) {
    seedInvoices({topUpJson("inv_top", "2026-01-10T09:00:00Z")});
    standin().configure({{"support_refund_refused", 1}});
    // The first answer is held and refuses the category, which leaves time to change and close the
    // sheet before the second request is due.
    standin().script("POST", "/v1/support/tickets",
                     QJsonArray{QJsonObject{{"hold_ms", 1000}, {"status", 422},
                                            {"body", QJsonObject{{"error", QJsonObject{{"code", "invalid_category"},
                                                                                       {"message", "Refused"}}}}}}});
    SheetOutcome outcome =
        openSheet(SupportCategory::refund, {}, QStringLiteral("Refund request"), QStringLiteral("Refund it"), QStringLiteral("inv_top"));
    click(sheet()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return created().size() == 1; }));
    // Changed and closed while the first answer is held: what was sent stands.
    pick(sheet()->severityChip(), QStringLiteral("Urgent"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(settled(outcome));
    // The outcome completes without a ticket id as soon as the sheet is closed; the request goes
    // on regardless.
    EXPECT_FALSE(outcome->value);
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return created().size() == 2; }));
    const QList<QJsonObject> sent = created();
    EXPECT_EQ(sent[1]["category"].toString(), QStringLiteral("billing"));
    // The severity was changed to urgent during the wait, but the second request repeats what the
    // first one held.
    EXPECT_EQ(sent[1]["severity"].toString(), QStringLiteral("normal"));
    EXPECT_EQ(sent[1]["invoice_id"].toString(), QStringLiteral("inv_top"));
    EXPECT_EQ(sent[1]["body"].toString(), QStringLiteral("Refund it"));
    // The ticket reaches the app's list although the sheet that sent it is gone.
    ASSERT_TRUE(waitUntil([&] {
        const auto& tickets = state.support().supportTickets();
        return !tickets.isEmpty() && tickets[0].category == SupportCategory::billing &&
               tickets[0].subject == QStringLiteral("Refund request");
    }));
}

TEST_F(NewTicketSheetTest, ARefundRetriedAsBillingReportsTheRetrysRefusal) {
    seedInvoices({topUpJson("inv_top", "2026-01-10T09:00:00Z")});
    // The answers are used in order: the refund is refused for its category, then the billing
    // retry for its invoice. The user is told about the second, as that is the one that can be
    // acted on.
    standin().script("POST", "/v1/support/tickets",
                     QJsonArray{refusal(422, "invalid_category"), refusal(404, "invoice_not_found")});
    openSheet(SupportCategory::refund, {}, {}, QStringLiteral("Refund it"), QStringLiteral("inv_top"));
    ASSERT_TRUE(waitUntil([&] { return sheet()->invoices().has_value(); }));
    send();
    ASSERT_TRUE(sheet());
    const QList<QJsonObject> sent = created();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1]["category"].toString(), QStringLiteral("billing"));
    EXPECT_EQ(error(), QStringLiteral("We could not attach that to your account. Send it again and we will look it up ourselves."));
    // The unknown invoice is dropped, but the sheet still stands on refund, so a top-up is
    // required again and the chip warns.
    EXPECT_EQ(sheet()->invoiceId(), QString());
    EXPECT_EQ(sheet()->invoiceChip()->label(), QStringLiteral("Choose a top-up"));
    EXPECT_TRUE(sheet()->invoiceChip()->isWarning());
}

TEST_F(NewTicketSheetTest, AnUnknownChargeIsDroppedForTheNextSend) {
    standin().script("POST", "/v1/support/tickets", QJsonArray{refusal(404, "invoice_not_found")});
    SheetOutcome outcome = openSheet(SupportCategory::billing, {}, {}, QStringLiteral("Double charge"), QStringLiteral("inv_gone"));
    send();
    EXPECT_EQ(error(), QStringLiteral("We could not attach that to your account. Send it again and we will look it up ourselves."));
    // Unlike a refund, a billing ticket may go without a charge, so the chip returns to its plain
    // state and the second send succeeds with no invoice.
    EXPECT_EQ(sheet()->invoiceChip()->label(), QStringLiteral("Choose a charge"));
    EXPECT_FALSE(sheet()->invoiceChip()->isWarning());
    send();
    ASSERT_TRUE(settled(outcome));
    const QList<QJsonObject> sent = created();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0]["invoice_id"].toString(), QStringLiteral("inv_gone"));
    EXPECT_FALSE(sent[1].contains("invoice_id"));
}

TEST_F(NewTicketSheetTest, ThePhoneInTheConsentLineAndTheChoicesThePickersOffer) {
    openSheet(SupportCategory::device, QStringLiteral("ph-1001"), {}, QStringLiteral("Hi"));
    click(named(QStringLiteral("What's sent")));
    bool told = false;
    for (StyledText* text : sheet()->findChildren<StyledText*>())
        told = told || (text->isVisible() && text->text().contains(QStringLiteral(", along with what state Work phone is in")));
    EXPECT_TRUE(told);

    // Opens a picker, collects the text of its rows and leaves it with Escape, so nothing is
    // chosen and the next picker can be opened. The checks inside are non-fatal because a function
    // that returns a value cannot use the fatal ones.
    const auto rowsOf = [&](PressScale* chip, const QString& first) {
        click(chip);
        EXPECT_TRUE(waitUntil([&] { return pickerRow(first) != nullptr; }));
        QStringList faces;
        for (SettingsRow* row : ModalRoute::topOf(shell)->findChildren<SettingsRow*>())
            if (row->press() && row->isVisible()) faces << row->press()->faceText();
        key(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return ModalRoute::topOf(shell) == ModalRoute::of(sheet()); }));
        return faces;
    };
    const QStringList severities = rowsOf(sheet()->severityChip(), QStringLiteral("Low"));
    ASSERT_EQ(severities.size(), 3);
    EXPECT_TRUE(severities[0].contains(QStringLiteral("Whenever you get to it")));
    EXPECT_TRUE(severities[1].contains(QStringLiteral("The usual queue")));
    EXPECT_TRUE(severities[2].contains(QStringLiteral("I can't use my phone at all")));
    const QStringList categories = rowsOf(sheet()->categoryChip(), QStringLiteral("Something else"));
    const QStringList labels = {"Billing", "Refund", "Device", "Streaming", "Account", "Abuse", "Something else"};
    ASSERT_EQ(categories.size(), labels.size());
    // Each row must begin with its label and stand in this order; whatever else the row says is
    // not compared.
    for (qsizetype i = 0; i < labels.size(); ++i) EXPECT_TRUE(categories[i].startsWith(labels[i])) << categories[i].toStdString();
}

TEST(NewTicketSendFailure, OnlyFieldsOfTheRefusalDecide) {
    // The code decides even with status 400 in place of the usual 429. In the next case there is
    // no answer from a server at all, and the exception's own message is shown.
    EXPECT_EQ(newTicketSendFailure(ApiException("rate_limited", "x", false, 400)),
              QStringLiteral("Wait a moment before sending another one."));
    EXPECT_EQ(newTicketSendFailure(ApiException("network", "No connection", true, 0)), QStringLiteral("No connection"));
}

}  // namespace
}  // namespace test
