/*
 * Runs the accounts menu and the identity menu, and carries out what is chosen in them. Each flow
 * is a coroutine that waits on a menu, a sheet or a state call, and widgets or state may be
 * destroyed during such a wait. What is needed afterwards is therefore held in a QPointer and
 * tested again on resuming. Choices come back as a QVariant: strings from the accounts menu,
 * integers from the identity menu, and either a string or a map from the manage sheet. Adding and
 * switching are shared by the menu and the sheet.
 */
#include "account/account_switcher.h"

#include "account/account_switcher_sheet.h"
#include "auth/parked_account.h"
#include "shell/app_shell.h"
#include "shell/settings_dialog.h"
#include "shell/shell_tab.h"
#include "signin/entry_screen.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/support_area.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/app_menu.h"
#include "widgets/app_sheet_route.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/legal_sheet.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"

#include <QPointer>

namespace {

constexpr qreal accountMenuWidth = 260;

const QString accountsArea = QStringLiteral("accounts");
const QString currentValue = QStringLiteral("current");
const QString addValue = QStringLiteral("add");
const QString manageValue = QStringLiteral("manage");
const QString switchPrefix = QStringLiteral("switch:");

// The values travel through the menu as integers and are cast back in showIdentityMenu(), so both
// ends must use this enum.
enum class IdentityAction { account, balance, settings, support, legal, logOut };

// The control that opened a menu or sheet is still on a page in place.
bool controlShown(const QPointer<QWidget>& control) {
    return control && control->isVisible() && Navigator::holds(control);
}

// Lists the account in use, then the parked ones, then the add entry. A parked account's value is
// the prefix plus its id: id "a1" becomes "switch:a1", and showAccountSwitcher() cuts the prefix
// off again.
QList<AppMenuEntry> switcherEntries(const AccountsArea& accounts) {
    QList<AppMenuEntry> entries{AppMenuEntry::header(QStringLiteral("Accounts"))};
    AppMenuEntry current = AppMenuEntry::action(accounts.displayName(), currentValue, &AppIcons::check);
    current.shortcut = QStringLiteral("In use");
    entries << current;
    for (const ParkedAccount& parked : accounts.parkedAccounts()) {
        AppMenuEntry entry = AppMenuEntry::action(parked.label(), switchPrefix + parked.id, &AppIcons::person);
        entry.shortcut = QStringLiteral("Switch");
        entries << entry;
    }
    const bool canAdd = accounts.canAddAccount();
    AppMenuEntry add = AppMenuEntry::action(canAdd ? AccountTexts::addLabel : AccountTexts::limitLabel, addValue, &AppIcons::plus);
    // At the limit the entry stays in the list, disabled, and its label states the limit.
    add.enabled = canAdd;
    entries << add;
    // With no parked account there is nothing to manage, so the entry is left out.
    if (!accounts.parkedAccounts().isEmpty()) entries << AppMenuEntry::action(AccountTexts::manageLabel, manageValue, &AppIcons::settings);
    return entries;
}

// The sheet covers the page, so the control that opened it may be gone by the time it closes:
// the choice still stands while the state lives, made from the window's root then.
QCoro::Task<> manageAccounts(QPointer<QWidget> context) {
    // State and root navigator are looked up before the wait, because `context` may no longer
    // exist to find them from afterwards.
    const QPointer<AppState> state(&AppScope::read(context));
    const QPointer<Navigator> root(Navigator::rootOf(context));
    const AppSheetRoute::Builder build = [](QWidget* scope) { return new AccountSwitcherSheet(scope); };
    const QVariant chosen = co_await showAppSheet(context, build);
    // An invalid value means the sheet closed without a choice.
    if (!chosen.isValid() || !state || state->disposed()) co_return;
    QWidget* from = context ? context.data() : root.data();
    if (!from) co_return;
    if (chosen == AccountSwitcherSheet::addValue()) {
        // The add value is a plain string and a switch is a map. For a value that is neither,
        // accountOf() gives an empty id and nothing happens.
        co_await addAnotherAccount(from);
    } else if (const QString id = AccountSwitcherSheet::accountOf(chosen); !id.isEmpty()) {
        co_await switchToAccount(from, id);
    }
}

QList<AppMenuEntry> identityEntries(const AppState& state) {
    const AccountsArea& accounts = state.accounts();
    QList<AppMenuEntry> entries;
    // A name of blanks counts as missing and the e-mail address takes its place; if that is blank
    // too, the menu has no heading.
    const QString heading = accounts.accountName().trimmed().isEmpty() ? accounts.accountEmail() : accounts.accountName();
    if (!heading.trimmed().isEmpty()) entries << AppMenuEntry::header(heading);
    if (state.wallet().walletAvailable()) {
        AppMenuEntry balance = AppMenuEntry::action(QStringLiteral("Balance"), int(IdentityAction::balance), &AppIcons::card);
        const std::optional<qint64> cents = state.wallet().walletCents();
        // The amount is held in cents, so 1250 is passed on as 12.5. An unknown balance shows a
        // dash, while a known balance of 0 is still formatted as a price.
        balance.shortcut = cents ? Fmt::price(double(*cents) / 100) : QStringLiteral("-");
        entries << balance;
    }
    entries << AppMenuEntry::action(QStringLiteral("Account"), int(IdentityAction::account), &AppIcons::person);
    entries << AppMenuEntry::action(QStringLiteral("Settings"), int(IdentityAction::settings), &AppIcons::settings,
                                    QStringLiteral("Ctrl+,"));
    AppMenuEntry support = AppMenuEntry::action(QStringLiteral("Support"), int(IdentityAction::support), &AppIcons::headset);
    // Three unread messages show as "3 new"; with none the entry carries no hint.
    if (const int unread = state.support().supportUnreadCount(); unread > 0) support.shortcut = QStringLiteral("%1 new").arg(unread);
    entries << support;
    entries << AppMenuEntry::action(QStringLiteral("Legal"), int(IdentityAction::legal), &AppIcons::link);
    entries << AppMenuEntry::destructiveAction(QStringLiteral("Log out"), int(IdentityAction::logOut), &AppIcons::power);
    return entries;
}

// The wallet's refresh behind the identity menu; a refusal leaves what was known.
QCoro::Task<> refreshWallet(QPointer<AppState> state) {
    // The state is checked for null before use, and without a signed-in account there is no wallet
    // to load.
    if (!state || !state->signedIn()) co_return;
    try {
        co_await state->wallet().loadWallet();
    } catch (const ApiException&) {
    }
}

}  // namespace

