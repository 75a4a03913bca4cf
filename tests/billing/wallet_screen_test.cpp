#include "billing_fixture.h"

#include "billing/balance_and_top_up.h"
#include "billing/invoices_screen.h"
#include "billing/payment_methods_screen.h"
#include "billing/subscription_list.h"
#include "billing/subscriptions_screen.h"
#include "billing/wallet_activity_list.h"
#include "billing/wallet_activity_screen.h"
#include "billing/wallet_screen.h"
#include "support/scoped_time_zone.h"
#include "widgets/page_opening.h"
#include "widgets/section_label.h"
#include "widgets/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <QTimeZone>
#include <QWheelEvent>
#include "theme/app_colors.h"
#include "util/fmt.h"
#include "widgets/circle_action.h"
#include "widgets/help_link.h"
#include "widgets/back_chip.h"
#include "widgets/screen_header.h"
#include "widgets/settings_row.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"
#include "widgets/view_all_row.h"

using namespace test;

namespace {

// Title and time are fixed, so two entries differ just by what is passed in. Noon UTC keeps the
// date clear of a day's edge in most zones.
WalletEntry entry(qint64 cents, const QString& kind = QStringLiteral("topup"), std::optional<QString> invoice = std::nullopt) {
    WalletEntry line;
    line.amountCents = cents;
    line.kind = kind;
    line.invoiceId = std::move(invoice);
    line.title = QStringLiteral("Money added");
    line.at = QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
    return line;
}

// The shown text `text` under `root`, or null.
StyledText* textIn(const QWidget* root, const QString& text) {
    for (StyledText* found : root->findChildren<StyledText*>())
        if (found->text() == text) return found;
    return nullptr;
}

// Ids and amounts differ per entry (wa_0 with 100 cents, wa_1 with 101 and so on), while kind and
// time stay the same.
QJsonArray activityOf(int count) {
    QJsonArray entries;
    for (int i = 0; i < count; ++i)
        entries.append(QJsonObject{{"id", QStringLiteral("wa_%1").arg(i)}, {"kind", "topup"}, {"amount_cents", 100 + i},
                                   {"created_at", "2026-03-05T12:00:00Z"}});
    return entries;
}

// Entering an account is left to each test, because some must queue server answers first or use
// another address.
class Wallet : public BillingTest {
protected:
    // The shell on its Wallet section, in the pane (narrow) or beside the rail (wide).
    WalletScreen* openWallet(QSize size = QSize(800, 900)) {
        // A window exactly overlayBelow wide already counts as wide.
        const bool wide = size.width() >= AppShell::overlayBelow;
        // The old window goes first, so shown() cannot return a page left over from an earlier
        // call in the same test.
        window.reset();
        open(wide ? 0 : ShellTab::wallet, size);
        // Beside the rail the wallet is not a tab of the pane: the shell opens on its first tab
        // and the wallet is then swapped into the sidebar.
        if (wide) shell->openSidebarSwap(ShellTab::wallet);
        EXPECT_TRUE(waitUntil([&] { return shown<WalletScreen>() != nullptr; }));
        drainEvents();
        return shown<WalletScreen>();
    }
    // Changes the balance on the server and reads it back through the state, so the page follows
    // the same path as with a real change.
    void setBalance(qint64 cents) {
        standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", cents}});
        run(state.wallet().loadWallet());
        drainEvents();
    }
    // Every read of the activity answers `count` entries.
    WalletScreen* openWithActivity(int count) {
        QJsonArray answers;
        // Entering and opening the page can read the activity more than once; six equal answers
        // leave room for that, so no read falls through to the account's normal entries.
        for (int i = 0; i < 6; ++i) answers.append(QJsonObject{{"body", QJsonObject{{"entries", activityOf(count)}}}});
        standin().script("GET", "/v1/billing/wallet/activity", answers);
        enter();
        WalletScreen* wallet = openWallet();
        // Null stands for both a missing page and activity that never came; callers assert the
        // result.
        if (!wallet || !waitUntil([&] { return wallet->activity() != nullptr; })) return nullptr;
        return wallet;
    }
    // Looked up by label, so the tests do not depend on the order of the buttons.
    CircleAction* action(WalletScreen* wallet, const QString& label) const {
        for (CircleAction* action : wallet->actions())
            if (action->label() == label) return action;
        return nullptr;
    }
    static constexpr std::chrono::milliseconds heldFor{60'000};
    // The wallet's next answer waits on the stand-in's clock until the test advances it.
    void holdWallet() {
        // One answer is queued, so a later read of the wallet is not held.
        standin().script("GET", "/v1/billing/wallet",
                         QJsonArray{QJsonObject{{"hold_ms", qint64(heldFor.count())}, {"body", QJsonObject{{"balance_cents", 500}}}}});
    }
    // A running total. To show that something caused a new read, take the number before it and
    // compare afterwards.
    int requestsOf(const QString& method, const QString& path) { return standin().sentCount(method, path); }

    // Pulls the page's list down past the threshold and waits for the refresh to end.
    void pull(QWidget* page) {
        auto* pull = page->findChild<PullToRefresh*>();
        // A failed ASSERT leaves this helper but not the test that called it, so the caller's own
        // checks still run.
        ASSERT_TRUE(pull);
        // The pull control is a child of the scroll area it serves, and wheel events go to that
        // area's viewport.
        auto* area = qobject_cast<QAbstractScrollArea*>(pull->parent());
        ASSERT_TRUE(area);
        const QPoint at(area->viewport()->width() / 2, 40);
        // One event is enough: its pixel distance is twice the threshold. The angle of 240 is two
        // notches of 120, and the positive sign scrolls towards the top, where a pull begins.
        QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(0, 2 * int(PullToRefresh::threshold)), QPoint(0, 240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
        // sendEvent returns after the event has been handled, so the refresh must have started by
        // now.
        ASSERT_TRUE(pull->refreshing());
        ASSERT_TRUE(waitUntil([&] { return !pull->refreshing(); }));
        drainEvents();
    }
    // What a screen reader says for `widget`.
    static QString spoken(QWidget* widget) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        // A widget without an accessible interface gives an empty name, which fails a comparison
        // instead of crashing.
        return node ? node->text(QAccessible::Name) : QString();
    }
    // Waits for a page of the given type on screen. A time-out is not recorded as a failure here;
    // the result is null and the caller asserts it.
    template <typename Page>
    Page* pushed() const {
        Page* page = nullptr;
        waitUntil([&] { return (page = shown<Page>()) != nullptr; });
        return page;
    }
};

}  // namespace

TEST(WalletActivityRows, SignsColoursDatesAndReceipts) {
    struct Case { qint64 cents; const char* text; bool green; };
    // Zero takes the minus sign and the plain colour: green and "+" need at least one cent. The
    // minus is the typographic character and not a hyphen, so the text is decoded as UTF-8.
    const Case cases[] = {{1999, "+$19.99", true}, {-500, "−$5.00", false}, {0, "−$0.00", false}, {1, "+$0.01", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WalletActivityList::signedAmount(c.cents), QString::fromUtf8(c.text));
        WalletActivityList list({entry(c.cents)});
        ASSERT_EQ(list.rows().size(), 1);
        StyledText* value = textIn(&list, QString::fromUtf8(c.text));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->textStyle().color, c.green ? AppColors::online() : AppColors::textPrimary());
        EXPECT_TRUE(value->textStyle().tabular);
    }
    // A time received as 23:30 UTC keeps its UTC date wherever the machine is.
    ScopedTimeZone zone("JST-9");
    WalletEntry late = entry(999);
    late.at = QDateTime::fromString(QStringLiteral("2026-03-05T23:30:00Z"), Qt::ISODate);
    late.detail = QStringLiteral("Card");
    EXPECT_EQ(WalletActivityList::statusLine(late), QStringLiteral("Mar 5 · Card"));
    // Without a detail the separator goes as well.
    late.detail.clear();
    EXPECT_EQ(WalletActivityList::statusLine(late), QStringLiteral("Mar 5"));

