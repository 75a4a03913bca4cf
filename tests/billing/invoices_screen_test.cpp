/*
 * Drives the invoice list and the page of a single invoice as a user would, against a test
 * service. A test seeds the service, signs in through the base fixture's enter(), pushes a screen
 * onto the shell's pane and waits, then clicks, drags or presses keys and reads the result from
 * the screen, the toasts, the recorded requests or the saved file. The clock stands at a fixed
 * moment in Berlin, and a held answer arrives when the service's time is advanced. File dialogs
 * and the range picker can be replaced by scripts, which must be cleared after each test.
 */
#include "billing/billing_fixture.h"

#include "billing/date_range_picker.h"
#include "billing/invoice_list.h"
#include "billing/invoice_paper.h"
#include "billing/invoice_screen.h"
#include "billing/invoices_screen.h"
#include "billing/swipe_row.h"
#include "platform/file_dialogs.h"
#include "support/new_ticket_sheet.h"
#include "widgets/after_frame.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/calendar_grid.h"
#include "widgets/secondary_button.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include "support/scoped_time_zone.h"
#include "support/test_clock.h"

#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace test {
namespace {

// Now, for the client: Saturday 14 February 2026, noon in Berlin.
const QDateTime invoicesNow(QDate(2026, 2, 14), QTime(12, 0));

// The number is the id in capitals, so a test can recognise an invoice by its number in the saved
// PDF. An empty time leaves the field out, which makes the invoice undated.
QJsonObject purchaseJson(const char* id, const char* at, qint64 cents, const char* deviceId = "ph-1001") {
    QJsonObject json{{"id", id}, {"kind", "purchase"}, {"status", "paid"}, {"number", QString::fromUtf8(id).toUpper()},
                     {"plan", "cloud"}, {"term", "month"}, {"device_id", deviceId}, {"device_name", "Work phone"},
                     {"amount_cents", cents}, {"provider", "stripe"}};
    if (*at) json.insert(QStringLiteral("at"), QString::fromUtf8(at));
    return json;
}

// The card fields are there for every provider, so a Play or test top-up carries them as well.
QJsonObject topUpJson(const char* id, const char* at, qint64 cents, const char* provider = "stripe") {
    QJsonObject json{{"id", id}, {"kind", "topup"}, {"status", "paid"}, {"number", QString::fromUtf8(id).toUpper()},
                     {"amount_cents", cents}, {"provider", provider}, {"card_brand", "visa"}, {"card_last4", "4242"}};
    if (*at) json.insert(QStringLiteral("at"), QString::fromUtf8(at));
    return json;
}

// Holds the fixed time, the temporary folder and the helpers that the tests of both screens share.
// The helpers use window and shell from the base fixture, so they work only after enter() has
// succeeded.
class InvoicesTest : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        clock = std::make_unique<TestClock>();
        // Today decides the bounds of "This month" and "Last 3 months" and the last day the picker
        // offers, so the expected lists depend on it.
        clock->setNow(invoicesNow);
        ASSERT_TRUE(folder.isValid());
    }
    // The scripts go first: they are installed globally and hold references to this fixture or to
    // locals of a test that has already returned. The window is destroyed while the test clock is
    // still in place, and the base fixture is taken down last.
    void TearDown() override {
        DateRangePicker::script({});
        FileDialogs::script({});
        window.reset();
        clock.reset();
        BillingTest::TearDown();
    }

    void seed(const QJsonArray& invoices) {
        standin().control(QStringLiteral("invoices"),
                          QJsonObject{{"account", "demo@orvane.example"}, {"invoices", invoices}});
    }
    // The standard set: two top-ups and three purchases across the last months, one undated.
    void seedStandard() {
        // The first two lie one hour apart on either side of the local midnight that opens
        // December, where the last three months begin. Read as UTC dates, both would fall in
        // November. All purchases have the same phone name, so just the device id tells the other
        // phone's invoice apart.
        seed({purchaseJson("inv_dec_first", "2025-11-30T23:30:00Z", 999),   // 1 December, 00:30 in Berlin
              purchaseJson("inv_nov_last", "2025-11-30T22:30:00Z", 599),    // 30 November, 23:30 in Berlin
              topUpJson("inv_topup_feb", "2026-02-10T09:00:00Z", 1999),
              purchaseJson("inv_other_phone", "2026-02-03T09:00:00Z", 1499, "ph-1002"),
              purchaseJson("inv_undated", "", 1299)});
    }

    // A fatal failure inside enter() ends that function but not its caller, so it is checked here
    // and passed on as nullptr. Callers must assert the page before using it.
    InvoicesScreen* openList(InvoicesScreen::Options options) {
        enter();
        if (HasFatalFailure()) return nullptr;
        auto* page = new InvoicesScreen(std::move(options));
        shell->pane()->push(page);
        // Not "visible": a receipt opened at once may already cover the list.
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        drainEvents();
        return page;
    }
    // With allKinds the list mixes receipts and invoices and shows the kind chips. Without it, the
    // list holds the given kind and has no such chips. A device id narrows it to one phone.
    static InvoicesScreen::Options shape(InvoiceKind kind, bool allKinds, std::optional<QString> openInvoiceId = std::nullopt,
                                         std::optional<QString> deviceId = std::nullopt,
                                         std::optional<QString> subtitle = std::nullopt) {
        InvoicesScreen::Options options;
        options.kind = kind;
        options.allKinds = allKinds;
        options.openInvoiceId = std::move(openInvoiceId);
        options.deviceId = std::move(deviceId);
        options.subtitle = std::move(subtitle);
        return options;
    }
    static InvoicesScreen::Options everything() { return shape(InvoiceKind::purchase, true); }

    // Returns null when no visible chip has the label, which tests also use to prove that one is
    // absent. A chip on a hidden page does not count.
    AppChip* chip(const QString& label) const {
        for (AppChip* found : window->findChildren<AppChip*>())
            if (found->label() == label && found->isVisible()) return found;
        return nullptr;
    }
    // Null while the top page is something else, so tests can poll it until an invoice has opened.
    InvoiceScreen* invoiceScreen() const { return dynamic_cast<InvoiceScreen*>(shell->pane()->top()); }
    // The shown list's ids, in order.
    static QStringList ids(const InvoicesScreen* page) {
        QStringList out;
        for (const ApiInvoice& invoice : page->shownInvoices()) out << invoice.id();
        return out;
    }
    // Answers the save dialog with a fixed path, or with nullopt for a cancelled one, and records
    // what was asked. The coroutine reads its captures from the installed lambda, so the script
    // must stay in place while a save is running.
    void scriptSave(std::optional<QString> path) {
        FileDialogs::Script script;
        script.saveAs = [this, path](QString title, QString suggested) -> QCoro::Task<std::optional<QString>> {
            dialogTitle = title;
            suggestedName = suggested;
            co_return path;
        };
        FileDialogs::script(std::move(script));
    }
    // The fraction is of the row's width, and a negative one drags to the left. The mark for
    // running an action lies at 30 %.
    void swipe(SwipeRow* row, qreal fraction) {
        ASSERT_TRUE(row);
        swipeBy(row, int(row->width() * fraction));
    }
    void swipeBy(SwipeRow* row, int pixels) {
        ASSERT_TRUE(row);
        QWidget* face = row->row();
        // Points in the row's frame: the face itself moves with the drag.
        const QPoint from(row->width() / 2, row->height() / 2);
        const auto onFace = [&](int dx) { return face->mapFrom(row, from + QPoint(dx, 0)); };
        QTest::mousePress(face, Qt::LeftButton, {}, onFace(0));
        const int steps = 6;
        // Several small moves make this a drag instead of a jump. Multiplying before dividing
        // makes the last step land exactly: -151 gives -25, -50, -75, -100, -125, -151.
        for (int i = 1; i <= steps; ++i) QTest::mouseMove(face, onFace(pixels * i / steps));
        QTest::mouseRelease(face, Qt::LeftButton, {}, onFace(pixels));
        drainEvents();
    }
    // The open menu's entries, top to bottom.
    QStringList menuLabels() const {
        // Stays empty when the top route is not a menu, so a menu that failed to open shows up as
        // a mismatch.
        QStringList labels;
        if (auto* menu = qobject_cast<AppMenuRoute*>(top()))
            for (AppMenuRow* row : menu->findChildren<AppMenuRow*>()) labels << row->entry().label;
        return labels;
    }
    // Counts PDF requests for any invoice, so a second save started from another row would be
    // noticed too.
    int pdfRequests() { return standin().sentCount({}, QStringLiteral("/v1/billing/invoices/*/pdf")); }

    // Set when the fixture is constructed, before SetUp runs, so local dates in the test bodies
    // are Berlin dates.
    ScopedTimeZone zone{ScopedTimeZone::berlin};
    // Held by pointer so that TearDown can end it at the right moment, after the window and before
    // the base fixture.
    std::unique_ptr<TestClock> clock;
    QTemporaryDir folder;
    // This and the suggested name stay empty until a scripted dialog is asked for, which is how a
    // test proves that none was.
    QString dialogTitle;
    QString suggestedName;
};

