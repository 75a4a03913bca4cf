#include "account/account_switcher.h"

#include "account_fixture.h"

#include "account/account_switcher_sheet.h"
#include "api/api_config.h"
#include "signin/entry_screen.h"
#include "state/support_area.h"
#include "state/wallet_area.h"
#include "widgets/app_icon_button.h"
#include "widgets/press_scale.h"

#include <QApplication>

using namespace test;

namespace {

// Points the client elsewhere for a scope, whatever way the scope ends.
class BaseUrlOverride {
public:
    // The previous override is read in the initializer, before the body replaces it, so the
    // destructor can put it back even when an ASSERT leaves the test early.
    explicit BaseUrlOverride(const QString& url) : before_(ApiConfig::baseUrlOverride()) { ApiConfig::setBaseUrlOverride(url); }
    ~BaseUrlOverride() { ApiConfig::setBaseUrlOverride(before_.value_or(QString())); }
    // A copy would restore the old address a second time, at the end of its own life.
    BaseUrlOverride(const BaseUrlOverride&) = delete;
    BaseUrlOverride& operator=(const BaseUrlOverride&) = delete;

private:
    std::optional<QString> before_;
};

// The two open helpers return while the menu is still up, so a test has to choose or close before
// it waits on the outcome. They use EXPECT because ASSERT cannot stand in a function that returns
// a value; if no menu opened, the test goes on and menuRow() gives null.
class AccountSwitcher : public AccountTest {
protected:
    // The accounts menu opened from the page, as from the sidebar's button.
    std::shared_ptr<Outcome<bool>> openSwitcher() {
        auto outcome = watch(showAccountSwitcher(page));
        EXPECT_TRUE(menuOpen());
        return outcome;
    }
    std::shared_ptr<Outcome<bool>> openIdentity() {
        auto outcome = watch(showIdentityMenu(page, QPoint(20, 20)));
        EXPECT_TRUE(menuOpen());
        return outcome;
    }
    AccountSwitcherSheet* manageSheet() const { return sheet<AccountSwitcherSheet>(); }
};

}  // namespace

// The active account counts too: three parked make four, so adding is still offered, while four
// parked make five and the row turns into a disabled notice.
TEST_F(AccountSwitcher, OffersAddingWhileFewerThanFiveAccountsAreSignedIn) {
    signIn(demoEmail);
    struct Case { int parked; QString label; bool enabled; };
    const Case cases[] = {{3, AccountTexts::addLabel, true}, {4, AccountTexts::limitLabel, false}};
    int parked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parked);
        // parkStrangers adds to what is there, so only the difference is parked: 3 in the first
        // round, then 4 - 3 = 1.
        parkStrangers(c.parked - parked);
        parked = c.parked;
        auto outcome = openSwitcher();
        AppMenuRow* add = menuRow(c.label);
        ASSERT_NE(add, nullptr) << menuLabels().join(", ").toStdString();
        EXPECT_EQ(add->entry().enabled, c.enabled);
        EXPECT_NE(menuRow(AccountTexts::manageLabel), nullptr);
        ASSERT_NE(menuRow(QStringLiteral("Demo User")), nullptr);
        EXPECT_EQ(menuRow(QStringLiteral("Demo User"))->entry().shortcut, QStringLiteral("In use"));
        EXPECT_EQ(menuRow(QStringLiteral("Parked 0"))->entry().shortcut, QStringLiteral("Switch"));
        topMenu()->close();
        ASSERT_TRUE(settled(outcome));
    }
    // Called directly, past the disabled row, to check that the action itself also refuses at the
    // limit and leaves the session and the page alone.
    run(addAnotherAccount(page));
    EXPECT_EQ(toast(), AccountTexts::limitToast);
    EXPECT_TRUE(state.signedIn());
    EXPECT_EQ(navigator->pageAt(0), page);
    EXPECT_EQ(navigator->findChild<EntryScreen*>(), nullptr);
}

// Nothing is parked here, so the menu has no manage row and starts with the account in use.
TEST_F(AccountSwitcher, ChoosingTheAccountInUseDoesNothingAndManageNeedsAParkedAccount) {
    signIn(demoEmail);
    auto outcome = openSwitcher();
    EXPECT_EQ(menuRow(AccountTexts::manageLabel), nullptr);
    EXPECT_EQ(menuLabels().first(), QStringLiteral("Demo User"));
    click(menuRow(QStringLiteral("Demo User")));
    ASSERT_TRUE(settled(outcome));
    // At depth 1 only the page is left, so the check of top() below does not meet a menu that is
    // still closing.
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }, promptPatience));
    // The fixture records each wish to go home, so an empty list shows that no account change was
    // reported.
    EXPECT_TRUE(homes.isEmpty());
    EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_demo"));
    EXPECT_EQ(navigator->top(), page);
    EXPECT_EQ(toast(), QString());
}

