#include "billing_fixture.h"

#include "billing/checkout_parts.h"
#include "billing/order_line.h"
#include "billing/renew_sheet.h"
#include "billing/subscription_action_bar.h"
#include "billing/subscription_screen.h"
#include "billing/subscription_upgrade.h"
#include "billing/upgrade_options_sheet.h"
#include "billing/upgrade_parts.h"
#include "billing/wallet_payment.h"
#include "state/catalogue_area.h"
#include "state/subscriptions_area.h"
#include "theme/stock_style.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_theme.h"
#include "widgets/fit_scroll.h"
#include "widgets/press_scale.h"
#include "widgets/settings_row.h"
#include "widgets/settings_group.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include "support/scroll_bar_parts.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace test;

namespace {

const QString renewShop = QStringLiteral("ph-1002");   // a week of Lite, offline, 4 days left
const QString renewWork = QStringLiteral("ph-1001");   // a month of Cloud, online
const QString renewRig = QStringLiteral("ph-1003");    // a quarter of Gaming, the biggest plan
// Both paths carry the id in renewShop, so scripts and counts that use them say nothing about
// requests for the other phones.
const QString renewExtendPath = QStringLiteral("/v1/devices/ph-1002/subscription/extend");
const QString renewQuotePath = QStringLiteral("/v1/devices/ph-1002/subscription/upgrade");
const QString renewUnverified = QStringLiteral("unverified@orvane.example");
// Enough for a week of Lite at 196 but not for a month at 599, which falls 99 short. Tests that
// switch between these two terms rely on the balance lying between the prices.
constexpr qint64 renewSeedBalance = 500;
constexpr qint64 renewLiteWeekCents = 196;
constexpr qint64 renewLiteMonthCents = 599;

// Builds one scripted reply with the error nested under the body. An empty `details` leaves the
// key out altogether, which is how a test gets a 402 that does not name its shortfall.
QJsonObject renewRefusal(int status, const char* code, const char* message, QJsonObject details = {}) {
    QJsonObject error{{"code", code}, {"message", message}};
    if (!details.isEmpty()) error.insert("details", details);
    return {{"status", status}, {"body", QJsonObject{{"error", error}}}};
}

// True when all of the options sheet's scrolling column is in sight, with no bar beside it.
bool optionsColumnWhole(const QWidget* sheet) {
    // Compares the height the content wants at the viewport's present width with the height it
    // has. The hidden bar alone would not settle it, since content can be too tall while no bar is
    // shown. A sheet without a FitScroll counts as not whole.
    const FitScroll* scroll = sheet->findChild<FitScroll*>();
    return scroll && !scroll->verticalScrollBar()->isVisible() &&
           scroll->heightForWidth(scroll->viewport()->width()) <= scroll->viewport()->height();
}

// The options sheet's height on the first frame it is painted, and whether its column was whole.
class FirstOptionsFrame final : public QObject {
public:
    // Installed on the application because the sheet does not exist yet; the watcher therefore has
    // to be built before the sheet is opened. Qt drops the filter when this object is destroyed.
    FirstOptionsFrame() { qApp->installEventFilter(this); }

    // Empty until a frame has been seen, and also the latch that keeps later paints from
    // overwriting the first.
    std::optional<int> height;
    bool whole = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Paints of other widgets are passed over. The match is on the AppSheet that is being
        // painted, and its parent then tells whether it belongs to the upgrade options.
        if (height || event->type() != QEvent::Paint || !qobject_cast<AppSheet*>(watched)) return false;
        if (auto* sheet = qobject_cast<UpgradeSheet*>(static_cast<QWidget*>(watched)->parentWidget())) {
            // A filter runs before the widget gets its event, so these are the measures the first
            // frame is about to be painted with.
            height = sheet->height();
            whole = optionsColumnWhole(sheet);
        }
        // False lets the paint go on to the widget; true would swallow it and leave the sheet
        // undrawn.
        return false;
    }
};

// The dark palette, current for the tests that follow, once a test that switched it ends.
struct OptionsPaletteBack {
    // Done in a destructor so that it also runs when an ASSERT returns from the test early.
    ~OptionsPaletteBack() { applyPalette(AppPalette::darkPalette()); }
};