TEST_F(InvoicesTest, PeriodsKindsAndTotals) {
    seedStandard();
    InvoicesScreen* page = openList(everything());
    ASSERT_TRUE(page);
    // Last 3 months in February: from 1 December, local midnight; the undated one never shows.
    EXPECT_EQ(ids(page), (QStringList{"inv_dec_first", "inv_topup_feb", "inv_other_phone"}));
    // 999 + 1999 + 1499 = 4497 cents. The mixed list calls its entries bills.
    EXPECT_EQ(page->summaryText(), QStringLiteral("3 bills · $44.97"));
    ASSERT_TRUE(chip(QStringLiteral("Last 3 months")));
    EXPECT_TRUE(chip(QStringLiteral("Last 3 months"))->isSelected());
    EXPECT_TRUE(chip(QStringLiteral("All"))->isSelected());

    click(chip(QStringLiteral("This month")));
    EXPECT_EQ(page->period(), InvoicePeriod::month);
    // The December purchase drops out: 1999 + 1499 = 3498.
    EXPECT_EQ(page->summaryText(), QStringLiteral("2 bills · $34.98"));

    // Choosing a kind keeps the period, so this is still February. Top-ups are counted as receipts
    // and purchases as invoices.
    click(chip(QStringLiteral("Top-ups")));
    EXPECT_EQ(page->summaryText(), QStringLiteral("1 receipt · $19.99"));
    click(chip(QStringLiteral("Phones")));
    EXPECT_EQ(page->summaryText(), QStringLiteral("1 invoice · $14.99"));
    click(chip(QStringLiteral("Last 3 months")));
    // Now the kind stays while the period changes: 999 + 1499 = 2498, without the top-up.
    EXPECT_EQ(page->summaryText(), QStringLiteral("2 invoices · $24.98"));

    // The summary and rows go, the empty text comes, when nothing is left in the period.
    seed({});
    // In June the last three months begin on 1 April, after everything seeded before.
    clock->setNow(QDateTime(QDate(2026, 6, 20), QTime(12, 0)));
    // This chip is already the chosen one. The period stays the same, but the list has to follow
    // the moved clock.
    click(chip(QStringLiteral("Last 3 months")));
    EXPECT_EQ(page->summaryText(), QString());
    // "Phones" is still chosen, hence invoices and not bills.
    EXPECT_EQ(page->emptyText(), QStringLiteral("No invoices in this period."));
    EXPECT_FALSE(page->list()->isVisible());
}

