/*
 * Holds each account's notifications in memory and serves two routes over them, one to list and
 * one to mark as read. load() dates and sorts the notes once, and list() relies on that order when
 * it takes the first ones. A note counts as read when it has a "read_at", which markRead() sets in
 * place before it publishes the event.
 */
#include "notification_desk.h"

#include "accounts.h"
#include "request.h"
#include "router.h"
#include "seed.h"
#include "standin_clock.h"

#include <QJsonArray>

#include <algorithm>

namespace {

constexpr qint64 noteMinuteMs = 60'000;
constexpr int pageLimit = 50;

}  // namespace

void NotificationDesk::load(const Seed& seed, const Accounts& accounts) {
    byAccount_.clear();
    const qint64 now = clock_.nowMs();
    for (const QJsonValue& value : seed.array("notifications")) {
        QJsonObject note = value.toObject();
        // take() also removes the seed's own keys, so they don't show up in the listed note.
        const Account* owner = accounts.find(note.take("account").toString());
        if (!owner) continue;
        // 90 minutes ago is 5,400,000 ms before now; a note without the key is dated now.
        const qint64 created = now - qint64(note.take("minutes_ago").toDouble()) * noteMinuteMs;
        note.insert("created_at", StandinClock::iso(created));
        if (note.take("read").toBool()) note.insert("read_at", StandinClock::iso(created));
        byAccount_[owner->id].append(note);
    }
    for (auto& notes : byAccount_) {
        std::sort(notes.begin(), notes.end(), [](const QJsonObject& a, const QJsonObject& b) {
            const QString at = a.value("created_at").toString(), bt = b.value("created_at").toString();
            // Equal times fall back to the id, as std::sort keeps no order among equals.
            return at != bt ? at > bt : a.value("id").toString() < b.value("id").toString();
        });
    }
}

void NotificationDesk::addRoutes(Router& router) {
    router.add("GET", "/v1/notifications", Router::Access::bearer, [this](Request& r) { return list(r); });
    router.add("POST", "/v1/notifications/read", Router::Access::bearer, [this](Request& r) { return markRead(r); });
}

Reply NotificationDesk::list(const Request& request) const {
    bool given = false;
    int limit = request.queryValue(QStringLiteral("limit")).toInt(&given);
    // Missing, 0, -3 and 80 all become 50; 20 stays 20.
    if (!given || limit <= 0 || limit > pageLimit) limit = pageLimit;
    const QList<QJsonObject> notes = byAccount_.value(request.accountId);
    QJsonArray listed;
    int unread = 0;
    for (const QJsonObject& note : notes) {
        // Counted past the limit too: 60 unread notes give 50 listed and a count of 60.
        if (!note.contains("read_at")) ++unread;
        if (listed.size() < limit) listed.append(note);
    }
    return Reply::json({{"notifications", listed}, {"unread_count", unread}});
}

Reply NotificationDesk::markRead(const Request& request) {
    const bool all = request.json.value("all").toBool();
    QStringList ids;
    for (const QJsonValue& id : request.json.value("ids").toArray()) ids.append(id.toString());
    if (!all && !request.json.value("ids").isArray()) {
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("Give \"ids\" or \"all\".")};
    }
    const QString now = clock_.nowIso();
    int marked = 0;
    for (QJsonObject& note : byAccount_[request.accountId]) {
        // A note already read keeps its first time and isn't counted, so a repeated request
        // answers 0.
        if (note.contains("read_at") || !(all || ids.contains(note.value("id").toString()))) continue;
        note.insert("read_at", now);
        ++marked;
    }
    QJsonObject event{{"type", "notifications.read"}};
    if (all) {
        event.insert("all", true);
    } else {
        event.insert("notification_ids", QJsonArray::fromStringList(ids));
    }
    publish_(request.accountId, event);
    return Reply::json({{"marked", marked}});
}