TEST_F(AccountSwitcher, AnAccountThatCannotBeParkedStaysActiveAndTheEntryIsNotShown) {
    // Its record never arrives, so the session's pair names no account to park it under.
    standin().script("GET", "/v1/account",
                     QJsonArray{QJsonObject{{"status", 500}, {"body", QJsonObject{{"error", QJsonObject{{"code", "internal"}}}}}}});
    // The sign-in reports failure, yet a session exists and adding is still allowed. The refusal
    // therefore has to come from the parking step, which is what the rest of the test checks.
    ASSERT_FALSE(run(state.signInArea().signIn(demoEmail, seedPassword)));
    ASSERT_TRUE(state.accounts().canAddAccount());
    run(addAnotherAccount(page));
    EXPECT_EQ(toast(), AccountTexts::addFailedToast);
    EXPECT_TRUE(state.signedIn());
    EXPECT_EQ(navigator->top(), page);
    EXPECT_EQ(navigator->depth(), 1);
}

// The click alone parks the account, with no confirmation: the session ends, but the account's id
// stays in the parked list.
TEST_F(AccountSwitcher, AddingParksTheActiveAccountAndShowsTheEntry) {
    signIn(demoEmail);
    auto outcome = openSwitcher();
    click(menuRow(AccountTexts::addLabel));
    ASSERT_TRUE(settled(outcome));
    EXPECT_FALSE(state.signedIn());
    ASSERT_EQ(state.accounts().parkedAccounts().size(), 1);
    EXPECT_EQ(state.accounts().parkedAccounts().first().id, QStringLiteral("acc_demo"));
    EXPECT_NE(qobject_cast<EntryScreen*>(navigator->top()), nullptr);
}

// The active account is "demo" and "other" is parked, so the confirmation names the account that
// takes over and the app has somewhere to go other than the entry.
TEST_F(AccountSwitcher, LoggingOutMovesOnToTheParkedAccountWithoutTheEntry) {
    demoWithOtherParked();
    auto outcome = watch(signOutThisAccount(page));
    ASSERT_TRUE(waitUntil([&] { return sheet<ConfirmationSheet>() != nullptr; }, promptPatience));
    EXPECT_NE(shownNamed(&window, QStringLiteral("Log out?")), nullptr);
    EXPECT_NE(shownNamed(&window, QStringLiteral("Your cloud phones keep running. Other Account stays signed in here, "
                                                      "and the app moves on to it.")),
              nullptr);
    confirm();
    ASSERT_TRUE(settled(outcome));
    // The id below comes from the account's record, so the test waits until that has loaded.
    ASSERT_TRUE(waitUntil([&] { return state.accounts().accountLoaded(); }, promptPatience));
    EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_other"));
    EXPECT_EQ(toast(), QStringLiteral("Signed out of Demo User. Now Other Account"));
    EXPECT_EQ(qobject_cast<EntryScreen*>(navigator->top()), nullptr);
}

TEST_F(AccountSwitcher, LoggingOutTheOnlyAccountLeavesOnlyTheEntry) {
    signIn(demoEmail);
    // A second page on the stack gives the final depth of 1 its meaning: putting the entry in
    // place of just the top page would leave 2.
    navigator->push(new QWidget);
    auto outcome = watch(signOutThisAccount(navigator->top()));
    ASSERT_TRUE(waitUntil([&] { return sheet<ConfirmationSheet>() != nullptr; }, promptPatience));
    // With no parked account to move on to, the message warns about signing in again.
    EXPECT_NE(shownNamed(&window, QStringLiteral("Your cloud phones keep running. You will need to sign in again to reach them.")),
              nullptr);
    confirm();
    ASSERT_TRUE(settled(outcome));
    EXPECT_FALSE(state.signedIn());
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_NE(qobject_cast<EntryScreen*>(navigator->top()), nullptr);
}