    struct Opening { WalletEntry line; bool opens; };
    // A receipt needs both the top-up kind and an invoice id that is not empty. A refund or a
    // renewal does not open one, even with an id.
    const Opening openings[] = {{entry(999, "topup", "inv_1"), true}, {entry(999, "topup"), false},
                                {entry(999, "topup", ""), false}, {entry(-999, "topup_refund", "inv_1"), false},
                                {entry(-999, "renewal", "inv_1"), false}};
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.line.kind.toStdString() + " " + o.line.invoiceId.value_or("-").toStdString());
        EXPECT_EQ(WalletActivityList::opensReceipt(o.line), o.opens);
        WalletActivityList list({o.line});
        // The built row must agree with the rule: one that opens nothing must not look or act as
        // if it could be pressed.
        EXPECT_EQ(list.rows().first()->isInteractive(), o.opens);
    }
}

TEST(WalletActivityRows, EntriesOfTheSameKeyChangeInPlace) {
    const QList<WalletEntry> before{entry(1999, "topup", "inv_1"), entry(-500)};
    WalletActivityList list(before);
    const QList<SettingsRow*> rows = list.rows();
    // Amount and title change but the kind and the missing invoice stay, so the key remains the
    // same. The next checks show what does alter it: another invoice id, or one entry fewer.
    WalletEntry corrected = entry(-750);
    corrected.title = QStringLiteral("Renewal of Shop");
    const QList<WalletEntry> after{before[0], corrected};
    ASSERT_EQ(WalletActivityList::keyOf(after), WalletActivityList::keyOf(before));
    EXPECT_NE(WalletActivityList::keyOf({entry(1999, "topup", "inv_2"), entry(-500)}), WalletActivityList::keyOf(before));
    EXPECT_NE(WalletActivityList::keyOf({entry(-500)}), WalletActivityList::keyOf(before));

    list.setEntries(after);

    // The same row pointers as before: setEntries updated the rows and did not rebuild them, so
    // focus and position can survive a reload.
    EXPECT_EQ(list.rows(), rows);
    EXPECT_EQ(list.entries(), after);
    EXPECT_EQ(rows[1]->label(), QStringLiteral("Renewal of Shop"));
    EXPECT_EQ(rows[1]->value(), QString::fromUtf8("−$7.50"));
    EXPECT_TRUE(textIn(&list, QStringLiteral("Renewal of Shop")));
    // The entry that did not change keeps its receipt link.
    EXPECT_TRUE(rows[0]->isInteractive());
}