TEST_F(InvoicesTest, EmptyListsSayYet) {
    seed({});
    InvoicesScreen* page = openList(shape(InvoiceKind::topup, false));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->emptyText(), QStringLiteral("No receipts yet."));
    EXPECT_FALSE(chip(QStringLiteral("All")));   // one kind: no kind chips
    // A list of one kind also names that kind in its request to the service.
    const QJsonObject asked = standin().lastSent({}, QStringLiteral("/v1/billing/invoices"));
    EXPECT_TRUE(asked["query"].toString().contains(QLatin1String("kind=topup")));

}

TEST_F(InvoicesTest, ARefusedLoadShowsNothing) {
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/billing/invoices"),
                     {refusal(500, "internal", "Something broke.")});
    InvoicesScreen* page = openList(everything());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->summaryText(), QString());
    // A failed load must not look like an empty account, so there is no "No bills" text either.
    EXPECT_EQ(page->emptyText(), QString());
    EXPECT_EQ(toastText(), QString());
    EXPECT_FALSE(page->list()->isVisible());
    EXPECT_EQ(page->list()->count(), 0);
    // The spinner is looked up as an object first, because it exists after loading too and is
    // merely hidden.
    Spinner* spinner = page->findChild<Spinner*>();
    ASSERT_TRUE(spinner);
    EXPECT_FALSE(spinner->isVisible());
}

TEST_F(InvoicesTest, OnePhoneAndOneKindOnly) {
    seedStandard();
    // Asks for purchases of one phone. From the standard set, the top-up fails on kind,
    // inv_other_phone on its device, inv_nov_last on the period and inv_undated for lack of a
    // time.
    InvoicesScreen* page = openList(shape(InvoiceKind::purchase, false, std::nullopt, QStringLiteral("ph-1001"),
                                           QStringLiteral("Work phone")));
    ASSERT_TRUE(page);
    // The service answered every kind and phone: the screen keeps its own.
    EXPECT_EQ(ids(page), (QStringList{"inv_dec_first"}));
    EXPECT_EQ(page->summaryText(), QStringLiteral("1 invoice · $9.99"));
    bool subtitled = false;
    for (const StyledText* text : page->findChildren<StyledText*>()) subtitled |= text->text() == QStringLiteral("Work phone");
    EXPECT_TRUE(subtitled);
    EXPECT_TRUE(named(QStringLiteral("Invoices")) || page->accessibleName() == QStringLiteral("Invoices"));
}

TEST_F(InvoicesTest, ACustomRangeKeepsItsLastThreeMonths) {
    seedStandard();
    // Receives the range that the screen hands to the picker as its starting point. The script
    // writes to it by reference.
    std::optional<DateRange> offered;
    DateRangePicker::script([&](QDate first, QDate last, DateRange initial) -> std::optional<DateRange> {
        EXPECT_EQ(first, QDate(2021, 1, 1));
        EXPECT_EQ(last, QDate(2026, 2, 14));
        offered = initial;
        // Longer than three months, so the screen must cut it: three months before 31 May is 31
        // February, which runs on to 3 March.
        return DateRange{QDate(2025, 1, 1), QDate(2025, 5, 31)};
    });
    InvoicesScreen* page = openList(everything());
    ASSERT_TRUE(page);
    click(chip(QStringLiteral("Custom")));
    ASSERT_TRUE(offered);
    // With nothing picked before, the offer runs from the first day of the previous month to
    // today.
    EXPECT_EQ(*offered, (DateRange{QDate(2026, 1, 1), QDate(2026, 2, 14)}));
    EXPECT_EQ(toastText(), QStringLiteral("Showing the last three months of that range"));
    EXPECT_EQ(page->period(), InvoicePeriod::custom);
    EXPECT_EQ(page->customRange(), (DateRange{QDate(2025, 3, 3), QDate(2025, 5, 31)}));
    // The chip now shows the range instead of "Custom", and the test has to find it by this text
    // from here on.
    ASSERT_TRUE(chip(QStringLiteral("Mar 3 – May 31, 2025")));
    EXPECT_EQ(page->emptyText(), QStringLiteral("No bills in this period."));

    // Going back to a fixed period keeps the range for the next pick.
    click(chip(QStringLiteral("This month")));
    DateRangePicker::script([&](QDate, QDate, DateRange initial) -> std::optional<DateRange> {
        offered = initial;
        return DateRange{QDate(2026, 2, 10), QDate(2026, 2, 10)};
    });
    // The chip keeps its range text while another period is chosen, and clicking it asks the
    // picker again instead of reusing the range at once.
    click(chip(QStringLiteral("Mar 3 – May 31, 2025")));
    EXPECT_EQ(*offered, (DateRange{QDate(2025, 3, 3), QDate(2025, 5, 31)}));
    // A range of one day is allowed and covers that whole day.
    EXPECT_EQ(ids(page), (QStringList{"inv_topup_feb"}));
}