// Keeps the page under the sheets and what the sheets answered. The open helpers return once their
// sheet is shown, not once it closes, and they use `bare`, so openBare has to come first.
// GoogleTest builds a new fixture for each test, so the flags start false, but a test that opens a
// sheet twice must clear its flag itself before waiting on it again.
class Renewing : public BillingTest {
protected:
    // Signed in as `email`, the phone's subscription page pushed into the pane and shown.
    SubscriptionScreen* openPage(const QString& id, bool openExtend = false,
                                 const QString& email = QStringLiteral("demo@orvane.example")) {
        enter(email);
        // A fatal failure inside enter() ends only enter(), so it is looked for here. The null
        // page then stops the caller at its own ASSERT.
        if (HasFatalFailure()) return nullptr;
        auto* page = new SubscriptionScreen(id, openExtend);
        shell->pane()->push(page);
        // Being visible is not enough: the page must also have its phone before its buttons and
        // labels mean anything.
        EXPECT_TRUE(waitUntil([&] { return page->isVisible() && page->showsPhone(); }));
        drainEvents();
        return page;
    }
    // A bare page in the window to open sheets over, as the subscription page does.
    QWidget* openBare(const QString& email = QStringLiteral("demo@orvane.example")) {
        enter(email);
        auto* page = new QWidget;
        page->setAccessibleName(QStringLiteral("Subscription page"));
        shell->pane()->push(page);
        drainEvents();
        bare = page;
        return page;
    }
    // Opens the renew sheet over the bare page; `renewed` holds its answer once it closed.
    void openRenew(const QString& id) {
        // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
        // into the coroutine's frame, while captures would live in the lambda object, which is
        // gone by the time the sheet answers.
        detach([](Renewing* self, QWidget* context, QString phoneId) -> QCoro::Task<> {
            // Resumes when the sheet has closed. The flag is set after the answer is stored, so
            // whoever waits for `renewClosed` can read `renewed` straight away.
            self->renewed = co_await showRenewSheet(context, phoneId);
            self->renewClosed = true;
        }(this, bare, id), "test");
        // Ends this helper alone if the sheet fails to appear; the test that called it goes on to
        // its next line.
        ASSERT_TRUE(waitUntil([&] { return renew() != nullptr; }));
        drainEvents();
    }
    void openOptions(const QString& id) {
        // Works as openRenew does, with `choice` and `optionsClosed`. Neither is reset here, so on
        // a second opening the flag may still be true from the first.
        detach([](Renewing* self, QWidget* context, QString phoneId) -> QCoro::Task<> {
            self->choice = co_await showUpgradeOptions(context, phoneId);
            self->optionsClosed = true;
        }(this, bare, id), "test");
        ASSERT_TRUE(waitUntil([&] { return options() != nullptr; }));
        drainEvents();
    }
    // Looked up on each call rather than kept, so it turns null when the sheet is no longer shown.
    // Tests wait on that change in both directions.
    RenewSheet* renew() const { return shown<RenewSheet>(); }
    UpgradeSheet* options() const { return shown<UpgradeSheet>(); }
    // Waits for the quote's answer, either way.
    void quoteRead() {
        // Loading ends on a refusal as well as on a quote, so a test has to check errorText() or
        // quote() to learn which one came.
        ASSERT_TRUE(waitUntil([&] { return options() && !options()->loading(); }));
        drainEvents();
    }
    // Null when no tile carries the term, as happens when the plan does not sell it. The renew
    // sheet must be open.
    TermTile* tile(BillingTerm term) const {
        for (TermTile* tile : renew()->tiles())
            if (tile->term() == term) return tile;
        return nullptr;
    }
    // Marks a selected tile with a star, as in "1 week*", so that a single list comparison covers
    // which terms are offered, their order and the selection.
    QStringList tileLabels() const {
        QStringList labels;
        for (const TermTile* tile : renew()->tiles()) labels << tile->term().label() + (tile->isSelected() ? "*" : "");
        return labels;
    }
    // Matches the plan's shown name, such as "Pro", not its id "pro", and gives null when no row
    // has that name.
    UpgradeOptionRow* optionRow(const QString& plan) const {
        for (UpgradeOptionRow* row : options()->rows())
            if (row->planName() == plan) return row;
        return nullptr;
    }
    // Refers to the app's own record, not a copy: a test can edit it and then call
    // notifyListeners() to have the change shown. The phone must still be known, so this cannot be
    // used after forget().
    RozorOdive& phone(const QString& id) { return *state.phones().findDevice(id); }
    // The requests that have reached the stand-in, answered or still held.
    qsizetype reached(const QString& method, const QString& path) { return standin().sentCount(method, path); }
    QList<QJsonObject> sent(const QString& method, const QString& path) { return standin().answered(method, path); }


    void setBalance(qint64 cents) {
        standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", cents}});
        run(state.wallet().loadWallet());
        drainEvents();
    }
    void withoutWallet() {
        // The script holds one reply and is used up by the read on the next line. A test in which
        // the wallet is read once more has to script another 404, or the ordinary answer brings
        // the wallet back.
        standin().script("GET", "/v1/billing/wallet", QJsonArray{refusal(404, "unknown", "No such route.")});
        run(state.wallet().loadWallet());
        ASSERT_FALSE(state.wallet().walletAvailable());
        drainEvents();
    }

    // Turns null by itself if the page is destroyed, so it never dangles between two openings.
    QPointer<QWidget> bare;
    // Empty both before the sheet closes and after it was closed without a term; `renewClosed`
    // tells the two apart.
    std::optional<BillingTerm> renewed;
    bool renewClosed = false;
    // Likewise empty until a plan is chosen, so read it together with `optionsClosed`.
    std::optional<UpgradeChoice> choice;
    bool optionsClosed = false;
};

}  // namespace

// ---- The renew sheet

TEST(RenewPayment, TheWalletDecidesWhetherTheBillCanBePaid) {
    // The bill is 599 cents in each row, so only the balance, the wallet and the address vary. A
    // balance of 500 is 99 short, 599 is just enough, and -1250 is treated as 0, which makes the
    // shortfall 599 rather than 1849.
    struct Case {
        const char* what;
        // No value means the balance has not been read. With a wallet that keeps the sheet
        // checking; without one it is the normal state and does not block paying.
        std::optional<qint64> balance;
        bool wallet;
        bool verified;
        RenewSheet::Payment expected;
    };
    const Case cases[] = {
        {"balance not read", std::nullopt, true, true, {.checking = true, .shortfallCents = 0, .isShort = false, .enabled = false}},
        {"covered", 600, true, true, {.checking = false, .shortfallCents = 0, .isShort = false, .enabled = true}},
        {"exactly covered", 599, true, true, {.checking = false, .shortfallCents = 0, .isShort = false, .enabled = true}},
        {"short", 500, true, true, {.checking = false, .shortfallCents = 99, .isShort = true, .enabled = false}},
        {"owed counts as nothing", -1250, true, true, {.checking = false, .shortfallCents = 599, .isShort = true, .enabled = false}},
        {"address unconfirmed", 600, true, false, {.checking = false, .shortfallCents = 0, .isShort = false, .enabled = false}},
        // Without a wallet there is no balance to wait for: the service judges the bill.
        {"no wallet", std::nullopt, false, true, {.checking = false, .shortfallCents = 0, .isShort = false, .enabled = true}},
        {"no wallet, unconfirmed", std::nullopt, false, false, {.checking = false, .shortfallCents = 0, .isShort = false, .enabled = false}},
    };
    for (const Case& c : cases) {
        // The rows share one EXPECT, so the trace is what names the row that failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RenewSheet::paymentFor(renewLiteMonthCents, c.balance, c.wallet, c.verified), c.expected);
    }
}