TEST(BalanceCard, ShowsThePriceOrWaitsAndAddsMoneyWhenAllowed) {
    int added = 0;
    // The card reports a press through this callback and does not know what adding money involves.
    BalanceAndTopUp card([&] { ++added; });
    card.set(std::nullopt, true);
    // An unknown balance shows an ellipsis, which keeps it apart from a real zero.
    EXPECT_EQ(card.amountText(), "…");
    card.set(-300, true);
    // The card puts a plain hyphen after the dollar sign, unlike the signed amounts in the
    // activity rows.
    EXPECT_EQ(card.amountText(), "$-3.00");
    card.set(0, false);
    EXPECT_EQ(card.amountText(), "$0.00");
    EXPECT_FALSE(card.addMoneyButton()->isEnabled());
    card.set(500, true);
    // Given its preferred size and shown, so the button has a real place for the click to land on.
    card.resize(card.sizeHint());
    card.show();
    drainEvents();
    QTest::mouseClick(card.addMoneyButton(), Qt::LeftButton, {}, card.addMoneyButton()->rect().center());
    EXPECT_EQ(added, 1);
}

TEST_F(Wallet, BeforeTheWalletLoadsTheBalanceWaitsAndTheActionsWork) {
    // Queued before entering, so that the first read of the balance is the one held back.
    holdWallet();
    enter();
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    // The request has to be on its way; otherwise the unknown balance below could just mean that
    // nobody had asked.
    ASSERT_TRUE(waitUntil([&] { return requestsOf("GET", "/v1/billing/wallet") > 0; }));
    drainEvents();
    EXPECT_FALSE(state.wallet().walletCents().has_value());
    EXPECT_EQ(wallet->balance()->amountText(), "…");
    ASSERT_EQ(wallet->actions().size(), 3);
    QStringList labels;
    for (CircleAction* action : wallet->actions()) {
        labels << action->label();
        // The three actions do not depend on the balance, so they stay usable while it is missing.
        EXPECT_TRUE(action->isActive());
    }
    EXPECT_EQ(labels, (QStringList{"Subscriptions", "Invoices", "Cards"}));
    click(named("Invoices"));
    ASSERT_TRUE(pushed<InvoicesScreen>());
    EXPECT_EQ(wallet->balance()->amountText(), "…");
    // The answer is released while the invoices page lies on top, and the wallet page underneath
    // must still take it in.
    standin().advance(heldFor);
    ASSERT_TRUE(waitUntil([&] { return wallet->balance()->amountText() == "$5.00"; }));
}