TEST_F(InvoicesTest, TheRangeSheetPicksBothEnds) {
    seedStandard();
    InvoicesScreen* page = openList(everything());
    ASSERT_TRUE(page);
    // No picker script is installed here, so the click opens the real sheet.
    click(chip(QStringLiteral("Custom")));
    ASSERT_TRUE(waitUntil([&] { return shown<DateRangeSheet>() != nullptr; }));
    DateRangeSheet* sheet = shown<DateRangeSheet>();
    // It starts on the previous month's first day up to today, editing the start.
    EXPECT_EQ(sheet->range(), (DateRange{QDate(2026, 1, 1), QDate(2026, 2, 14)}));
    EXPECT_EQ(sheet->startChip()->label(), QStringLiteral("From Jan 1, 2026"));
    EXPECT_FALSE(sheet->editingEnd());
    CalendarGrid* calendar = sheet->calendar();
    // Clicks the middle of a day's cell. The day must be in the month on display, otherwise its
    // cell is empty. The ASSERT ends just this lambda, and the range checks that follow would then
    // fail.
    const auto pick = [&](const QDate& day) {
        const QRectF cell = calendar->dayRect(day);
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseClick(calendar, Qt::LeftButton, {}, cell.center().toPoint());
        drainEvents();
    };
    pick(QDate(2026, 1, 20));
    EXPECT_TRUE(sheet->editingEnd());   // the start set, the end comes next
    pick(QDate(2026, 1, 31));
    EXPECT_EQ(sheet->range(), (DateRange{QDate(2026, 1, 20), QDate(2026, 1, 31)}));
    // A start after the end brings the end along.
    click(sheet->startChip());
    // The calendar still shows January, where the 5 February cell cannot be clicked.
    QTest::keyClick(calendar, Qt::Key_PageDown);   // on to February
    pick(QDate(2026, 2, 5));
    // The new start lies after the end of 31 January, so the end moves to the same day instead of
    // leaving a reversed range.
    EXPECT_EQ(sheet->range(), (DateRange{QDate(2026, 2, 5), QDate(2026, 2, 5)}));
    EXPECT_EQ(sheet->endChip()->label(), QStringLiteral("To Feb 5, 2026"));
    click(sheet->applyButton());
    // The page takes over the range after the sheet is applied, not while days are being picked.
    ASSERT_TRUE(waitUntil([&] { return page->period() == InvoicePeriod::custom; }));
    EXPECT_EQ(page->customRange(), (DateRange{QDate(2026, 2, 5), QDate(2026, 2, 5)}));
    EXPECT_EQ(toastText(), QString());   // within three months: nothing to say
    // The seeded February invoices are from the 3rd and the 10th, so the 5th has none.
    EXPECT_EQ(page->emptyText(), QStringLiteral("No bills in this period."));
}

TEST_F(InvoicesTest, OnlyTheRowsInViewExist) {
    QJsonArray many;
    // Eighty invoices of 100 cents give the $80.00 below, far more rows than fit in view. The byte
    // array has to live until purchaseJson has read its pointer.
    for (int i = 0; i < 80; ++i) {
        const QByteArray id = "inv_many_" + QByteArray::number(i);
        many.append(purchaseJson(id.constData(), "2026-02-10T09:00:00Z", 100));
    }
    seed(many);
    InvoicesScreen* page = openList(everything());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->summaryText(), QStringLiteral("80 bills · $80.00"));
    // Counts visible rows alone, since a row kept for reuse may remain a hidden child of the list.
    const auto rowsShown = [&] {
        int shown = 0;
        for (const SwipeRow* row : page->list()->findChildren<SwipeRow*>()) shown += row->isVisible();
        return shown;
    };
    // rowOf returns null for an invoice that has no row at the moment, even though the summary
    // counts it.
    EXPECT_TRUE(page->list()->rowOf(QStringLiteral("inv_many_0")));
    EXPECT_FALSE(page->list()->rowOf(QStringLiteral("inv_many_79")));
    // A generous limit: the point is that the number of rows follows the view and not the 80
    // invoices.
    EXPECT_LT(rowsShown(), 30);
    // Looks among the page's direct children alone, so a scroll area nested deeper cannot be
    // picked by mistake.
    QScrollBar* bar = page->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly)->verticalScrollBar();
    bar->setValue(bar->maximum());
    drainEvents();
    EXPECT_TRUE(page->list()->rowOf(QStringLiteral("inv_many_79")));
    EXPECT_FALSE(page->list()->rowOf(QStringLiteral("inv_many_0")));
    EXPECT_LT(rowsShown(), 30);
    // A row handed another invoice by the scroll acts on its new one.
    click(page->list()->rowOf(QStringLiteral("inv_many_79"))->row());
    ASSERT_TRUE(waitUntil([&] { return invoiceScreen() != nullptr; }));
    // A reused row that still held its earlier invoice would open the wrong one here.
    EXPECT_EQ(invoiceScreen()->invoice().id(), QStringLiteral("inv_many_79"));
}

TEST_F(InvoicesTest, OpensTheReceiptItWasAskedFor) {
    seedStandard();
    // The list loads first and then puts the receipt on top of itself, so the invoice screen is
    // waited for separately.
    InvoicesScreen* page = openList(shape(InvoiceKind::topup, false, QStringLiteral("inv_topup_feb")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return invoiceScreen() != nullptr; }));
    EXPECT_EQ(invoiceScreen()->invoice().id(), QStringLiteral("inv_topup_feb"));
    EXPECT_EQ(invoiceScreen()->label(), QStringLiteral("Wallet top-up · Card"));
}

TEST_F(InvoicesTest, OnlyAReceiptIsOpenedByItsId) {
    struct OpenCase {
        const char* id;
        bool opens;
    };
    // Both ids are in the seeded list and within the period, so the kind alone decides.
    const OpenCase cases[] = {{"inv_topup_feb", true}, {"inv_dec_first", false}};
    seedStandard();
    enter();
    ASSERT_FALSE(HasFatalFailure());
    // Remembered so that each round can return to the same pane, however many pages it pushed.
    const int depth = shell->pane()->depth();
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.id);
        // The list is set to all kinds, with purchase as its nominal kind. A receipt's id still
        // opens, while a purchase's id does not.
        auto* page = new InvoicesScreen(shape(InvoiceKind::purchase, true, QString::fromUtf8(c.id)));
        shell->pane()->push(page);
        ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
        if (c.opens) {
            ASSERT_TRUE(waitUntil([&] { return invoiceScreen() != nullptr; }));
            EXPECT_EQ(invoiceScreen()->invoice().id(), QString::fromUtf8(c.id));
        } else {
            // The id is looked up after the list's next frame: let one pass before judging.
            bool painted = false;
            afterNextFrame(page, [&] { painted = true; });
            // Paints at once, so the frame that the callback waits for does come.
            page->repaint();
            ASSERT_TRUE(waitUntil([&] { return painted; }));
            drainEvents();
            EXPECT_EQ(shell->pane()->top(), page);
        }
        // The first round has two pages to close, the receipt and the list under it, and the
        // second has one. The leaving page is compared by address and never read, since it may be
        // gone by then.
        while (shell->pane()->depth() > depth) {
            QWidget* leaving = shell->pane()->top();
            shell->pane()->maybePop();
            ASSERT_TRUE(waitUntil([&] { return shell->pane()->top() != leaving; }));
        }
    }
}

