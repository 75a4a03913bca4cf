#pragma once

#include <QPoint>
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;
struct ParkedAccount;

// The accounts kept signed in on this computer, from the user's side: the accounts menu below
// the control that opened it, the "Manage accounts" sheet, adding, switching, and signing the
// active or a parked account out; and the identity menu under the sidebar's account button.
// Each completes when its action is over; an action chosen in a menu runs only while the
// control that opened the menu is still on screen, one chosen in the sheet while the state lives.

// The accounts menu, 4 px below the lower left corner of `anchor`.
QCoro::Task<> showAccountSwitcher(QWidget* anchor);
// Parks the active account and shows the signed-out entry, or says why it cannot.
QCoro::Task<> addAnotherAccount(QWidget* context);
QCoro::Task<> switchToAccount(QWidget* context, QString accountId);
// Asks, then signs the active account out and moves on to the first parked one or the entry.
QCoro::Task<> signOutThisAccount(QWidget* context);
// Asks, then signs `account` out of this computer.
QCoro::Task<> signOutOtherAccount(QWidget* context, ParkedAccount account);
// The identity menu at `windowPosition` (window coordinates of `context`'s window).
QCoro::Task<> showIdentityMenu(QWidget* context, QPoint windowPosition);

// The menus' and the sheet's texts.
namespace AccountTexts {
inline const QString limitToast = QStringLiteral("Up to 5 accounts can be signed in here. Sign one out first.");
inline const QString addFailedToast = QStringLiteral("Couldn't add an account right now. Try again in a moment.");
inline const QString addLabel = QStringLiteral("Add account");
inline const QString limitLabel = QStringLiteral("Up to 5 accounts");
inline const QString manageLabel = QStringLiteral("Manage accounts");
}  // namespace AccountTexts