TEST_F(Wallet, TheHelpLinkSitsAtTheStartOfItsRow) {
    enter();
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    HelpLink* help = wallet->helpLink();
    EXPECT_EQ(help->label(), "Balance and top-ups");
    EXPECT_EQ(help->url(), Site::webBase() + "/kb/wallet-and-top-ups");
    // Only as wide as its label, at the column's start: the press area and the focus ring do
    // not reach across the page.
    EXPECT_EQ(help->mapTo(wallet, QPoint()).x(), wallet->balance()->mapTo(wallet, QPoint()).x());
    EXPECT_LT(help->width(), wallet->balance()->width() / 2);
    // The name for screen readers adds where the link leads, and it belongs to the part that is
    // pressed and not to the surrounding row.
    EXPECT_EQ(named("Balance and top-ups. Opens the help centre"), help->target());
}

TEST_F(Wallet, TheButtonSitsBesideTheAmountOnceTheCardIs520Wide) {
    enter();
    WalletScreen* wallet = openWallet(QSize(640, 900));
    ASSERT_TRUE(wallet);
    // With the activity in, the page is as tall as it gets and its scroll bar stays.
    ASSERT_TRUE(waitUntil([&] { return wallet->activity() != nullptr; }));
    drainEvents();
    BalanceAndTopUp* card = wallet->balance();
    // Tries both sides of the limit: exactly sideBySide, where the button moves beside the amount,
    // and one pixel less, where it drops below.
    for (const int width : {BalanceAndTopUp::sideBySide, BalanceAndTopUp::sideBySide - 1}) {
        SCOPED_TRACE(width);
        // Widens or narrows the window by what the card is off. The assertion after it confirms
        // that the card followed pixel for pixel.
        resize(window->width() + width - card->width(), 900);
        drainEvents();
        ASSERT_EQ(card->width(), width);
        const bool beside = width >= BalanceAndTopUp::sideBySide;
        EXPECT_EQ(card->besideAmount(), beside);
        PrimaryButton* button = card->addMoneyButton();
        const QRect at(button->mapTo(card, QPoint()), button->size());
        // In the bottom right corner inside the card's padding either way; below the amount it
        // spans the width.
        const QMargins inside = card->layout()->contentsMargins();
        // QRect::bottom() is the last row inside the rectangle, hence the 1. In a card 100 high, a
        // button whose bottom is 79 leaves a margin of 20.
        EXPECT_EQ(card->height() - 1 - at.bottom(), inside.bottom());
        EXPECT_EQ(card->width() - 1 - at.right(), inside.right());
        if (beside) EXPECT_GT(at.left(), width / 2);
        else EXPECT_EQ(at.left(), inside.left());
    }
}

// Goes from $5.00 to below zero and then to zero. The note belongs to amounts below zero, so an
// exact $0.00 must remove it again.
TEST_F(Wallet, ANegativeBalanceIsOwedFromARefund) {
    enter();
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    // Waits for the first balance, so that a late answer cannot overwrite the one set next.
    ASSERT_TRUE(waitUntil([&] { return wallet->balance()->amountText() == "$5.00"; }));
    EXPECT_FALSE(wallet->showsOwedNote());
    setBalance(-300);
    EXPECT_EQ(wallet->balance()->amountText(), "$-3.00");
    EXPECT_TRUE(wallet->showsOwedNote());
    ASSERT_TRUE(textIn(wallet, WalletScreen::owedNote));
    EXPECT_EQ(textIn(wallet, WalletScreen::owedNote)->textStyle().color, AppColors::warning());
    setBalance(0);
    EXPECT_EQ(wallet->balance()->amountText(), "$0.00");
    EXPECT_FALSE(wallet->showsOwedNote());
}