TEST_F(AccountSwitcher, AParkedAccountSignedOutWhileOfflineLeavesTheSheetAtOnce) {
    demoWithOtherParked();
    auto outcome = openSwitcher();
    click(menuRow(AccountTexts::manageLabel));
    ASSERT_TRUE(waitUntil([&] { return manageSheet() && manageSheet()->isVisible(); }, promptPatience));
    EXPECT_NE(shownNamed(manageSheet(), QStringLiteral("Demo User, in use")), nullptr);
    EXPECT_NE(accessibleNamed(manageSheet(), QStringLiteral("Switch to Other Account")), nullptr);
    {
        // Nothing answers: the service is not told, and the account goes all the same.
        const BaseUrlOverride unreachable(QStringLiteral("http://127.0.0.1:9"));
        click(accessibleNamed(manageSheet(), QStringLiteral("Sign out of Other Account")));
        // The confirmation opens over the manage sheet, which stays open beneath it and has its
        // rows checked again after this block.
        EXPECT_NE(shownNamed(&window, QStringLiteral("Sign out of Other Account?")), nullptr);
        for (ConfirmationSheet* confirmation : window.findChildren<ConfirmationSheet*>()) confirmation->confirmButton()->activate();
        // Waited for inside the block, so the sign-out runs its course while the unreachable
        // address is still set.
        ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("Signed out of Other Account"); }, promptPatience));
    }
    // Its row went; focus stays in the sheet, on the row now in its place.
    EXPECT_EQ(QApplication::focusWidget(), accessibleNamed(manageSheet(), AccountTexts::addLabel));
    EXPECT_TRUE(state.accounts().parkedAccounts().isEmpty());
    // The vault is read as well as the list in memory, since the account has to be gone from both.
    EXPECT_TRUE(run(state.vault().list()).isEmpty());
    EXPECT_EQ(accessibleNamed(manageSheet(), QStringLiteral("Switch to Other Account")), nullptr);
    EXPECT_NE(accessibleNamed(manageSheet(), QStringLiteral("Demo User, in use")), nullptr);
    closeSheet();
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_demo"));
}

TEST_F(AccountSwitcher, SwitchingFromTheSheetMakesTheParkedAccountActive) {
    demoWithOtherParked();
    auto outcome = openSwitcher();
    click(menuRow(AccountTexts::manageLabel));
    ASSERT_TRUE(waitUntil([&] { return manageSheet() && manageSheet()->isVisible(); }, promptPatience));
    click(shownNamed(manageSheet(), QStringLiteral("Switch to Other Account")));
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_other"));
    EXPECT_EQ(toast(), QStringLiteral("Switched to Other Account"));
    // A switch is an exchange: one account is still parked, but now it is the one that was active
    // before.
    ASSERT_EQ(state.accounts().parkedAccounts().size(), 1);
    EXPECT_EQ(state.accounts().parkedAccounts().first().id, QStringLiteral("acc_demo"));
}

TEST_F(AccountSwitcher, TheIdentityMenuShowsWhatIsKnownWhenItOpens) {
    signIn(demoEmail);
    // No balance is known yet, which is why the first menu shows "-" in the balance row.
    ASSERT_FALSE(state.wallet().walletCents());
    // Support answers a second conversation: two have replies the user has not seen.
    standin().control(QStringLiteral("support_reply"), QJsonObject{{"account", demoEmail}, {"ticket", "tk-703"}, {"body", "Fixed?"}});
    run(state.support().loadSupportTickets());
    ASSERT_EQ(state.support().supportUnreadCount(), 2);
    auto outcome = openIdentity();
    // Built before the wallet's refresh it started could answer.
    EXPECT_EQ(menuLabels(), (QStringList{QStringLiteral("Balance"), QStringLiteral("Account"), QStringLiteral("Settings"),
                                         QStringLiteral("Support"), QStringLiteral("Legal"), QStringLiteral("Log out")}));
    EXPECT_EQ(menuRow(QStringLiteral("Balance"))->entry().shortcut, QStringLiteral("-"));
    EXPECT_EQ(menuRow(QStringLiteral("Settings"))->entry().shortcut, QStringLiteral("Ctrl+,"));
    EXPECT_EQ(menuRow(QStringLiteral("Support"))->entry().shortcut, QStringLiteral("2 new"));
    EXPECT_TRUE(menuRow(QStringLiteral("Log out"))->entry().destructive);
    EXPECT_NE(shownNamed(topMenu(), QStringLiteral("Demo User")), nullptr);
    topMenu()->close();
    ASSERT_TRUE(settled(outcome));
    // Opening the menu started this load. Waiting for its answer lets the next menu show the
    // amount from the start.
    ASSERT_TRUE(waitUntil([&] { return state.wallet().walletCents().has_value(); }, promptPatience));

    const auto walletReads = [&] { return standin().sentCount(QStringLiteral("GET"), QStringLiteral("/v1/billing/wallet")); };

    // Counted before the menu opens, so that a higher count shows that this menu's own refresh was
    // sent.
    const int readsBefore = walletReads();
    auto again = openIdentity();
    EXPECT_EQ(menuRow(QStringLiteral("Balance"))->entry().shortcut, QStringLiteral("$5.00"));
    topMenu()->close();
    ASSERT_TRUE(settled(again));
    // Its own refresh has reached the service before the next answer is scripted.
    ASSERT_TRUE(waitUntil([&] { return walletReads() > readsBefore; }, promptPatience));

    const QJsonObject missing{{"error", QJsonObject{{"code", "unknown"}, {"message", "No such route"}}}};
    // One answer is scripted, for the loadWallet() call below; a menu refresh still on its way
    // could use it up.
    standin().script("GET", "/v1/billing/wallet", QJsonArray{QJsonObject{{"status", 404}, {"body", missing}}});
    run(state.wallet().loadWallet());
    ASSERT_FALSE(state.wallet().walletAvailable());
    auto without = openIdentity();
    // After the 404 the wallet counts as unavailable and the row is left out, unlike a balance
    // that is merely not known yet.
    EXPECT_EQ(menuRow(QStringLiteral("Balance")), nullptr);
    topMenu()->close();
    ASSERT_TRUE(settled(without));
}