TEST_F(InvoicesTest, RowsOpenSwipeAndOfferTheirMenu) {
    seedStandard();
    InvoicesScreen* page = openList(everything());
    ASSERT_TRUE(page);
    SwipeRow* receipt = page->list()->rowOf(QStringLiteral("inv_topup_feb"));
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->objectName(), QStringLiteral("invoice-inv_topup_feb"));
    EXPECT_FALSE(receipt->end());   // a receipt has no "Report a problem" side
    SwipeRow* purchase = page->list()->rowOf(QStringLiteral("inv_dec_first"));
    ASSERT_TRUE(purchase);
    // Guards the access below: the end side is optional, and receipts have none.
    ASSERT_TRUE(purchase->end());
    EXPECT_EQ(purchase->end()->label, QStringLiteral("Report a problem"));

    // Swiping a receipt left does nothing, and it stays in place.
    swipe(receipt, -0.5);
    // Without an end side there is nothing to reveal, so the row does not stay shifted.
    EXPECT_EQ(receipt->offset(), 0);
    EXPECT_EQ(pdfRequests(), 0);
    EXPECT_EQ(shell->pane()->top(), page);

    // A short drag runs nothing and is no tap either.
    swipe(purchase, 0.2);
    // 20 % is short of the mark, so the row slides back. The release must not count as a click
    // either, or the invoice would open.
    EXPECT_EQ(purchase->offset(), 0);
    EXPECT_EQ(shell->pane()->top(), page);

    // Past 30 % to the left: the problem report, about the row's title.
    swipe(purchase, -0.45);
    ASSERT_TRUE(waitUntil([&] { return shown<NewTicketSheet>() != nullptr; }));
    // The subject is built from the term, phone and plan that title the row.
    EXPECT_EQ(shown<NewTicketSheet>()->subject(), QStringLiteral("About 1 month · Work phone · Cloud"));
    EXPECT_EQ(shown<NewTicketSheet>()->invoiceId(), QStringLiteral("inv_dec_first"));
    // The row returns to its place once the action has started, so it is not left half open behind
    // the sheet.
    EXPECT_EQ(purchase->offset(), 0);
    // The sheet has to go before the next click, which is meant for the list.
    closeTop();

    // Right-click: the menu at the pointer, the extra entries first, then the start and end sides.
    QTest::mouseClick(purchase->row(), Qt::RightButton, {}, QPoint(24, 12));
    drainEvents();
    EXPECT_EQ(menuLabels(), (QStringList{"Open invoice", "Save PDF", "Report a problem"}));
    closeTop();
    // Kept in a variable because the menu's position is compared with it below.
    const QPoint pointer(20, 10);
    QTest::mouseClick(receipt->row(), Qt::RightButton, {}, pointer);
    drainEvents();
    auto* menu = qobject_cast<AppMenuRoute*>(top());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuLabels(), (QStringList{"Open receipt", "Save PDF"}));
    // Both points are mapped to the window, the one frame they share: the menu's top left corner
    // sits exactly where the pointer was.
    EXPECT_EQ(menu->card()->mapTo(window.get(), QPoint(0, 0)), receipt->row()->mapTo(window.get(), pointer));
    click(named(QStringLiteral("Open receipt")));
    ASSERT_TRUE(waitUntil([&] { return invoiceScreen() != nullptr; }));
    EXPECT_EQ(invoiceScreen()->invoice().id(), QStringLiteral("inv_topup_feb"));
}

TEST_F(InvoicesTest, OnlyADragPastTheMarkRuns) {
    seedStandard();
    InvoicesScreen* page = openList(everything());
    ASSERT_TRUE(page);
    SwipeRow* purchase = page->list()->rowOf(QStringLiteral("inv_dec_first"));
    ASSERT_TRUE(purchase);
    purchase->resize(500, purchase->height());   // its mark falls on a whole pixel: 150
    drainEvents();
    // Pending layout work has run by now and could have set the width back. At any other width the
    // two distances below would prove nothing.
    ASSERT_EQ(purchase->width(), 500);
    // A drag of exactly 150 pixels, 30 % of 500, does not run the action. One pixel more does, so
    // the mark itself is excluded.
    swipeBy(purchase, -150);
    EXPECT_EQ(shown<NewTicketSheet>(), nullptr);
    EXPECT_EQ(purchase->offset(), 0);
    swipeBy(purchase, -151);
    ASSERT_TRUE(waitUntil([&] { return shown<NewTicketSheet>() != nullptr; }));
}

TEST_F(InvoicesTest, ALongPressOpensTheMenuAndIsNoTap) {
    seedStandard();
    InvoicesScreen* page = openList(everything());
    ASSERT_TRUE(page);
    SwipeRow* purchase = page->list()->rowOf(QStringLiteral("inv_dec_first"));
    ASSERT_TRUE(purchase);
    // Presses without moving or releasing, so that time alone can turn this into a long press.
    QTest::mousePress(purchase->row(), Qt::LeftButton, {}, QPoint(30, 20));
    // Moves the test clock by the whole delay, so the timer fires without real waiting.
    clock->advance(SwipeRow::longPressDelay);
    drainEvents();
    QTest::mouseRelease(purchase->row(), Qt::LeftButton, {}, QPoint(30, 20));
    drainEvents();
    ASSERT_TRUE(qobject_cast<AppMenuRoute*>(top()));
    EXPECT_TRUE(named(QStringLiteral("Open invoice")));
    EXPECT_TRUE(named(QStringLiteral("Report a problem")));
    EXPECT_EQ(shell->pane()->top(), page);   // the release opened nothing
    // The menu must be closed before the row can take keys again.
    closeTop();
    // From the keyboard: the menu key on the focused row.
    purchase->row()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(purchase->row(), Qt::Key_Menu);
    drainEvents();
    ASSERT_TRUE(qobject_cast<AppMenuRoute*>(top()));
    EXPECT_TRUE(named(QStringLiteral("Save PDF")));
    closeTop();
    // A plain click opens the invoice.
    click(purchase->row());
    ASSERT_TRUE(waitUntil([&] { return invoiceScreen() != nullptr; }));
    EXPECT_EQ(invoiceScreen()->label(), QStringLiteral("1 month · Work phone · Cloud"));
}