// The phone's own term wins if it is among those offered, otherwise the first one offered is
// taken.
TEST(RenewStart, StartsOnThePhonesTermWhenThePlanSellsIt) {
    using T = BillingTerm;
    EXPECT_EQ(RenewSheet::startTerm({T::week, T::month}, T::week), T::week);
    EXPECT_EQ(RenewSheet::startTerm({T::month, T::year}, T::week), T::month);
    // With nothing offered there is no first term to fall back on, so the phone's own is kept.
    EXPECT_EQ(RenewSheet::startTerm({}, T::week), T::week);
}

// Walks one open sheet through an unread balance, a term it can pay, one it cannot, and back, and
// ends by paying for a day.
TEST_F(Renewing, TheSheetBillsTheChosenTermAndClosesWithIt) {
    openBare();
    openRenew(renewShop);
    // Taken before anything is clicked, as the base for the expected dates. A term is added to the
    // end of the paid time and not to today: 7 days for the week, 30 for the month.
    const QDateTime paidUntil = phone(renewShop).paidUntil;
    EXPECT_EQ(renew()->titleText(), "Renew Shop");
    EXPECT_EQ(renew()->headText(), "Lite · 1 week");
    EXPECT_EQ(renew()->chipTexts(), (QStringList{"USA", "Android 14"}));
    EXPECT_EQ(tileLabels(), (QStringList{"1 day", "1 week*", "1 month", "3 months", "1 year"}));
    EXPECT_EQ(renew()->amountLine()->value(), "$1.96");
    EXPECT_EQ(renew()->runsToLine()->value(), Fmt::dateLong(paidUntil.addDays(7)));
    EXPECT_EQ(renew()->dueText(), "$1.96");
    EXPECT_EQ(renew()->noteText(), QStringLiteral("Added on top of the current cycle, which runs to %1. The phone then runs to %2.")
                                       .arg(Fmt::dateLong(paidUntil), Fmt::dateLong(paidUntil.addDays(7))));
    // The balance has not been read: nothing can be paid yet.
    EXPECT_EQ(renew()->payButton()->label(), "Checking balance…");
    EXPECT_FALSE(renew()->payButton()->isEnabled());
    EXPECT_EQ(renew()->walletPayment()->balanceText(), "Balance: …");

    // The sheet stays open during this read, so the lines below also show that it picks up the
    // balance without being opened again.
    run(state.wallet().loadWallet());
    drainEvents();
    EXPECT_EQ(renew()->walletPayment()->balanceText(), "Balance: $5.00");
    EXPECT_EQ(renew()->payButton()->label(), "Pay $1.96");
    EXPECT_TRUE(renew()->payButton()->isEnabled());

    // A month is not the term the phone renews by, so the note gains the sentence about later
    // renewals that the week did not have.
    click(tile(BillingTerm::month));
    EXPECT_EQ(renew()->headText(), "Lite · 1 month");
    EXPECT_EQ(tileLabels(), (QStringList{"1 day", "1 week", "1 month*", "3 months", "1 year"}));
    EXPECT_EQ(renew()->runsToLine()->value(), Fmt::dateLong(paidUntil.addDays(30)));
    EXPECT_EQ(renew()->payButton()->label(), "Pay $5.99");
    EXPECT_TRUE(renew()->noteText().endsWith(", and renews every month at $5.99 from then on."));
    // A month costs more than the $5.00 on the wallet.
    EXPECT_FALSE(renew()->payButton()->isEnabled());
    EXPECT_EQ(renew()->walletPayment()->shortfallCents(), renewLiteMonthCents - renewSeedBalance);
    // Back on the phone's own term, nothing changes about its renewals.
    click(tile(BillingTerm::week));
    EXPECT_FALSE(renew()->noteText().contains("renews every"));
    EXPECT_TRUE(renew()->payButton()->isEnabled());
    // A day is neither the term the sheet started on nor the one tried before, so the answer below
    // can only come from this click.
    click(tile(BillingTerm::day));

    click(renew()->payButton());
    ASSERT_TRUE(waitUntil([&] { return renewClosed; }));
    EXPECT_EQ(renewed, BillingTerm::day);
    EXPECT_TRUE(sent("POST", renewExtendPath).isEmpty());   // the sheet itself sends nothing
}

// The phone is on a weekly term and its plan is cut down to the month and the quarter, so the
// sheet has to pick something other than the phone's own term.
TEST_F(Renewing, APlanThatNoLongerSellsThePhonesTermStartsOnItsFirstTerm) {
    openBare();
    RozorOdive& shop = phone(renewShop);
    QList<TermOffer> kept;
    for (const TermOffer& offer : shop.plan.terms)
        if (offer.termId == u"month" || offer.termId == u"quarter") kept << offer;
    // Stops here if the plan's own list lacks one of the two terms, before the labels below fail
    // for a less obvious reason.
    ASSERT_EQ(kept.size(), 2);
    shop.plan.terms = kept;
    state.notifyListeners();
    openRenew(renewShop);
    EXPECT_EQ(renew()->headText(), "Lite · 1 month");
    EXPECT_EQ(tileLabels(), (QStringList{"1 month*", "3 months"}));
    // The start term already differs from the phone's, so the renewal sentence is there before
    // anything is clicked.
    EXPECT_TRUE(renew()->noteText().endsWith(", and renews every month at $5.99 from then on."));
    click(tile(BillingTerm::threeMonths));
    EXPECT_TRUE(renew()->noteText().endsWith(", and renews every 3 months at " + renew()->dueText() + " from then on."));
}

