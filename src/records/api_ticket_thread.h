#pragma once

#include "records/api_ticket.h"
#include "records/api_ticket_message.h"

#include <QList>

// One ticket with its conversation, in the answer's order.
struct ApiTicketThread {
    ApiTicket ticket;
    QList<ApiTicketMessage> messages;

    // The answer's "ticket" object (the answer itself without one) and its "messages".
    // Throws DecodingFault when either is of another kind.
    static ApiTicketThread fromAnswer(const QJsonObject& answer);
};