TEST_F(Wallet, WithoutAWalletRouteTheSubscriptionsStillShow) {
    enter();
    // The first 404 is for the explicit read below, and the others are there for reads that
    // opening the page may cause.
    standin().script("GET", "/v1/billing/wallet",
                     QJsonArray{refusal(404, "unknown", "No route"), refusal(404, "unknown", "No route"),
                                refusal(404, "unknown", "No route")});
    run(state.wallet().loadWallet());
    ASSERT_FALSE(state.wallet().walletAvailable());
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    EXPECT_TRUE(wallet->showsUnavailable());
    ASSERT_TRUE(textIn(wallet, WalletScreen::unavailableText));
    // isVisibleTo asks about the widgets up to the page itself, so the result does not depend on
    // the window being on screen.
    EXPECT_TRUE(textIn(wallet, WalletScreen::unavailableText)->isVisibleTo(wallet));
    EXPECT_FALSE(wallet->balance()->isVisibleTo(wallet));
    EXPECT_EQ(wallet->activity(), nullptr);
    EXPECT_FALSE(wallet->showsNoActivity());
    // The subscriptions come from the phones in the state and not from the wallet routes, so they
    // must survive the missing wallet.
    ASSERT_TRUE(wallet->subscriptions());
    EXPECT_FALSE(wallet->subscriptions()->rows().isEmpty());
}

TEST_F(Wallet, FiveEntriesListWithoutViewAll) {
    WalletScreen* wallet = openWithActivity(5);
    ASSERT_TRUE(wallet);
    // Five is exactly the number the page lists, so nothing is left over for a "View all" row to
    // lead to.
    EXPECT_EQ(wallet->activity()->rows().size(), 5);
    EXPECT_EQ(wallet->activityViewAll(), nullptr);
}

TEST_F(Wallet, SixEntriesListFiveAndViewAllOpensTheWholeActivity) {
    WalletScreen* wallet = openWithActivity(6);
    ASSERT_TRUE(wallet);
    EXPECT_EQ(wallet->activity()->rows().size(), 5);
    ASSERT_TRUE(wallet->activityViewAll());
    // The number is the whole activity, six, and not the one entry that did not fit.
    EXPECT_EQ(wallet->activityViewAll()->text(), "View all 6");
    click(wallet->activityViewAll());
    WalletActivityScreen* page = pushed<WalletActivityScreen>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->list());
    EXPECT_EQ(page->list()->rows().size(), 6);
    EXPECT_TRUE(textIn(page, "Activity"));
    EXPECT_TRUE(textIn(page, "Your wallet"));
}

// Pushed into a pane wider than the page column (the widest window whose wallet is in the pane),
// the whole activity keeps to a centred column instead of running its rows across the pane.
TEST_F(Wallet, InAWidePaneTheWholeActivityKeepsToACentredColumn) {
    enter();
    WalletScreen* wallet = openWallet(QSize(AppShell::overlayBelow - 1, 900));
    ASSERT_TRUE(wallet);
    // This row appears once the activity is in, so waiting for it covers both.
    ASSERT_TRUE(waitUntil([&] { return wallet->activityViewAll() != nullptr; }));
    click(wallet->activityViewAll());
    WalletActivityScreen* page = pushed<WalletActivityScreen>();
    ASSERT_TRUE(page && page->list());
    drainEvents();
    const QRect box(page->list()->mapTo(page, QPoint()), page->list()->size());
    // The pane must exceed the column, or the limit checked next would hold without any centring.
    EXPECT_GT(page->width(), WalletActivityScreen::columnWidth);
    EXPECT_LE(box.width(), WalletActivityScreen::columnWidth);
    EXPECT_NEAR(box.center().x(), page->rect().center().x(), 1);
}

TEST_F(Wallet, NoActivityYetSaysWhatWillShow) {
    // Two empty answers, in case the activity is read both on entering and on opening the page.
    standin().script("GET", "/v1/billing/wallet/activity",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"entries", QJsonArray{}}}}},
                                QJsonObject{{"body", QJsonObject{{"entries", QJsonArray{}}}}}});
    enter();
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    // Waiting for the notice matters: the list is also null before any answer, and that state must
    // not be taken for "no activity".
    ASSERT_TRUE(waitUntil([&] { return wallet->showsNoActivity(); }));
    EXPECT_EQ(wallet->activity(), nullptr);
}

