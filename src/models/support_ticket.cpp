/*
 * Composes the two text lines of a ticket; the time shown is the last update, else the creation.
 */
#include "models/support_ticket.h"

#include "util/fmt.h"

QString SupportTicket::title() const {
    return number.isEmpty() ? subject : number + QStringLiteral(" · ") + subject;
}

QString SupportTicket::line() const {
    const auto& changed = updatedAt ? updatedAt : createdAt;
    return changed ? status.label() + QStringLiteral(" · ") + Fmt::since(*changed) : status.label();
}