TEST_F(InvoicesTest, SwipingRightSavesThePdf) {
    seedStandard();
    const QString path = folder.filePath(QStringLiteral("saved.pdf"));
    // The dialog answers with a path in the temporary folder, which is removed after the test.
    scriptSave(path);
    InvoicesScreen* page = openList(everything());
    ASSERT_TRUE(page);
    // To the right is the start side, which saves the PDF for receipts and invoices alike.
    swipe(page->list()->rowOf(QStringLiteral("inv_topup_feb")), 0.45);
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Invoice saved"); }));
    EXPECT_EQ(dialogTitle, QStringLiteral("Save invoice"));
    // The name comes from the invoice's date, not from its number or id.
    EXPECT_EQ(suggestedName, QStringLiteral("rozorodive-feb-10-2026.pdf"));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The number is the id in capitals, so this shows that the right invoice's file was written.
    EXPECT_TRUE(bytes.contains("INV_TOPUP_FEB"));
    EXPECT_FALSE(page->savingId());
}

TEST_F(InvoicesTest, OnePdfAtATimeAndTheMarkClearsOnRefusal) {
    seedStandard();
    // The answer is held for a second of the service's time, which leaves the save running while
    // the test looks at it.
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/billing/invoices/inv_topup_feb/pdf"),
                     {QJsonObject{{"status", 501}, {"hold_ms", 1000},
                                  {"body", QJsonObject{{"error", QJsonObject{{"code", "not_implemented"},
                                                                            {"message", "Not yet."}}}}}}});
    InvoicesScreen* page = openList(everything());
    ASSERT_TRUE(page);
    swipe(page->list()->rowOf(QStringLiteral("inv_topup_feb")), 0.45);
    ASSERT_TRUE(waitUntil([&] { return pdfRequests() == 1; }));
    EXPECT_EQ(page->savingId(), QStringLiteral("inv_topup_feb"));
    // Kept for the check at the end: the same row must first show the saving mark and then lose
    // it.
    auto* face = qobject_cast<InvoiceRowView*>(page->list()->rowOf(QStringLiteral("inv_topup_feb"))->row());
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->saving());
    // A second save while the first runs asks for nothing.
    swipe(page->list()->rowOf(QStringLiteral("inv_dec_first")), 0.45);
    // The count covers PDF requests for all invoices, so one means that the second row asked for
    // nothing.
    EXPECT_EQ(pdfRequests(), 1);
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Invoice PDFs aren't available yet"); }));
    // A refusal must clear the mark as well, or no further PDF could be saved from this list.
    EXPECT_FALSE(page->savingId());
    EXPECT_FALSE(face->saving());
}

// A page covered by another is still there: its PDF is still saved when the bytes arrive.
TEST_F(InvoicesTest, ASaveGoesOnUnderAPageOpenedMeanwhile) {
    seedStandard();
    // A few bytes are enough here, as the test checks that the file is written and not what it
    // holds.
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/billing/invoices/inv_topup_feb/pdf"),
                     {QJsonObject{{"raw", "%PDF-1.4\n%%EOF\n"}, {"content_type", "application/pdf"}, {"hold_ms", 1000}}});
    const QString path = folder.filePath(QStringLiteral("covered.pdf"));
    scriptSave(path);
    InvoicesScreen* page = openList(everything());
    ASSERT_TRUE(page);
    swipe(page->list()->rowOf(QStringLiteral("inv_topup_feb")), 0.45);
    ASSERT_TRUE(waitUntil([&] { return pdfRequests() == 1; }));
    click(page->list()->rowOf(QStringLiteral("inv_dec_first"))->row());
    // Waits for the list to be really hidden, so that the answer arrives while the page is
    // covered.
    ASSERT_TRUE(waitUntil([&] { return invoiceScreen() != nullptr && page->isHidden(); }));
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Invoice saved"); }));
    EXPECT_EQ(dialogTitle, QStringLiteral("Save invoice"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(page->savingId());
}

// A page the user has left asks no dialog, even while it fades out.
TEST_F(InvoicesTest, ALeftPageAsksNoDialog) {
    seedStandard();
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/billing/invoices/inv_dec_first/pdf"),
                     {QJsonObject{{"raw", "%PDF-1.4\n%%EOF\n"}, {"content_type", "application/pdf"}, {"hold_ms", 1000}}});
    // Installed although no dialog should open: if one were asked for, it would be recorded in
    // dialogTitle.
    scriptSave(folder.filePath(QStringLiteral("left.pdf")));
    enter();
    ASSERT_FALSE(HasFatalFailure());
    auto* page = new InvoiceScreen(ApiInvoice(purchaseJson("inv_dec_first", "2025-11-30T23:30:00Z", 999)), QStringLiteral("x"));
    shell->pane()->push(page);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    click(page->downloadButton());
    ASSERT_TRUE(waitUntil([&] { return pdfRequests() == 1; }));
    // The page may be deleted while it leaves. QPointer turns null then, where the raw pointer
    // would dangle.
    const QPointer<InvoiceScreen> left(page);
    shell->pane()->maybePop();
    // The pane already counts the page as left, before the held answer is released.
    ASSERT_NE(shell->pane()->top(), page);
    standin().advance(std::chrono::milliseconds(1000));
    // Let the answer arrive and be dropped.
    ASSERT_TRUE(waitUntil([&] { return !left || !left->saving(); }));
    drainEvents();
    EXPECT_EQ(dialogTitle, QString());
    EXPECT_EQ(toastText(), QString());
}

