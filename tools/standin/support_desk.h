#pragma once

#include "reply.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Accounts;
class Phones;
class Router;
class StandinClock;
struct Request;
struct Seed;
struct StandinSettings;

// The accounts' support conversations: list, create (JSON or a multipart form with the file in
// "attachment"), thread, read, solve, reopen, rate, reply and attachment bytes.
//
// Seed: "support_tickets" {account id or e-mail: [ticket as the service sends it, with
// "updated_minutes_ago" and "created_minutes_ago" in place of times and "messages" of its thread]}. Without the key the
// demo account gets seven. The setting "support_refund_refused" refuses the category "refund"
// with "invalid_category" and answers the read route as a service that lacks it.
class SupportDesk {
public:
    using Publish = std::function<void(const QString& accountId, const QJsonObject& event)>;
    // Whether the account may name the phone or the invoice.
    using Knows = std::function<bool(const QString& accountId, const QString& id)>;

    SupportDesk(const StandinClock& clock, const StandinSettings& settings, Publish publish)
        : clock_(clock), settings_(settings), publish_(std::move(publish)) {}

    Knows knowsPhone;
    Knows knowsInvoice;

    void load(const Seed& seed, const Accounts& accounts);
    void addRoutes(Router& router);
    // "/__standin/support_reply" {"account", "ticket", "body"}: support answers; the ticket turns
    // unread, waits on the user, and a "ticket.reply" notification event is pushed.
    void addControlRoutes(Router& router, const Accounts& accounts);

    static constexpr qint64 attachmentLimit = 8 * 1024 * 1024;

private:
    struct Ticket {
        QJsonObject json;
        QList<QJsonObject> messages;
    };

    static QJsonArray demoTickets();
    Ticket& ticketOf(const Request& request);
    Reply list(const Request& request) const;
    Reply create(const Request& request);
    Reply thread(const Request& request);
    Reply change(const Request& request, const QString& action);
    Reply reply(const Request& request);
    Reply attachment(const Request& request) const;
    // The message's attachment from a multipart body, checked; none for a JSON body.
    std::optional<QJsonObject> takeAttachment(const Request& request, const QString& ticketId);
    QJsonObject message(const QString& author, const QString& body);

    const StandinClock& clock_;
    const StandinSettings& settings_;
    Publish publish_;
    QHash<QString, QList<Ticket>> byAccount_;   // newest first
    QHash<QString, QByteArray> files_;          // attachment id → bytes
    int next_ = 1;
};