TEST_F(Renewing, AChosenTermOnSaleShowsItsTagUnderThePriceAndThePartsAreNamed) {
    openBare();
    run(state.wallet().loadWallet());
    // Iterates by reference so that the offer in the app's own plan is changed. The sheet is
    // opened after the notification and starts with the sale in place.
    for (TermOffer& offer : phone(renewShop).plan.terms) {
        if (offer.termId != u"month") continue;
        offer.onSale = true;
        offer.saleLabel = QStringLiteral("Winter");
        offer.listPriceCents = offer.priceCents * 2;
    }
    state.notifyListeners();
    openRenew(renewShop);
    // The tag follows the chosen term, not the plan: with the month on sale and the week chosen,
    // there is none.
    EXPECT_FALSE(renew()->saleTag());   // the phone's own week is not on sale
    click(tile(BillingTerm::month));
    drainEvents();
    ASSERT_TRUE(renew()->saleTag());
    EXPECT_EQ(renew()->saleTag()->text(), "WINTER");
    EXPECT_TRUE(renew()->saleTag()->isVisibleTo(renew()));
    // The price's bottom edge and the tag's top edge are both mapped into the sheet's coordinates,
    // since positions inside different parents cannot be compared directly.
    const int priceBottom = renew()->price()->mapTo(renew(), QPoint(0, renew()->price()->height())).y();
    EXPECT_GE(renew()->saleTag()->mapTo(renew(), QPoint()).y(), priceBottom);

    const Plan& plan = phone(renewShop).plan;
    for (TermTile* each : renew()->tiles()) {
        SCOPED_TRACE(each->term().label().toStdString());
        // Looks the tile up by its accessible name and expects that very widget, so a missing name
        // or one that leads to another widget fails here.
        EXPECT_EQ(named(TermTile::semanticLabelFor(plan, each->term())), each);
    }
    EXPECT_TRUE(TermTile::semanticLabelFor(plan, BillingTerm::month).endsWith(", on sale"));
    // A month costs more than the $5.00 on the wallet.
    EXPECT_EQ(named("Wallet payment, balance $5.00, insufficient balance"), renew()->walletPayment());
}

// An empty offer list does not mean that nothing can be bought: the sheet falls back to the
// catalogue's supported terms, in their order, and keeps the phone's week selected.
TEST_F(Renewing, APlanWithoutOffersListsEverySupportedTerm) {
    openBare();
    phone(renewShop).plan.terms.clear();
    state.notifyListeners();
    openRenew(renewShop);
    QStringList expected;
    for (const BillingTerm term : CatalogueArea::supportedTerms())
        expected << term.label() + (term == BillingTerm::week ? "*" : "");
    EXPECT_EQ(tileLabels(), expected);
    EXPECT_EQ(renew()->headText(), "Lite · 1 week");
    EXPECT_FALSE(renew()->noteText().contains("renews every"));
}

// One sheet stays open through three balances against a price of 196: 100 leaves 96 short, -1250
// leaves 196 short, and 500 covers it.
TEST_F(Renewing, AShortBalanceIsTaggedAndCannotPay) {
    openBare();
    setBalance(100);
    openRenew(renewShop);
    EXPECT_TRUE(renew()->walletPayment()->tagShown());
    EXPECT_EQ(renew()->walletPayment()->shortfallCents(), renewLiteWeekCents - 100);
    EXPECT_EQ(renew()->payButton()->label(), "Pay $1.96");
    EXPECT_FALSE(renew()->payButton()->isEnabled());

    // Owed from a refund: the shortfall is the whole price, not more.
    setBalance(-1250);
    EXPECT_EQ(renew()->walletPayment()->shortfallCents(), renewLiteWeekCents);
    EXPECT_FALSE(renew()->payButton()->isEnabled());

    // Money added while the sheet is open lets it pay.
    setBalance(renewSeedBalance);
    EXPECT_FALSE(renew()->walletPayment()->tagShown());
    EXPECT_TRUE(renew()->payButton()->isEnabled());
}

// With no wallet there is no balance to compare, so the button offers the price at once instead of
// waiting on "Checking balance…". The wallet's part of the sheet is hidden.
TEST_F(Renewing, WithoutAWalletTheSheetCanStillPay) {
    openBare();
    withoutWallet();
    openRenew(renewShop);
    EXPECT_FALSE(renew()->walletPayment()->isVisibleTo(renew()));
    EXPECT_TRUE(renew()->divider()->isVisibleTo(renew()));   // the body still ends on it
    EXPECT_EQ(renew()->payButton()->label(), "Pay $1.96");
    EXPECT_TRUE(renew()->payButton()->isEnabled());
}

TEST_F(Renewing, AnUnconfirmedAddressSeesTheBannerAndCannotPay) {
    // The phone and a balance of 500 go to the unconfirmed account before it signs in. The week at
    // 196 is then covered, which leaves the address as the reason the button stays disabled.
    standin().control(QStringLiteral("hand_over"), QJsonObject{{"id", renewShop}, {"to", renewUnverified}});
    standin().control("wallet", QJsonObject{{"account", renewUnverified}, {"balance_cents", renewSeedBalance}});
    openBare(renewUnverified);
    run(state.wallet().loadWallet());
    openRenew(renewShop);
    EXPECT_TRUE(renew()->banner()->wanted());
    EXPECT_EQ(renew()->payButton()->label(), "Pay $1.96");
    EXPECT_FALSE(renew()->payButton()->isEnabled());
}

// The sheet stays open when its phone is forgotten, but it has no chosen term and shows no pay
// button, so nothing can be paid for a phone that is gone.
TEST_F(Renewing, ThePhoneLeavingEmptiesTheSheet) {
    openBare();
    openRenew(renewShop);
    state.phones().forget(renewShop);
    state.notifyListeners();
    drainEvents();
    EXPECT_TRUE(renew()->phoneGone());
    EXPECT_FALSE(renew()->chosenTerm());
    EXPECT_FALSE(renew()->payButton()->isVisible());
}

TEST_F(Renewing, EscapeClosesTheSheetWithoutATerm) {
    openBare();
    openRenew(renewShop);
    // Waits for the opening transition to end, so that the key meets a settled sheet.
    ASSERT_TRUE(waitUntil([&] { return top() && !top()->isTransitioning(); }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return renewClosed; }));
    // Checked after the flag, since `renewed` is empty before the sheet closes too and would prove
    // nothing by itself.
    EXPECT_FALSE(renewed);
}

// ---- Extending, against the stand-in

