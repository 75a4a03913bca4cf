/*
 * Splits one answer into a ticket record and its message records.
 */
#include "records/api_ticket_thread.h"

using namespace Qt::Literals::StringLiterals;

ApiTicketThread ApiTicketThread::fromAnswer(const QJsonObject& answer) {
    // The ticket is read first, so when both parts are wrong its fault is the one thrown.
    return {ApiTicket(wire::strictObject(answer, "ticket"_L1).value_or(answer)),
            wire::records<ApiTicketMessage>(answer, "messages"_L1)};
}