TEST_F(InvoicesTest, ACancelledDialogSavesNothing) {
    seedStandard();
    // nullopt is the answer of a dialog the user cancelled.
    scriptSave(std::nullopt);
    InvoicesScreen* page = openList(everything());
    ASSERT_TRUE(page);
    swipe(page->list()->rowOf(QStringLiteral("inv_dec_first")), 0.45);
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Invoice not saved"); }));
    // Named from the time as the service sent it (30 November, 23:30 UTC), not the local day.
    EXPECT_EQ(suggestedName, QStringLiteral("rozorodive-nov-30-2025.pdf"));
    // Cancelling ends the save like any other outcome, so the next one can start.
    EXPECT_FALSE(page->savingId());
}

TEST_F(InvoicesTest, ThePdfSwitchAnswers501) {
    // Makes the service refuse PDFs by itself, with no answer scripted for a single path.
    standin().configure({{"invoice_pdfs_missing", 1}});
    seedStandard();
    enter();
    ASSERT_FALSE(HasFatalFailure());
    const ApiInvoice invoice(topUpJson("inv_topup_feb", "2026-02-10T09:00:00Z", 1999));
    auto* page = new InvoiceScreen(invoice, QStringLiteral("Wallet top-up · Card"));
    shell->pane()->push(page);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    click(page->downloadButton());
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Invoice PDFs aren't available yet"); }));
    EXPECT_FALSE(page->saving());
    EXPECT_TRUE(page->downloadButton()->isEnabled());
    // Turns the switch off again, so the service offers PDFs once more.
    standin().configure({{"invoice_pdfs_missing", 0}});
}

TEST_F(InvoicesTest, OtherRefusalsSayWhatTheServiceSaid) {
    seedStandard();
    enter();
    ASSERT_FALSE(HasFatalFailure());
    // The page is built from local data, and the seeded list has no inv_gone. The service
    // therefore refuses the PDF, and its own message is shown unchanged.
    auto* page = new InvoiceScreen(ApiInvoice(purchaseJson("inv_gone", "2026-02-01T09:00:00Z", 999)), QStringLiteral("x"));
    shell->pane()->push(page);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    click(page->downloadButton());
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("There is no such invoice on this account."); }));
    EXPECT_FALSE(page->saving());
}

// Either the status or the code alone says the service has no PDFs yet.
TEST_F(InvoicesTest, A501OrNotImplementedSaysPdfsAreNotThereYet) {
    struct RefusalCase {
        int status;
        const char* code;
        const char* toast;
    };
    // The first three reach the same text by status, by code, or by code despite a 404. The last
    // has neither sign, so the service's message is shown.
    const RefusalCase cases[] = {
        {501, "other_code", "Invoice PDFs aren't available yet"},
        {400, "not_implemented", "Invoice PDFs aren't available yet"},
        {404, "not_implemented", "Invoice PDFs aren't available yet"},
        {404, "invoice_not_found", "The service said no."},
    };
    seedStandard();
    enter();
    ASSERT_FALSE(HasFatalFailure());
    auto* page = new InvoiceScreen(ApiInvoice(purchaseJson("inv_dec_first", "2025-11-30T23:30:00Z", 999)), QStringLiteral("x"));
    shell->pane()->push(page);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.code);
        standin().script(QStringLiteral("GET"), QStringLiteral("/v1/billing/invoices/inv_dec_first/pdf"),
                         {refusal(c.status, c.code, "The service said no.")});
        click(page->downloadButton());
        ASSERT_TRUE(waitUntil([&] { return toastText() == QString::fromUtf8(c.toast); }));
        // The button is disabled while a save runs, so the next round's click needs this one to be
        // over.
        ASSERT_TRUE(waitUntil([&] { return !page->saving(); }));
        // Three cases expect the same text. A toast left over from one round would satisfy the
        // next round's wait before its answer had come.
        Toast::dismiss();
        ASSERT_TRUE(waitUntil([&] { return toastText().isEmpty(); }));
    }
}


struct SupportCase {
    const char* what;
    QJsonObject invoice;
    const char* button;
    // Empty means that the page shows no note at all.
    const char* note;
};

// Opens the page of one invoice directly, without a list under it. The invoice and label are
// handed in, so the service's data matters only once a PDF is requested.
class InvoicePage : public InvoicesTest {
protected:
    // Returns nullptr when signing in failed, so callers assert the page first.
    InvoiceScreen* openPage(const ApiInvoice& invoice, const QString& label) {
        enter();
        if (HasFatalFailure()) return nullptr;
        auto* page = new InvoiceScreen(invoice, label);
        shell->pane()->push(page);
        EXPECT_TRUE(waitUntil([&] { return page->isVisible(); }));
        drainEvents();
        return page;
    }
};

TEST_F(InvoicePage, OffersRefundOrProblemReport) {
    QJsonObject play = topUpJson("inv_play", "2026-02-01T09:00:00Z", 999, "play");
    // A copy of the Play top-up with 200 of its 999 cents refunded. Even a partial refund takes
    // the note away.
    QJsonObject partlyPlay = play;
    partlyPlay.insert(QStringLiteral("amount_refunded_cents"), 200);
    QJsonObject refundedCard = topUpJson("inv_ref", "2026-02-01T09:00:00Z", 999);
    refundedCard.insert(QStringLiteral("status"), QStringLiteral("refunded"));
    // A refund can be requested for card and test top-ups with nothing refunded yet. A Play top-up
    // sends the user to Google Play through its note. After any refund, and for purchases, a
    // problem report without a note remains.
    const SupportCase cases[] = {
        {"card top-up", topUpJson("inv_card", "2026-02-01T09:00:00Z", 1999), "Request a refund",
         "Refunds go back to the card you paid with, as long as the balance is still unspent."},
        {"test top-up", topUpJson("inv_dev", "", 500, "dev"), "Request a refund",
         "Refunds go back to the card you paid with, as long as the balance is still unspent."},
        {"Play top-up", play, "Report a problem",
         "Paid through Google Play: ask for a refund from your Google Play order history."},
        {"partly refunded Play top-up", partlyPlay, "Report a problem", ""},
        {"refunded card top-up", refundedCard, "Report a problem", ""},
        {"purchase", purchaseJson("inv_buy", "2026-02-01T09:00:00Z", 999), "Report a problem", ""},
    };
    enter();
    ASSERT_FALSE(HasFatalFailure());
    for (const SupportCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* page = new InvoiceScreen(ApiInvoice(c.invoice), QStringLiteral("Label"));
        shell->pane()->push(page);
        ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
        EXPECT_EQ(page->supportButton()->faceText(), QString::fromUtf8(c.button));
        EXPECT_EQ(page->noteText(), QString::fromUtf8(c.note));
        shell->pane()->maybePop();
        // Waits for the pane to be back on the earlier page before pushing the next one.
        ASSERT_TRUE(waitUntil([&] { return shell->pane()->top() != page; }));
    }
}