TEST_F(Renewing, RenewOnThePageExtendsByTheChosenTerm) {
    // The week the sheet starts on and the month chosen later are both covered by 1000, so
    // changing the term does not disable the button.
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 1000}});
    SubscriptionScreen* page = openPage(renewShop);
    ASSERT_TRUE(page);
    const QDateTime paidUntil = phone(renewShop).paidUntil;
    PrimaryButton* button = page->actionBar()->renewButton();
    EXPECT_EQ(button->label(), "Renew");
    ASSERT_TRUE(button->isEnabled());
    click(button);
    // Waits for the button and not just for the sheet, which may open before the balance has been
    // read.
    ASSERT_TRUE(waitUntil([&] { return renew() && renew()->payButton()->isEnabled(); }));
    click(tile(BillingTerm::month));
    click(renew()->payButton());
    ASSERT_TRUE(waitUntil([&] { return toastText() == "1 month added to Shop"; }));
    const QList<QJsonObject> extends = sent("POST", renewExtendPath);
    ASSERT_EQ(extends.size(), 1);
    // The request names the term and nothing else; no price or date is sent along.
    EXPECT_EQ(extends[0]["body"].toObject(), (QJsonObject{{"term", "month"}}));
    EXPECT_FALSE(extends[0]["headers"]["idempotency-key"].toString().isEmpty());
    // Waited for separately, since the toast does not by itself show that the phone's record has
    // the new term.
    ASSERT_TRUE(waitUntil([&] { return phone(renewShop).term == BillingTerm::month; }));
    EXPECT_EQ(phone(renewShop).paidUntil, paidUntil.addDays(30));
}

TEST_F(Renewing, AnExtensionRefusedForTheAddressIsSentAgainOnceItIsConfirmed) {
    SubscriptionScreen* page = openPage(renewShop);
    ASSERT_TRUE(page);
    run(state.wallet().loadWallet());
    const QDateTime paidUntil = phone(renewShop).paidUntil;
    // The demo account's address is confirmed by the time the refusal is met.
    standin().script("POST", renewExtendPath,
                     QJsonArray{renewRefusal(403, "email_not_verified", "Confirm your email address first.")});
    click(page->actionBar()->renewButton());
    ASSERT_TRUE(waitUntil([&] { return renew() && renew()->payButton()->isEnabled(); }));
    click(renew()->payButton());
    ASSERT_TRUE(waitUntil([&] { return toastText() == "1 week added to Shop"; }));
    const QList<QJsonObject> extends = sent("POST", renewExtendPath);
    ASSERT_EQ(extends.size(), 2);
    EXPECT_EQ(extends[0]["status"].toInt(), 403);
    EXPECT_EQ(extends[1]["status"].toInt(), 200);
    EXPECT_EQ(extends[1]["body"].toObject(), (QJsonObject{{"term", "week"}}));
    // Seven days and not fourteen: the refused attempt must leave no time behind.
    ASSERT_TRUE(waitUntil([&] { return phone(renewShop).paidUntil == paidUntil.addDays(7); }));
    EXPECT_FALSE(topUp());
}

TEST_F(Renewing, AShortBalanceAtTheServiceOpensTheTopUpForWhatIsMissing) {
    SubscriptionScreen* page = openPage(renewShop);
    ASSERT_TRUE(page);
    // The balance has to be known to the app for the second half of the test, where the shortfall
    // is worked out from it.
    run(state.wallet().loadWallet());
    // The service names the shortfall.
    standin().script("POST", renewExtendPath,
                     QJsonArray{renewRefusal(402, "insufficient_balance", "Too low.", {{"short_cents", 321}})});
    // Calls extend() directly, because the sheet would not let a short balance pay. The week at
    // 196 is covered by the 500 the app knows of, so the 321 can only have come from the reply.
    // Detached, so the test can go on to deal with the top-up.
    detach(page->actionBar()->extend(BillingTerm::week), "test");
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
    EXPECT_EQ(topUp()->shortfallCents(), 321);
    closeTop();

    // Without it, the price less the balance.
    standin().script("POST", renewExtendPath, QJsonArray{renewRefusal(402, "insufficient_balance", "Too low.")});
    // This refusal has no details, so the shortfall is 599 less 500, which is 99. The top-up takes
    // the place of a toast.
    detach(page->actionBar()->extend(BillingTerm::month), "test");
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
    EXPECT_EQ(topUp()->shortfallCents(), renewLiteMonthCents - renewSeedBalance);
    EXPECT_EQ(toastText(), "");
}

TEST_F(Renewing, AnotherRefusalIsToastedAndTheDatesComeBack) {
    SubscriptionScreen* page = openPage(renewShop);
    ASSERT_TRUE(page);
    const QDateTime paidUntil = phone(renewShop).paidUntil;
    standin().script("POST", renewExtendPath,
                     QJsonArray{renewRefusal(409, "subscription_ended", "This subscription has ended.")});
    // Asks for a month although the phone is on a week, so that a term left over from the refused
    // request would show up below.
    run(page->actionBar()->extend(BillingTerm::month));
    EXPECT_EQ(toastText(), "This subscription has ended.");
    EXPECT_FALSE(topUp());
    EXPECT_EQ(phone(renewShop).paidUntil, paidUntil);
    EXPECT_EQ(phone(renewShop).term, BillingTerm::week);
}

TEST_F(Renewing, WithoutAWalletAShortBalanceIsToasted) {
    SubscriptionScreen* page = openPage(renewShop);
    ASSERT_TRUE(page);
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 50}});
    withoutWallet();
    // The sheet reads the wallet again as it opens.
    standin().script("GET", "/v1/billing/wallet", QJsonArray{refusal(404, "unknown", "No such route.")});
    click(page->actionBar()->renewButton());
    ASSERT_TRUE(waitUntil([&] { return renew() != nullptr; }));
    drainEvents();
    // The wallet stays unread: the sheet does not wait for it.
    ASSERT_TRUE(renew()->payButton()->isEnabled());
    // The sheet lets this through because it knows no balance. The refusal then ends in a toast,
    // as there is no wallet to top up.
    click(renew()->payButton());
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Your balance is too low for this. Add money and try again."; }));
    EXPECT_FALSE(topUp());
}

