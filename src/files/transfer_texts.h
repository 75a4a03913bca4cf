#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct OwnershipTransfer;
struct TransferCarry;

// The sentences with which sharing and ownership offers are told to each side.

// An answer refused until the account's address is confirmed: where the user confirms it (the
// Wallet shows its "Verify" banner while the address is unconfirmed; no settings page does).
inline const QString confirmEmailFirst = QStringLiteral("Confirm your email address first (Wallet → Verify)");

// "a", "a and b", "a, b and c".
QString listedPhrases(const QStringList& items);

// The owner's side of a carry: what they keep and what goes along, or that only the data goes.
QString ownerCarryLine(const TransferCarry& carry);
// The recipient's side: who keeps access and what comes along; none without a carry or when
// nothing is kept or comes along.
std::optional<QString> carryNote(const OwnershipTransfer& offer);
// How clean the hand-over is, from the recipient's side.
QString accessLine(const OwnershipTransfer& offer);
// Whether the carry keeps anyone's access (the lines above then read as a warning).
bool keepsAccess(const std::optional<TransferCarry>& carry);

// The confirmation before taking a phone: its title and message.
QString takingTitle(const OwnershipTransfer& offer);
QString takingMessage(const OwnershipTransfer& offer);