TEST_F(InvoicePage, ARefundRequestIsPrefilled) {
    // 2500 cents and the time on 1 February are what the prefilled subject must repeat as $25.00
    // and Feb 1, 2026.
    InvoiceScreen* page = openPage(ApiInvoice(topUpJson("inv_card", "2026-02-01T09:00:00Z", 2500)), QStringLiteral("Wallet top-up · Card"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->accessibleName(), QStringLiteral("Receipt"));
    click(page->supportButton());
    ASSERT_TRUE(waitUntil([&] { return shown<NewTicketSheet>() != nullptr; }));
    NewTicketSheet* sheet = shown<NewTicketSheet>();
    EXPECT_EQ(sheet->category(), SupportCategory::refund);
    EXPECT_EQ(sheet->subject(), QStringLiteral("Refund request: wallet top-up $25.00 on Feb 1, 2026"));
    // The text ends with an empty line, so whatever the user adds starts below it.
    EXPECT_EQ(sheet->messageText(), QStringLiteral("Please refund this top-up to the card I paid with. I have not spent it.\n\n"));
    EXPECT_EQ(sheet->invoiceId(), QStringLiteral("inv_card"));
}

TEST_F(InvoicePage, AProblemReportIsAboutTheLabel) {
    InvoiceScreen* page = openPage(ApiInvoice(purchaseJson("inv_buy", "2026-02-01T09:00:00Z", 999)),
                                   QStringLiteral("1 month · Work phone · Cloud"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->accessibleName(), QStringLiteral("Invoice"));
    // The address comes from the signed-in account, as the invoice JSON holds none.
    EXPECT_EQ(page->paper()->content().billedTo, QStringLiteral("demo@orvane.example"));
    click(page->supportButton());
    ASSERT_TRUE(waitUntil([&] { return shown<NewTicketSheet>() != nullptr; }));
    NewTicketSheet* sheet = shown<NewTicketSheet>();
    // A problem with an invoice goes to billing, unlike the refund request for a top-up.
    EXPECT_EQ(sheet->category(), SupportCategory::billing);
    EXPECT_EQ(sheet->subject(), QStringLiteral("About 1 month · Work phone · Cloud"));
    EXPECT_EQ(sheet->invoiceId(), QStringLiteral("inv_buy"));
}

TEST_F(InvoicePage, TheDownloadButtonWaitsForItsSave) {
    seedStandard();
    // Holding the answer gives the test time to see the button in its busy state.
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/billing/invoices/inv_dec_first/pdf"),
                     {QJsonObject{{"raw", "%PDF-1.4\n%%EOF\n"}, {"content_type", "application/pdf"}, {"hold_ms", 1000}}});
    const QString path = folder.filePath(QStringLiteral("invoice.pdf"));
    scriptSave(path);
    InvoiceScreen* page = openPage(ApiInvoice(purchaseJson("inv_dec_first", "2025-11-30T23:30:00Z", 999)), QStringLiteral("x"));
    ASSERT_TRUE(page);
    click(page->downloadButton());
    ASSERT_TRUE(waitUntil([&] { return pdfRequests() == 1; }));
    EXPECT_TRUE(page->saving());
    EXPECT_EQ(page->downloadButton()->faceText(), QStringLiteral("Saving…"));
    // A disabled button cannot start a second save of the same file.
    EXPECT_FALSE(page->downloadButton()->isEnabled());
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Invoice saved"); }));
    EXPECT_FALSE(page->saving());
    // The text returns to normal together with the saving mark, so the button can be used again.
    EXPECT_EQ(page->downloadButton()->faceText(), QStringLiteral("Download PDF"));
    EXPECT_TRUE(QFile::exists(path));
}

// Writing the file is not caught: it fails, and the button is usable again.
TEST_F(InvoicePage, AFailedWriteClearsTheMark) {
    seedStandard();
    // The folders in this path do not exist, so the file cannot be opened for writing, although
    // the download and the dialog succeed.
    scriptSave(folder.filePath(QStringLiteral("no/such/folder/invoice.pdf")));
    InvoiceScreen* page = openPage(ApiInvoice(purchaseJson("inv_dec_first", "2025-11-30T23:30:00Z", 999)), QStringLiteral("x"));
    ASSERT_TRUE(page);
    click(page->downloadButton());
    // saving() is also false before the save begins, so the request count is needed to tell a
    // finished save from one that never started.
    ASSERT_TRUE(waitUntil([&] { return pdfRequests() == 1 && !page->saving(); }));
    drainEvents();
    EXPECT_EQ(dialogTitle, QStringLiteral("Save invoice"));
    EXPECT_EQ(page->downloadButton()->faceText(), QStringLiteral("Download PDF"));
    EXPECT_TRUE(page->downloadButton()->isEnabled());
    // Whatever else is shown, a failed write must not be announced as saved.
    EXPECT_NE(toastText(), QStringLiteral("Invoice saved"));
}

}  // namespace
}  // namespace test