TEST_F(Renewing, AnUnconfirmedAddressCannotRenew) {
    // The phone changes hands before the sign-in, so that the unconfirmed account has it when the
    // page opens.
    standin().control(QStringLiteral("hand_over"), QJsonObject{{"id", renewShop}, {"to", renewUnverified}});
    SubscriptionScreen* page = openPage(renewShop, true, renewUnverified);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->actionBar()->renewButton()->isEnabled());
    // Asked to open the sheet at once, it does not either: not after the page's next frame.
    bool framed = false;
    // That something did not happen can only be checked after the moment it would have. update()
    // asks for a paint, so a frame comes even if the page has nothing new to draw.
    afterNextFrame(page, [&] { framed = true; });
    page->update();
    ASSERT_TRUE(waitUntil([&] { return framed; }));
    drainEvents();
    EXPECT_FALSE(top());
}

TEST_F(Renewing, OpenExtendOpensTheSheetOnceAfterThePageShows) {
    SubscriptionScreen* page = openPage(renewShop, true);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return renew() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return top() && !top()->isTransitioning(); }));
    key(Qt::Key_Escape);
    // The first sheet must be gone before the page is covered, or the final check could find that
    // one instead of a second.
    ASSERT_TRUE(waitUntil([&] { return renew() == nullptr; }));
    // Covered and shown again, the page does not ask a second time.
    auto* cover = new QWidget;
    shell->pane()->push(cover);
    drainEvents();
    // Takes the cover off again, so the page is shown for a second time without being built anew.
    shell->pane()->maybePop();
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    // The sheet would open only after a frame: wait for one before saying it did not.
    bool framed = false;
    afterNextFrame(page, [&] { framed = true; });
    page->update();
    ASSERT_TRUE(waitUntil([&] { return framed; }));
    drainEvents();
    EXPECT_FALSE(top());
    EXPECT_TRUE(sent("POST", renewExtendPath).isEmpty());
}

// ---- The upgrade options

TEST_F(Renewing, TheOptionsSpinWhileTheQuoteIsReadAndASheetClosedFirstDropsTheAnswer) {
    openBare();
    QJsonObject held = renewRefusal(503, "unavailable", "Try later.");
    held.insert("hold_ms", 5000);
    standin().script("GET", renewQuotePath, QJsonArray{held, held});
    openOptions(renewShop);
    ASSERT_TRUE(waitUntil([&] { return reached("GET", renewQuotePath) == 1; }));
    drainEvents();
    EXPECT_TRUE(options()->loading());
    EXPECT_TRUE(options()->spinner()->isVisibleTo(options()));
    EXPECT_TRUE(options()->rows().isEmpty());
    standin().advance(std::chrono::milliseconds(5000));
    quoteRead();
    EXPECT_FALSE(options()->spinner()->isVisibleTo(options()));
    EXPECT_EQ(options()->errorText(), "Try later.");
    closeTop();
    ASSERT_TRUE(waitUntil([&] { return optionsClosed; }));

    // Closed while its quote is held: the answer, once it comes, finds nothing to fill.
    optionsClosed = false;
    openOptions(renewShop);
    ASSERT_TRUE(waitUntil([&] { return reached("GET", renewQuotePath) == 2; }));
    closeTop();
    ASSERT_TRUE(waitUntil([&] { return optionsClosed; }));
    EXPECT_FALSE(choice.has_value());
    standin().advance(std::chrono::milliseconds(5000));
    // sent() lists answered requests only, so a size of 2 means that the held reply has gone out
    // to a sheet that no longer exists.
    ASSERT_TRUE(waitUntil([&] { return sent("GET", renewQuotePath).size() == 2; }));
    // Opened again after that answer left the stand-in: the sheet shows only its own quote.
    openOptions(renewShop);
    quoteRead();
    // The late reply carried "Try later.", so an empty error and a present quote show that it did
    // not reach this sheet.
    EXPECT_EQ(options()->errorText(), "");
    EXPECT_TRUE(options()->quote().has_value());
    EXPECT_EQ(toastText(), "");
}

TEST_F(Renewing, TheOptionsListTheBiggerPlansWithWhatEachCostsNow) {
    openBare();
    openOptions(renewShop);
    // The quote may already be in by the time the helper returns, so either state is accepted
    // here.
    EXPECT_TRUE(options()->spinner()->isVisibleTo(options()) || !options()->loading());
    quoteRead();
    ASSERT_TRUE(options()->quote());
    const UpgradeQuote& quote = *options()->quote();
    EXPECT_EQ(options()->warningText(), "");
    EXPECT_EQ(options()->errorText(), "");
    EXPECT_FALSE(options()->spinner()->isVisibleTo(options()));
    QStringList rows;
    // Joins name, status and tappability into one string per row, so that a single comparison
    // covers these and the order of the plans.
    for (const UpgradeOptionRow* row : options()->rows())
        rows << row->planName() + " | " + row->statusText() + " | " + (row->tappable() ? "tap" : "-");
    EXPECT_EQ(rows, (QStringList{"Cloud | 3 vCPU · 4 GB RAM · 32 GB | tap", "Pro | 6 vCPU · 8 GB RAM · 64 GB | tap",
                                 "Gaming | 8 vCPU · 12 GB RAM · 128 GB | tap"}));
    // The expected amounts come from the quote itself, and rows and quoted options are paired by
    // index, so this also holds the rows to the quote's order.
    for (qsizetype i = 0; i < quote.options.size(); ++i)
        EXPECT_EQ(options()->rows()[i]->valueText(), Fmt::price(quote.options[i].dueCents / 100.0) + " now");
    EXPECT_EQ(options()->noteText(),
              QStringLiteral("Priced for the 4 days left to %1, less %2 credit for the time already paid. The renewal date "
                             "does not move.")
                  .arg(Fmt::dateLong(quote.renewsOn), Fmt::price(quote.creditCents / 100.0)));

    // Pro is the middle row, so an answer that merely took the first or the last plan would not
    // pass.
    click(optionRow("Pro")->press());
    ASSERT_TRUE(waitUntil([&] { return optionsClosed; }));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->option.plan.id, "pro");
    EXPECT_EQ(choice->quote.creditCents, quote.creditCents);
}

