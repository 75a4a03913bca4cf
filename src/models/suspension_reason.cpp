/*
 * Converts suspension reasons to and from the service's identifiers.
 */
#include "models/suspension_reason.h"

QString SuspensionReason::wireName() const {
    return value_ == dunningExhausted ? QStringLiteral("dunning_exhausted") : QStringLiteral("wallet_owing");
}

std::optional<SuspensionReason> SuspensionReason::fromApiId(const std::optional<QString>& id) {
    if (!id) return std::nullopt;
    // Compares with wireName itself, so both directions share one spelling; an unknown id gives
    // none.
    for (const Value value : {dunningExhausted, walletOwing})
        if (*id == SuspensionReason(value).wireName()) return SuspensionReason(value);
    return std::nullopt;
}