QCoro::Task<> showAccountSwitcher(QWidget* anchor) {
    const QPointer<QWidget> control(anchor);
    if (!control) co_return;
    // The entries are a snapshot: accounts that change while the menu is open do not alter it.
    const QList<AppMenuEntry> entries = switcherEntries(AppScope::read(control).accounts());
    const QVariant chosen = co_await showAppMenuUnder(control, control, entries, accountMenuWidth);
    // Dismissing the menu gives an invalid value. The control is tested again because the page may
    // have changed during the wait.
    if (!chosen.isValid() || !controlShown(control)) co_return;
    const QString value = chosen.toString();
    if (value == addValue) {
        co_await addAnotherAccount(control);
    } else if (value == manageValue) {
        co_await manageAccounts(control);
    } else if (value.startsWith(switchPrefix)) {
        co_await switchToAccount(control, value.mid(switchPrefix.size()));
    }
    // The account in use: nothing to do.
}

QCoro::Task<> addAnotherAccount(QWidget* context) {
    const QPointer<QWidget> shown(context);
    const QPointer<AppState> state(&AppScope::read(context));
    // The menu's add entry was enabled or disabled when the menu was built, so the limit is read
    // again here before anything is parked.
    if (!state->accounts().canAddAccount()) {
        Toast::show(context, AccountTexts::limitToast, ToastOptions::warning());
        co_return;
    }
    // Taken before the wait, since `context` may be gone once parking has finished.
    const QPointer<Navigator> root(Navigator::rootOf(context));
    Toast::dismiss();
    // Parking has to finish before the entry screen appears, because a new sign-in would otherwise
    // take over the active session.
    const bool parked = co_await state->accounts().beginAddAccount();
    if (!parked) {
        // The active account could not be parked: signing in now would replace its session.
        if (root) Toast::show(shown ? shown.data() : root.data(), AccountTexts::addFailedToast, ToastOptions::warning());
        co_return;
    }
    if (root) root->replaceAll(new EntryScreen(std::nullopt, true));
}

