/*
 * Turns the flags of a transfer's carry into the sentences shown to the owner and to the
 * recipient. Lines for either side gather phrases for the flags that are set and join them with
 * listedPhrases; the access line and the taking prompt pick fixed sentences by flag instead. The
 * functions hold no state and work from the carry or offer passed in, so the same input words the
 * offer the same way wherever it is shown.
 */
#include "files/transfer_texts.h"

#include "files/share_duration.h"
#include "models/ownership_transfer.h"
#include "models/shared_from.h"
#include "models/transfer_carry.h"


// An empty list gives an empty string, since value(0) falls back to a default; a single item comes
// back as it is. With three, the first two are joined to "a, b" and the last follows " and ".
QString listedPhrases(const QStringList& items) {
    if (items.size() <= 1) return items.value(0);
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

QString ownerCarryLine(const TransferCarry& carry) {
    QStringList keep;
    if (carry.shareBack) keep << QStringLiteral("your own access") + forSpan(carry);
    if (carry.shares) keep << QStringLiteral("the people it is shared with");
    QStringList going;
    if (carry.proxy) going << QStringLiteral("your proxy");
    if (carry.restartSchedule) going << QStringLiteral("the restart schedule");
    if (carry.settings) going << QStringLiteral("the display settings");
    // Each group gets its sentence only when it has items, so no "Keeping ." can appear. With
    // shares and proxy set, the result is "Keeping the people it is shared with. Going with it:
    // your proxy."
    QStringList sentences;
    if (!keep.isEmpty()) sentences << QStringLiteral("Keeping ") + listedPhrases(keep) + u'.';
    if (!going.isEmpty()) sentences << QStringLiteral("Going with it: ") + listedPhrases(going) + u'.';
    if (sentences.isEmpty()) return QStringLiteral("Only its data goes with it.");
    return sentences.join(u' ');
}

std::optional<QString> carryNote(const OwnershipTransfer& offer) {
    if (!offer.carry) return std::nullopt;
    const TransferCarry& carry = *offer.carry;
    QStringList items;
    if (carry.proxy) items << QStringLiteral("its proxy");
    if (carry.restartSchedule) items << QStringLiteral("its restart schedule");
    if (carry.settings) items << QStringLiteral("its display settings");
    QStringList sentences;
    if (carry.shareBack) sentences << offer.fromEmail + QStringLiteral(" keeps access to this phone") + forSpan(carry) + u'.';
    if (carry.shares) sentences << QStringLiteral("The people it is shared with keep their access.");
    if (!items.isEmpty()) sentences << QStringLiteral("Also coming with it: ") + listedPhrases(items) + u'.';
    // A carry with every flag off ends like an offer without one, so callers test a single case
    // and never get an empty string.
    if (sentences.isEmpty()) return std::nullopt;
    return sentences.join(u' ');
}

QString accessLine(const OwnershipTransfer& offer) {
    const bool shareBack = offer.carry && offer.carry->shareBack;
    const bool shares = offer.carry && offer.carry->shares;
    // Both flags are tested together first; either single test placed above would match too and
    // drop the other party from the warning.
    if (shareBack && shares)
        return QStringLiteral("A hand-over, but not a clean one: ") + shareOwnerName(offer.fromEmail) + QStringLiteral(" keeps access") +
               forSpan(offer.carry) + QStringLiteral(", and so do the people it is shared with.");
    if (shareBack)
        return QStringLiteral("A hand-over, but ") + shareOwnerName(offer.fromEmail) + QStringLiteral(" keeps access to it") + forSpan(offer.carry) + u'.';
    if (shares) return QStringLiteral("A hand-over, but the people it is shared with keep access.");
    return QStringLiteral("This is a hand-over, not a share: they lose access completely.");
}

// Proxy, restart schedule and settings don't count, as they give nobody access; a missing carry
// counts as keeping none.
bool keepsAccess(const std::optional<TransferCarry>& carry) { return carry && (carry->shares || carry->shareBack); }

QString takingTitle(const OwnershipTransfer& offer) { return QStringLiteral("Take ") + offer.deviceName + u'?'; }

QString takingMessage(const OwnershipTransfer& offer) {
    QString message = offer.fromEmail +
                      QStringLiteral(" hands the phone over for good. Its data comes with it, as they left it: its files, its "
                                     "apps and everything signed in on it become yours.");
    // Only shareBack matters here, because "They" is the sender: with shares alone the sender
    // still loses access, so the sentence stays.
    if (!offer.carry || !offer.carry->shareBack) message += QStringLiteral(" They lose all access.");
    return message + QStringLiteral("\n\nThis cannot be undone from your side: only a transfer back would return it.\n\n"
                                    "Auto-renew is off, so add money before the term ends to keep it.");
}