// The options sheet opens on a spinner and grows once the plans arrive: whole on its first frame
// and once grown, the same in either palette, with no scroll bar beside content that fits.
TEST_F(Renewing, TheOptionsSheetGrowsToItsPlansInEitherPaletteWithoutAGapUnderTheGroup) {
    openBare();
    // Tall enough for the plans to fit without scrolling, which the checks on height and bars
    // depend on.
    resize(1280, 800);
    // Declared outside the loop, so the palette is put back once, after both passes or after an
    // early return.
    OptionsPaletteBack back;
    QList<std::pair<int, int>> heights;   // on the first frame, and once the plans are in
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        SCOPED_TRACE(palette == &AppPalette::darkPalette() ? "dark" : "light");
        applyPalette(*palette);
        AppTheme::applyStock();   // as at start, where the dark palette is already current
        // A new watcher in each pass, built before the sheet is opened, because one that has
        // recorded a height ignores later frames.
        FirstOptionsFrame first;
        // Left true by the first pass; the wait at the end of the second would otherwise not wait
        // at all.
        optionsClosed = false;
        openOptions(renewShop);
        quoteRead();
        ASSERT_TRUE(waitUntil([&] { return top() && !top()->isTransitioning(); }));
        drainEvents();
        UpgradeSheet* sheet = options();
        ASSERT_TRUE(first.height.has_value());
        EXPECT_TRUE(first.whole) << "the first frame shows the spinner whole";
        ASSERT_EQ(sheet->rows().size(), 3);
        // The first frame holds the spinner and the settled sheet holds three plans, so the height
        // must have grown in between.
        EXPECT_GT(sheet->height(), *first.height);
        EXPECT_TRUE(optionsColumnWhole(sheet));
        for (const QScrollBar* bar : sheet->findChildren<QScrollBar*>()) EXPECT_FALSE(bar->isVisible());

        StyledText* note = nullptr;
        StyledText* intro = nullptr;
        // The two texts are found by their content, and the ASSERT below stops the test if either
        // one or the group is missing.
        for (StyledText* text : sheet->findChildren<StyledText*>()) {
            if (text->text() == sheet->noteText()) note = text;
            if (text->text() == UpgradeSheet::intro) intro = text;
        }
        auto* group = sheet->findChild<SettingsGroup*>();
        ASSERT_TRUE(note && intro && group);
        // Every line of the note and every row, unclipped.
        EXPECT_EQ(note->height(), note->heightForWidth(note->width()));
        EXPECT_EQ(note->visibleRegion(), QRegion(note->rect()));
        for (UpgradeOptionRow* row : sheet->rows()) EXPECT_EQ(row->visibleRegion(), QRegion(row->rect()));
        // Under the group (its own trailing space included) the same gap as above it.
        const auto yOf = [&](QWidget* widget) { return widget->mapTo(sheet, QPoint(0, 0)).y(); };
        // For example, an intro at 40 that is 20 high and a group at 72 leave a gap of 12. With a
        // group 200 high, ending at 272, the note must then start at 284.
        EXPECT_EQ(yOf(note) - (yOf(group) + group->height()), yOf(group) - (yOf(intro) + intro->height()));
        heights.append({*first.height, sheet->height()});
        closeTop();
        ASSERT_TRUE(waitUntil([&] { return optionsClosed; }));
    }
    // Both passes must have been recorded before the pairs are indexed. Their equality is what
    // shows that the palette does not affect the layout.
    ASSERT_EQ(heights.size(), 2);
    EXPECT_EQ(heights[0], heights[1]);
}

// Below the room the plans need, the sheet stops at the window's limit and its column scrolls
// with the program's one thin bar, laid out beside it, down to the last line of the note.
TEST_F(Renewing, TheOptionsSheetScrollsWithTheProgramsBarInASmallWindow) {
    openBare();
    AppTheme::applyStock();
    // Less than the three plans need, so the sheet runs into its limit.
    resize(1280, 420);
    openOptions(renewShop);
    quoteRead();
    ASSERT_TRUE(waitUntil([&] { return top() && !top()->isTransitioning(); }));
    drainEvents();
    UpgradeSheet* sheet = options();
    const SheetPlacement placement = SheetPlacement::forWindow(QSizeF(window->size()));
    // The expected height is the placement's limit less the margin at top and bottom, rounded
    // because the placement works in fractions.
    EXPECT_EQ(sheet->height(), qRound(placement.limit.height() - 2 * placement.margin));

    auto* scroll = sheet->findChild<FitScroll*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    qsizetype bars = 0;
    // Adds 0 or 1 for each bar found. Hidden bars exist as children too, so counting the children
    // alone would be wrong.
    for (const QScrollBar* any : sheet->findChildren<QScrollBar*>()) bars += any->isVisible();
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(bar->width(), style::Stock::standard().scrollBarExtent);
    // An empty rectangle for both step controls means the bar is drawn without arrow buttons.
    for (QStyle::SubControl step : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine})
        EXPECT_TRUE(scrollBarPart(bar, step).isEmpty());
    EXPECT_EQ(scroll->widget()->width(), scroll->viewport()->width());
    // The viewport gives up exactly the bar's width, so the bar stands next to the content and
    // does not cover it.
    EXPECT_EQ(scroll->viewport()->width(), scroll->width() - bar->width());

    // The note is the last thing in the column, so if it is whole at the lowest position, nothing
    // below is out of reach.
    bar->setValue(bar->maximum());
    drainEvents();
    StyledText* note = nullptr;
    for (StyledText* text : sheet->findChildren<StyledText*>())
        if (text->text() == sheet->noteText()) note = text;
    ASSERT_TRUE(note);
    EXPECT_EQ(note->visibleRegion(), QRegion(note->rect()));
    closeTop();
}

TEST_F(Renewing, APhoneThatCannotBeRebuiltNowListsItsOptionsWithoutTaps) {
    openBare();
    standin().control("phone_state", QJsonObject{{"id", renewShop}, {"state", "starting"}});
    run(state.phones().syncDevice(renewShop));
    openOptions(renewShop);
    quoteRead();
    EXPECT_EQ(options()->warningText(),
              "Shop has to be online or off before it can be rebuilt. It is starting right now; try again in a moment.");
    ASSERT_EQ(options()->rows().size(), 3);
    for (const UpgradeOptionRow* row : options()->rows()) {
        SCOPED_TRACE(row->planName().toStdString());
        EXPECT_FALSE(row->tappable());
        // The prices stay readable although no row can be tapped: the phone's state blocks the
        // choice, not the quote.
        EXPECT_FALSE(row->valueText().isEmpty());
    }
}