TEST_F(Wallet, AnUnverifiedAddressDisablesAddMoneyAndShowsTheBanner) {
    // The address is not yet confirmed. That blocks adding money, while the other three actions
    // stay active.
    enter(QStringLiteral("unverified@orvane.example"));
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    EXPECT_FALSE(wallet->addMoneyButton()->isEnabled());
    EXPECT_TRUE(wallet->showsBanner());
    // Under the action buttons, for adding money.
    const auto* banner = wallet->findChild<VerifyEmailBanner*>();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(textIn(banner, "Verify your email to add money"));
    // Both positions are taken in the page's coordinates, and a larger y is further down.
    EXPECT_GT(banner->mapTo(wallet, QPoint()).y(), wallet->actions().first()->mapTo(wallet, QPoint()).y());
    for (CircleAction* action : wallet->actions()) EXPECT_TRUE(action->isActive());
}

TEST_F(Wallet, AddMoneyOpensTheTopUpInThePaneAndBesideTheRail) {
    enter();
    // One width on each side of the shell's limit: 800 puts the wallet in the pane, 1360 beside
    // the rail.
    for (const QSize size : {QSize(800, 900), QSize(1360, 900)}) {
        SCOPED_TRACE(size.width());
        WalletScreen* wallet = openWallet(size);
        ASSERT_TRUE(wallet);
        ASSERT_TRUE(wallet->addMoneyButton()->isEnabled());
        click(wallet->addMoneyButton());
        ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
        // Closed before the next round, where openWallet() replaces the window.
        closeTop();
    }
}

TEST_F(Wallet, TheCircleActionsOpenSubscriptionsInvoicesAndCards) {
    enter();
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    click(action(wallet, "Invoices"));
    InvoicesScreen* invoices = pushed<InvoicesScreen>();
    ASSERT_TRUE(invoices);
    EXPECT_EQ(invoices->options().kind, InvoiceKind::purchase);
    // With allKinds set, the page is not limited to purchases, although purchase is the kind it
    // starts from.
    EXPECT_TRUE(invoices->options().allKinds);
    Navigator::of(invoices)->maybePop();
    // The page must be gone before the next click, or it would still cover the wallet's buttons.
    ASSERT_TRUE(waitUntil([&] { return shown<InvoicesScreen>() == nullptr; }));

    click(action(wallet, "Cards"));
    ASSERT_TRUE(pushed<PaymentMethodsScreen>());
    Navigator::of(shown<PaymentMethodsScreen>())->maybePop();
    ASSERT_TRUE(waitUntil([&] { return shown<PaymentMethodsScreen>() == nullptr; }));

    click(action(wallet, "Subscriptions"));
    ASSERT_TRUE(pushed<SubscriptionsScreen>());
}

TEST_F(Wallet, ATopUpRowOpensItsReceiptAndTheListShowsTheLatestFive) {
    enter();
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    ASSERT_TRUE(waitUntil([&] { return wallet->activity() != nullptr; }));
    // The wait above guarantees that the entries have been read, so the optional holds a value
    // here.
    const QList<WalletEntry> all = *state.wallet().walletEntries();
    ASSERT_GT(all.size(), WalletScreen::listed);
    EXPECT_EQ(wallet->activityViewAll()->text(), QStringLiteral("View all %1").arg(all.size()));
    // A receipt row speaks as one: its title, date and detail, and amount.
    std::optional<WalletEntry> receipt;
    // Looks through the listed entries alone, as a receipt further down would have no row on this
    // page to click.
    for (int i = 0; i < WalletScreen::listed && !receipt; ++i)
        if (WalletActivityList::opensReceipt(all[i])) receipt = all[i];
    ASSERT_TRUE(receipt);
    // Built in the order the row is read out: title, date with detail, signed amount. It serves to
    // find the row as a screen reader would name it.
    const QString name = receipt->title + " " + WalletActivityList::statusLine(*receipt) + " " +
                         WalletActivityList::signedAmount(receipt->amountCents);
    // A second read of the activity may still rebuild the rows; new ones show a moment later.
    ASSERT_TRUE(waitUntil([&] { return named(name) != nullptr; }));
    click(named(name));
    InvoicesScreen* page = pushed<InvoicesScreen>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->options().kind, InvoiceKind::topup);
    // Unlike the Invoices button, a receipt opens the page limited to top-ups, with its own
    // invoice already chosen.
    EXPECT_FALSE(page->options().allKinds);
    EXPECT_EQ(page->options().openInvoiceId, receipt->invoiceId);
}

