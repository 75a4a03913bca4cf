// Test control over the seed phones: a phone put into a state the routing of the client must
// meet (set up with a progress, expired, expiring soon, under maintenance, suspended with a
// reason), and a phone of
// another account shared with the caller's.

#include "accounts.h"
#include "phones.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"

#include <QJsonArray>

namespace {

const QStringList phoneStates = {"provisioning", "starting", "online",  "reconnecting", "suspended",
                                 "stopping",     "offline",  "expired", "maintenance",  "upgrading"};

Refusal badControl(const QString& message) { return Refusal{400, QStringLiteral("invalid_request"), message}; }

}  // namespace

void Phones::addControlRoutes(Router& router) {
    router.add("POST", "/__standin/phone_state", Router::Access::open, [this](Request& r) { return setState(r); });
    router.add("POST", "/__standin/share", Router::Access::open, [this](Request& r) { return share(r); });
}

Reply Phones::setState(const Request& request) {
    const QString id = request.json.value("id").toString();
    Phone* phone = nullptr;
    for (Phone& candidate : phones_)
        if (candidate.id == id) phone = &candidate;
    if (!phone) throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such phone.")};
    const QJsonValue state = request.json.value("state");
    if (!state.isUndefined() && !phoneStates.contains(state.toString()))
        throw badControl(QStringLiteral("\"state\" must be one of: ") + phoneStates.join(u", "));
    const QJsonValue progress = request.json.value("progress");
    if (!progress.isUndefined() && (!progress.isDouble() || progress.toDouble() < 0 || progress.toDouble() > 100))
        throw badControl(QStringLiteral("\"progress\" must be a number from 0 to 100."));
    const QJsonValue renews = request.json.value("renews_in_days");
    if (!renews.isUndefined() && (!renews.isDouble() || std::abs(renews.toDouble()) > 3650))
        throw badControl(QStringLiteral("\"renews_in_days\" must be a number of days."));
    const QJsonValue autoRenew = request.json.value("auto_renew");
    if (!autoRenew.isUndefined() && !autoRenew.isBool()) throw badControl(QStringLiteral("\"auto_renew\" must be true or false."));
    const QJsonValue upgrading = request.json.value("upgrading");
    if (!upgrading.isUndefined() && !upgrading.isBool()) throw badControl(QStringLiteral("\"upgrading\" must be true or false."));
    const QJsonValue reason = request.json.value("suspension_reason");
    if (!reason.isUndefined() && !reason.isNull() && !reason.isString())
        throw badControl(QStringLiteral("\"suspension_reason\" must be a text or null."));

    if (!progress.isUndefined()) phone->progress = progress.toInt();
    if (!renews.isUndefined()) phone->renewsOnMs = clock_.nowMs() + qint64(renews.toDouble()) * dayMs;
    if (!autoRenew.isUndefined()) phone->autoRenew = autoRenew.toBool();
    if (!reason.isUndefined()) phone->suspensionReason = reason;
    if (!upgrading.isUndefined()) phone->upgrading = upgrading.toBool();
    if (!state.isUndefined() && state.toString() != phone->state) moveTo(phone->id, state.toString());
    return Reply::json({{"device", toJson(*phone)}, {"subscription", subscriptionJson(*phone)}});
}

Reply Phones::share(const Request& request) {
    const QString id = request.json.value("id").toString();
    Phone* phone = nullptr;
    for (Phone& candidate : phones_)
        if (candidate.id == id) phone = &candidate;
    if (!phone) throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such phone.")};
    const Account* with = accounts_ ? accounts_->find(request.json.value("with").toString()) : nullptr;
    if (!with) throw badControl(QStringLiteral("\"with\" must name an account by id or e-mail."));
    if (with->id == phone->ownerId) throw badControl(QStringLiteral("A phone is not shared with its owner."));
    phone->sharedWith = with->id;
    return Reply::json({{"share_id", "sh-" + phone->id}, {"device", toJson(*phone, with->id)}});
}
