/*
 * Hands out stream sessions for running phones and decides which tickets admit a viewer. The
 * routes create a session, replace its ticket or remove it, and sessions_, keyed by session id, is
 * the state they share. Failed checks leave as a thrown Refusal before anything is stored. admit
 * reads the same table by ticket text, so a change made by a route counts from the next check on.
 * snapshot and restore carry the table through JSON, tickets included.
 */
#include "stream_sessions.h"

#include "catalogue.h"
#include "phones.h"
#include "random_text.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"
#include "standin_settings.h"

StreamSessions::StreamSessions(StandinClock& clock, const StandinSettings& settings, const Catalogue& catalogue,
                               Phones& phones)
    : clock_(clock), settings_(settings), catalogue_(catalogue), phones_(phones) {}

void StreamSessions::addRoutes(Router& router) {
    using Access = Router::Access;
    router.add("POST", "/v1/devices/{}/sessions", Access::bearer, [this](Request& r) { return create(r); });
    router.add("POST", "/v1/sessions/{}/ticket", Access::bearer, [this](Request& r) { return reissue(r); });
    router.add("DELETE", "/v1/sessions/{}", Access::bearer, [this](Request& r) { return close(r); });
}

// Earlier sessions of the phone are left alone, so one phone can have several at once.
Reply StreamSessions::create(const Request& request) {
    const Phone& phone = phones_.owned(request);
    requireRunning(phone.id);
    Session session;
    session.id = QStringLiteral("ss_") + randomText(12);
    session.phoneId = phone.id;
    session.accountId = request.accountId;
    // The ticket must be set before the insert, because the table keeps a copy of this local
    // session.
    newTicket(session);
    sessions_.insert(session.id, session);
    return Reply::json(toJson(session));
}

Reply StreamSessions::reissue(const Request& request) {
    Session& session = owned(request);
    requireRunning(session.phoneId);
    // The reference points into sessions_, so the stored ticket is overwritten and the old one
    // stops matching at once, even if it had time left.
    newTicket(session);
    return Reply::json(toJson(session));
}

Reply StreamSessions::close(const Request& request) {
    sessions_.remove(owned(request).id);
    return Reply::json({});
}

// Checking does not use a ticket up: it can admit again until it expires or is replaced. Expiry is
// exclusive, so at exactly ticketExpiresMs the ticket is already refused.
std::optional<QString> StreamSessions::admit(const QString& ticket) const {
    for (const Session& session : sessions_) {
        if (session.ticket == ticket && clock_.nowMs() < session.ticketExpiresMs) return session.id;
    }
    return std::nullopt;
}

StreamSessions::Session& StreamSessions::owned(const Request& request) {
    const auto it = sessions_.find(request.ids.value(0));
    // Another account's session gets the same 404 as a missing one, so the answer does not reveal
    // that it exists.
    if (it == sessions_.end() || it->accountId != request.accountId) {
        throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such stream session.")};
    }
    return *it;
}

void StreamSessions::requireRunning(const QString& phoneId) const {
    const Phone* phone = phones_.find(phoneId);
    if (!phone || phone->state != u"online") {
        throw Refusal{409, QStringLiteral("device_not_ready"), QStringLiteral("The phone is not running yet."), true};
    }
}

QJsonObject StreamSessions::toJson(const Session& session) const {
    return {{"session_id", session.id},
            {"device_id", session.phoneId},
            {"gateway_url", gatewayUrl_},
            {"ticket", session.ticket},
            {"ticket_expires_at", StandinClock::iso(session.ticketExpiresMs)},
            {"ice_servers", catalogue_.iceServers()}};
}

void StreamSessions::newTicket(Session& session) {
    session.ticket = QStringLiteral("tk_") + randomText(24);
    // qint64(1000) keeps the product in 64 bits. A lifetime of 60 seconds adds 60000 ms to the
    // clock.
    session.ticketExpiresMs = clock_.nowMs() + settings_.ticketTtlSeconds * qint64(1000);
}

// An expired ticket does not end a session; it counts as open until it is removed from the table.
bool StreamSessions::isOpen(const QString& phoneId) const {
    for (const Session& session : sessions_) {
        if (session.phoneId == phoneId) return true;
    }
    return false;
}

QJsonArray StreamSessions::snapshot() const {
    QJsonArray saved;
    for (const Session& session : sessions_) {
        saved.append(QJsonObject{{"id", session.id},
                                 {"phone_id", session.phoneId},
                                 {"account_id", session.accountId},
                                 {"ticket", session.ticket},
                                 {"ticket_expires_ms", session.ticketExpiresMs}});
    }
    return saved;
}

// Phones must be loaded first, since sessions whose phone is not found are dropped.
void StreamSessions::restore(const QJsonArray& saved) {
    sessions_.clear();
    for (const QJsonValue& value : saved) {
        const QJsonObject object = value.toObject();
        Session session;
        session.id = object.value("id").toString();
        session.phoneId = object.value("phone_id").toString();
        session.accountId = object.value("account_id").toString();
        session.ticket = object.value("ticket").toString();
        // Read as a 64-bit integer, because a millisecond time of today does not fit an int.
        session.ticketExpiresMs = object.value("ticket_expires_ms").toInteger();
        // A session of a phone the seed no longer has is of no use.
        if (session.id.isEmpty() || !phones_.find(session.phoneId)) continue;
        sessions_.insert(session.id, session);
    }
}