TEST_F(Wallet, TheSubscriptionsSectionCostsTheOwnPhonesAMonth) {
    enter();
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    const QList<RozorOdive> phones = subscriptionsByEnd(state);
    ASSERT_FALSE(phones.isEmpty());
    EXPECT_EQ(wallet->subscriptionsCost(), Fmt::price(monthlyCost(phones)) + "/month");
    ASSERT_TRUE(wallet->subscriptions());
    // The account may have fewer phones than the limit, so the smaller number is expected. The
    // next line ties the "View all" row to there being more phones than that.
    EXPECT_EQ(wallet->subscriptions()->rows().size(), std::min<qsizetype>(phones.size(), WalletScreen::listed));
    EXPECT_EQ(wallet->subscriptionsViewAll() != nullptr, phones.size() > WalletScreen::listed);
}

TEST_F(Wallet, TheSubscriptionsListFollowsAPhoneRenamed) {
    enter();
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet && wallet->subscriptions());
    // A copy, so its id stays usable while the rename changes the phone in the state.
    const RozorOdive first = subscriptionsByEnd(state).first();
    run(state.phones().rename(first.id, QStringLiteral("Renamed phone")));
    drainEvents();
    const QList<SettingsRow*> rows = wallet->subscriptions()->rows();
    ASSERT_FALSE(rows.isEmpty());
    // The rows are fetched after the rename, as earlier pointers might be stale. The space after
    // the name makes sure that it ends there.
    EXPECT_TRUE(spoken(rows.first()->press()).startsWith("Renamed phone "));
}

TEST_F(Wallet, InASidePanelTheHeaderClosesThePanel) {
    enter();
    QPointer<WalletScreen> wallet;
    // Stores the new page in the guarded pointer and hands the raw one to the panel. The pointer
    // is captured by reference and lives until the end of the test, past the panel's use of it.
    detach(showSidePanel(shell, [&](QWidget* parent) { return wallet = new WalletScreen(parent), wallet.data(); },
                         QStringLiteral("Close wallet")),
           "test");
    ASSERT_TRUE(waitUntil([&] { return wallet && wallet->isVisible(); }));
    drainEvents();
    auto* header = wallet->findChild<ScreenHeader*>();
    ASSERT_TRUE(header);
    ASSERT_TRUE(header->backChip());
    EXPECT_TRUE(textIn(header, "Wallet"));
    EXPECT_TRUE(wallet->addMoneyButton()->isVisible());
    header->backChip()->activate();
    // Waits for the page to be destroyed and not merely hidden: the guarded pointer turns null at
    // that moment.
    ASSERT_TRUE(waitUntil([&] { return wallet.isNull(); }));
}

TEST_F(Wallet, WithoutPhonesOfItsOwnThereIsNoSubscriptionsSection) {
    enter();
    // The ids are gathered first and the phones are then changed through findDevice(), which gives
    // the ones held in the state.
    QStringList ids;
    for (const RozorOdive& phone : state.phones().devices()) ids << phone.id;
    for (const QString& id : ids)
        state.phones().findDevice(id)->sharedFrom = SharedFrom{QStringLiteral("sh"), QStringLiteral("other@orvane.example"), false, std::nullopt};
    ASSERT_TRUE(subscriptionsByEnd(state).isEmpty());
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    EXPECT_EQ(wallet->subscriptions(), nullptr);
    EXPECT_EQ(wallet->subscriptionsCost(), "");
    // A label may remain in the tree as long as it is hidden. Case is ignored because a section
    // label may be drawn in capitals.
    for (SectionLabel* label : wallet->findChildren<SectionLabel*>())
        if (label->shownText().compare("Subscriptions", Qt::CaseInsensitive) == 0) EXPECT_FALSE(label->isVisibleTo(wallet));
    // The way to the subscriptions stays.
    click(action(wallet, "Subscriptions"));
    ASSERT_TRUE(pushed<SubscriptionsScreen>());
}