TEST_F(AccountSwitcher, TheIdentityMenuActsOnlyWhileItsControlIsShown) {
    signIn(demoEmail);
    auto* control = new QWidget(page);
    control->show();
    auto outcome = watch(showIdentityMenu(control, QPoint(10, 10)));
    ASSERT_TRUE(menuOpen());
    // The row belongs to the menu, not to the control, so this pointer stays valid after the
    // control is deleted.
    AppMenuRow* logOut = menuRow(QStringLiteral("Log out"));
    delete control;   // the control goes while the menu is open
    click(logOut);
    ASSERT_TRUE(settled(outcome));
    // Runs what is still queued, so that a confirmation opened late would be caught by the next
    // check.
    drainEvents();
    EXPECT_EQ(sheet<ConfirmationSheet>(), nullptr);
    EXPECT_TRUE(state.signedIn());
}

// The first control ends at 30 + 36 = 66 and the gap of 4 puts the menu at (40, 70) in the page,
// which is then mapped to window coordinates. The second has a position but no size, and its menu
// goes to (0, 0) of the window.
TEST_F(AccountSwitcher, TheMenuOpensBelowItsControlOrAtTheWindowCornerWithoutOne) {
    signIn(demoEmail);
    constexpr int gap = 4;
    struct Case { const char* trace; QRect control; std::optional<QPoint> underInPage; };
    const Case cases[] = {
        {"below the control's lower left corner", QRect(40, 30, 120, 36), QPoint(40, 30 + 36 + gap)},
        {"a control without a size: the window's corner", QRect(40, 30, 0, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        auto* control = new QWidget(page);
        control->setGeometry(c.control);
        control->show();
        auto outcome = watch(showAccountSwitcher(control));
        ASSERT_TRUE(menuOpen());
        // Lets queued events run before the card's position is read.
        drainEvents();
        const QPoint expected = c.underInPage ? page->mapTo(&window, *c.underInPage) : QPoint(0, 0);
        EXPECT_EQ(topMenu()->card()->mapTo(&window, QPoint(0, 0)), expected);
        topMenu()->close();
        ASSERT_TRUE(settled(outcome));
        // Deleted only after the outcome has settled, because losing the control while the menu is
        // open is a case of its own, tested elsewhere here.
        delete control;
    }
}

// The counterpart of the identity menu's test, where losing the control cancels the choice. Here
// the choice is made in the sheet, after the menu has done its part, so the switch still goes
// through.
TEST_F(AccountSwitcher, AChoiceInTheSheetStandsWhenTheMenusControlIsGone) {
    demoWithOtherParked();
    auto* control = new QWidget(page);
    control->setGeometry(10, 10, 80, 30);
    control->show();
    auto outcome = watch(showAccountSwitcher(control));
    ASSERT_TRUE(menuOpen());
    click(menuRow(AccountTexts::manageLabel));
    ASSERT_TRUE(waitUntil([&] { return manageSheet() && manageSheet()->isVisible(); }, promptPatience));
    delete control;   // the page below changed while the sheet was open
    click(shownNamed(manageSheet(), QStringLiteral("Switch to Other Account")));
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_other"));
    EXPECT_EQ(toast(), QStringLiteral("Switched to Other Account"));
}