TEST_F(Renewing, NothingDueReadsNothingNowAndCanStillBeChosen) {
    openBare();
    // Read before the script is set, as it would use up the scripted reply otherwise. Its renewal
    // date is carried into the made-up quote below.
    const UpgradeQuote real = run(state.subscriptions().upgradeQuote(renewShop));
    QJsonArray quoted;
    // The remaining time costs 250 and the credit is 300, so nothing is due and 50 is left over.
    quoted.append(QJsonObject{{"plan", QJsonObject{{"id", "cloud"}, {"name", "Cloud"}, {"vcpu", 3}, {"ram_gb", 4},
                                                   {"storage_gb", 32}, {"price_cents", 999}}},
                              {"credit_cents", 300}, {"remaining_price_cents", 250}, {"due_cents", 0},
                              {"leftover_cents", 50}, {"next_period_price_cents", 233}});
    const QJsonObject body{{"term", "week"}, {"renews_on", real.renewsOn.toUTC().toString(Qt::ISODate)},
                           {"purchased_days", 7}, {"remaining_days", 4}, {"spent_cents", 196}, {"credit_cents", 300},
                           {"wallet_balance_cents", 500}, {"upgradable", true}, {"options", quoted}};
    standin().script("GET", renewQuotePath, QJsonArray{QJsonObject{{"body", body}}});
    openOptions(renewShop);
    quoteRead();
    ASSERT_EQ(options()->rows().size(), 1);
    UpgradeOptionRow* cloud = options()->rows()[0];
    EXPECT_EQ(cloud->valueText(), "Nothing now");
    ASSERT_TRUE(cloud->tappable());
    // Chooses with the keyboard: the row's press target takes the focus and Return activates it,
    // as a click would.
    cloud->press()->setFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return optionsClosed; }));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->option.dueCents, 0);
}

TEST_F(Renewing, APlanTheRegionDoesNotSellIsOutOfStockAndCannotBeChosen) {
    openBare();
    // Pro is sold out in the region this phone is in. The app has to refresh its regions before
    // the sheet opens to know of it.
    standin().control("catalogue", QJsonObject{{"regions", QJsonArray{QJsonObject{{"code", "US"},
                                                                                 {"plans_sold_out", QJsonArray{"pro"}}}}}});
    run(state.catalogue().refreshRegions());
    openOptions(renewShop);
    quoteRead();
    UpgradeOptionRow* pro = optionRow("Pro");
    ASSERT_TRUE(pro);
    EXPECT_TRUE(pro->outOfStock());
    EXPECT_EQ(pro->statusText(), "Out of stock in USA right now");
    EXPECT_FALSE(pro->tappable());
    EXPECT_TRUE(pro->findChild<OutOfStockBadge*>());
    // Cloud is sold in the same region and serves as the counterpart: being out of stock must mark
    // the one row and not the whole list.
    EXPECT_FALSE(optionRow("Cloud")->outOfStock());
    EXPECT_TRUE(optionRow("Cloud")->tappable());
    EXPECT_FALSE(optionRow("Cloud")->findChild<OutOfStockBadge*>());
}

// The phone is on Gaming already, so the quote succeeds with nothing to offer. That gives a text
// of its own, without rows or a note.
TEST_F(Renewing, TheBiggestPlanHasNoOptions) {
    openBare();
    openOptions(renewRig);
    quoteRead();
    EXPECT_EQ(options()->emptyText(), "This is the biggest plan there is.");
    EXPECT_TRUE(options()->rows().isEmpty());
    EXPECT_EQ(options()->noteText(), "");
}

TEST_F(Renewing, ARefusedQuoteShowsItsMessageAndNoRows) {
    openBare();
    standin().script("GET", renewQuotePath, QJsonArray{refusal(409, "device_busy", "The phone is busy right now.")});
    openOptions(renewShop);
    quoteRead();
    EXPECT_EQ(options()->errorText(), "The phone is busy right now.");
    EXPECT_FALSE(options()->quote());
    EXPECT_TRUE(options()->rows().isEmpty());
    EXPECT_FALSE(options()->spinner()->isVisibleTo(options()));
    // A retry would have met the ordinary quote, since the refusal is scripted only once, and the
    // message would not have lasted.
    EXPECT_EQ(sent("GET", renewQuotePath).size(), 1);   // nothing is retried
}

TEST_F(Renewing, ThePhoneLeavingEmptiesTheOptions) {
    openBare();
    openOptions(renewShop);
    quoteRead();
    state.phones().forget(renewShop);
    state.notifyListeners();
    drainEvents();
    EXPECT_TRUE(options()->phoneGone());
    // The rows still exist after the phone is forgotten, so the first can be indexed; they are
    // just no longer visible.
    EXPECT_FALSE(options()->rows()[0]->isVisible());
}

TEST_F(Renewing, UpgradePlanOnThePageTakesTheChosenPlanToTheReview) {
    SubscriptionScreen* page = openPage(renewShop);
    ASSERT_TRUE(page);
    // Found by its accessible name, which joins the row's label to the plan and price it starts
    // from.
    QWidget* upgrade = named(QStringLiteral("Upgrade plan Cloud from $9.99"));
    ASSERT_TRUE(upgrade);
    click(upgrade);
    // The rows come with the quote, so a wait for the sheet alone could look for Cloud too early.
    ASSERT_TRUE(waitUntil([&] { return options() && !options()->loading(); }));
    drainEvents();
    click(optionRow("Cloud")->press());
    // The page hands the choice from one sheet to the next without another click. The test ends at
    // the review, before anything is confirmed.
    ASSERT_TRUE(waitUntil([&] { return shown<UpgradeReviewSheet>() != nullptr; }));
    EXPECT_EQ(shown<UpgradeReviewSheet>()->titleText(), "Upgrade to Cloud?");
}