// `accountId` is taken by value, so the coroutine owns its text however long the caller's string
// lives.
QCoro::Task<> switchToAccount(QWidget* context, QString accountId) {
    const QPointer<AppState> state(&AppScope::read(context));
    Toast::dismiss();
    co_await state->accounts().switchAccount(std::move(accountId));
}

QCoro::Task<> signOutThisAccount(QWidget* context) {
    const QPointer<QWidget> control(context);
    const QPointer<AppState> state(&AppScope::read(context));
    // This reference is used only to build the message, before the first wait; afterwards the list
    // may have changed.
    const QList<ParkedAccount>& parked = state->accounts().parkedAccounts();
    const QString message =
        parked.isEmpty()
            ? QStringLiteral("Your cloud phones keep running. You will need to sign in again to reach them.")
            : QStringLiteral("Your cloud phones keep running. %1 stays signed in here, and the app moves on to it.")
                  .arg(parked.first().label());
    ConfirmationOptions options;
    options.destructive = true;
    const bool confirmed = co_await showConfirmationSheet(context, QStringLiteral("Log out"), message, QStringLiteral("Log out?"), options);
    // Stricter than signOutOtherAccount(): besides the state, the control that asked must still be
    // on screen, or the confirmed sign-out is dropped.
    if (!confirmed || !controlShown(control) || !state) co_return;
    Toast::dismiss();
    // Looked up while the control is known to be in place; signing out may take its page away.
    const QPointer<Navigator> root(Navigator::rootOf(control));
    const bool movedOn = co_await state->signOutAndContinue();
    // signOutAndContinue() returning false means there was no account to move on to, so the entry
    // screen replaces the pages.
    if (!movedOn && root) root->replaceAll(new EntryScreen(std::nullopt, true));
}

// `account` is a copy, so its id and label outlast the list entry it came from, which this very
// action removes.
QCoro::Task<> signOutOtherAccount(QWidget* context, ParkedAccount account) {
    const QPointer<QWidget> control(context);
    const QPointer<AppState> state(&AppScope::read(context));
    const QString label = account.label();
    ConfirmationOptions options;
    options.destructive = true;
    const bool confirmed = co_await showConfirmationSheet(
        context, QStringLiteral("Sign out"),
        QStringLiteral("It stops getting notifications here, and signing in again needs its password. Its cloud phones keep running."),
        QStringLiteral("Sign out of %1?").arg(label), options);
    // Only the state is needed to go on: a confirmed sign-out is carried out even if the control
    // has left the screen meanwhile.
    if (!confirmed || !state) co_return;
    co_await state->accounts().removeOtherAccount(account.id);
    // The toast needs a visible place to appear, so it is skipped when the control is gone.
    if (controlShown(control)) Toast::show(control, QStringLiteral("Signed out of ") + label);
}

QCoro::Task<> showIdentityMenu(QWidget* context, QPoint windowPosition) {
    const QPointer<QWidget> control(context);
    if (!control) co_return;
    AppState& state = AppScope::read(control);
    // Not awaited, so the menu need not wait for the wallet to load. `entries` is built right
    // after, from the balance known at that moment.
    detach(refreshWallet(&state), accountsArea);
    const QList<AppMenuEntry> entries = identityEntries(state);
    const QVariant chosen = co_await showAppMenu(control, QPointF(windowPosition), entries, AppMenuOptions{{}, {}, accountMenuWidth});
    if (!chosen.isValid() || !controlShown(control)) co_return;
    // The cast relies on identityEntries() giving each selectable entry an IdentityAction as its
    // value.
    switch (IdentityAction(chosen.toInt())) {
    case IdentityAction::balance:
        // A plain call with nothing to wait for; the other cases are awaited, so this task ends
        // only when theirs do.
        AppShell::home(control, ShellTab::wallet);
        break;
    case IdentityAction::account:
        co_await showSettingsDialog(control, SettingsSection::profile);
        break;
    case IdentityAction::settings:
        co_await showSettingsDialog(control);
        break;
    case IdentityAction::support:
        co_await showSettingsDialog(control, SettingsSection::support);
        break;
    case IdentityAction::legal:
        co_await showLegalSheet(control);
        break;
    case IdentityAction::logOut:
        co_await signOutThisAccount(control);
        break;
    }
}