TEST_F(Wallet, SixPhonesListFiveAndViewAllOpensTheSubscriptions) {
    enter();
    // Three more phones join the account's own three, and they reach the state with the reload
    // that follows.
    standin().control("phones/generate", QJsonObject{{"account", "demo@orvane.example"}, {"count", 3}});
    run(state.phones().loadDevices());
    const QList<RozorOdive> phones = subscriptionsByEnd(state);
    ASSERT_EQ(phones.size(), 6);
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    ASSERT_TRUE(wallet->subscriptions());
    const QList<SettingsRow*> rows = wallet->subscriptions()->rows();
    ASSERT_EQ(rows.size(), WalletScreen::listed);
    // Each row speaks as one: the phone, its plan and term and when it ends, its price.
    for (int i = 0; i < rows.size(); ++i) {
        const QString name = spoken(rows[i]->press());
        SCOPED_TRACE(name.toStdString());
        // The start and the end of the spoken name are checked; the phrase between them, which
        // tells when the term ends, is left open.
        EXPECT_TRUE(name.startsWith(phones[i].name + " " + phones[i].plan.name + " · " + phones[i].term.label()));
        EXPECT_TRUE(name.endsWith(SubscriptionList::priceText(phones[i])));
    }
    ASSERT_TRUE(wallet->subscriptionsViewAll());
    EXPECT_EQ(wallet->subscriptionsViewAll()->text(), "View all 6");
    click(wallet->subscriptionsViewAll());
    ASSERT_TRUE(pushed<SubscriptionsScreen>());
}

TEST_F(Wallet, APullReloadsBalanceAndActivityAndKeepsQuietAboutFailures) {
    enter();
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    ASSERT_TRUE(waitUntil([&] { return wallet->activity() != nullptr && wallet->balance()->amountText() == "$5.00"; }));
    // Changed on the server alone: the page can learn of $43.21 only by reading it again, which
    // proves that the pull did so.
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 4321}});
    const int activityReads = requestsOf("GET", "/v1/billing/wallet/activity");
    pull(wallet);
    EXPECT_EQ(wallet->balance()->amountText(), "$43.21");
    EXPECT_GT(requestsOf("GET", "/v1/billing/wallet/activity"), activityReads);

    // Both reads behind the pull are refused. The last good balance and rows must stay, without a
    // toast.
    standin().script("GET", "/v1/billing/wallet", QJsonArray{refusal(403, "forbidden", "Not now")});
    standin().script("GET", "/v1/billing/wallet/activity", QJsonArray{refusal(403, "forbidden", "Not now")});
    pull(wallet);
    EXPECT_EQ(wallet->balance()->amountText(), "$43.21");
    EXPECT_TRUE(wallet->activity());
    EXPECT_EQ(toastText(), "");
}

TEST_F(Wallet, AFailedReloadOfTheActivityPageKeepsItsRows) {
    enter();
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    ASSERT_TRUE(waitUntil([&] { return wallet->activityViewAll() != nullptr; }));
    click(wallet->activityViewAll());
    WalletActivityScreen* page = pushed<WalletActivityScreen>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->list());
    const qsizetype rows = page->list()->rows().size();
    ASSERT_GT(rows, 0);
    standin().script("GET", "/v1/billing/wallet/activity", QJsonArray{refusal(403, "forbidden", "Not now")});
    // Counted before the pull, so the check after it shows that the refused read was really sent.
    // Rows that stayed because nothing was asked would prove nothing.
    const int reads = requestsOf("GET", "/v1/billing/wallet/activity");
    pull(page);
    EXPECT_GT(requestsOf("GET", "/v1/billing/wallet/activity"), reads);
    ASSERT_TRUE(page->list());
    EXPECT_EQ(page->list()->rows().size(), rows);
    EXPECT_EQ(toastText(), "");
}
