/*
 * Looks up a plan's offer by term id, returning a copy, and builds its one-line hardware summary.
 */
#include "models/plan.h"

std::optional<TermOffer> Plan::offer(const std::optional<QString>& termId) const {
    if (!termId) return std::nullopt;
    for (const auto& term : terms)
        if (term.termId == *termId) return term;
    return std::nullopt;
}

QString Plan::specLine() const {
    return QStringLiteral("%1 vCPU · %2 GB RAM · %3 GB").arg(vcpu).arg(ramGb).arg(storageGb);
}
