/*
 * Keeps two JSON documents per account in memory, preferences and notification settings, and
 * serves them over GET and PATCH routes. Loading fills the preferences from the seed and leaves
 * the notification settings empty, so those come from built-in defaults until an account sends its
 * own. Handlers refuse by throwing before they store anything, so a refused PATCH leaves the old
 * document in place.
 */
#include "account_settings.h"

#include "request.h"
#include "router.h"
#include "seed.h"
#include "standin_settings.h"

#include <QJsonArray>

namespace {

Refusal invalidSetting(const QString& field, const QString& message) {
    return Refusal{400, QStringLiteral("invalid_request"), message, false, {{"field", field}}};
}

}  // namespace

void AccountSettings::load(const Seed& seed) {
    clear();
    const QJsonObject documents = seed.json.value(QLatin1String("preferences")).toObject();
    for (auto it = documents.begin(); it != documents.end(); ++it)
        if (it.value().isObject()) preferences_.insert(it.key(), it.value().toObject());
    // An account may also carry its own starting preferences, on top of those.
    for (const QJsonValue& value : seed.array("accounts")) {
        const QJsonObject account = value.toObject();
        const QJsonObject own = account.value(QLatin1String("preferences")).toObject();
        if (own.isEmpty()) continue;
        // Creates an empty document for an account without one. The merge below is one level deep:
        // an own "viewer" object replaces the stored "viewer" whole, while sections it doesn't
        // name stay.
        QJsonObject& stored = preferences_[account.value(QLatin1String("id")).toString()];
        for (auto it = own.begin(); it != own.end(); ++it) stored.insert(it.key(), it.value());
    }
}

void AccountSettings::clear() {
    preferences_.clear();
    notificationSettings_.clear();
}

// The handlers capture this object, so it must outlive their use by the router.
void AccountSettings::addRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/v1/account/preferences", Access::bearer, [this](Request& r) {
        refuseWhenMissing();
        return Reply::json(preferences_.value(r.accountId));
    });
    router.add("PATCH", "/v1/account/preferences", Access::bearer, [this](Request& r) { return updatePreferences(r); });
    router.add("GET", "/v1/account/notification-settings", Access::bearer, [this](Request& r) {
        refuseWhenMissing();
        return Reply::json(notificationSettings_.value(r.accountId, defaultNotificationSettings()));
    });
    router.add("PATCH", "/v1/account/notification-settings", Access::bearer,
               [this](Request& r) { return updateNotificationSettings(r); });
}

void AccountSettings::refuseWhenMissing() const {
    if (settings_.settingsRoutesMissing != 0)
        throw Refusal{404, QStringLiteral("unknown"), QStringLiteral("There is no such route.")};
}

Reply AccountSettings::updatePreferences(const Request& request) {
    refuseWhenMissing();
    for (const char* section : {"viewer", "appearance", "extras"}) {
        // An absent section passes, but an explicit null is refused, since null is neither
        // undefined nor an object. Keys outside these three are stored unchecked.
        const QJsonValue value = request.json.value(QLatin1String(section));
        if (!value.isUndefined() && !value.isObject())
            throw invalidSetting(QLatin1String(section), QStringLiteral("\"%1\" must be an object.").arg(QLatin1String(section)));
    }
    preferences_.insert(request.accountId, request.json);
    return Reply::json(request.json);
}

Reply AccountSettings::updateNotificationSettings(const Request& request) {
    refuseWhenMissing();
    const QJsonValue quiet = request.json.value("quiet_hours");
    if (!quiet.isUndefined() && !quiet.isObject()) throw invalidSetting("quiet_hours", QStringLiteral("\"quiet_hours\" must be an object."));
    // Starts from the defaults, not from what was stored: after {"email": false}, a later {"push":
    // false} yields email true again. A sent "quiet_hours" likewise replaces the default object
    // whole, so {"enabled": true} alone keeps no start or end.
    QJsonObject stored = defaultNotificationSettings();
    for (auto it = request.json.begin(); it != request.json.end(); ++it) stored.insert(it.key(), it.value());
    notificationSettings_.insert(request.accountId, stored);
    return Reply::json(stored);
}

QJsonObject AccountSettings::defaultNotificationSettings() {
    return {{"push", true},
            {"email", true},
            {"quiet_hours", QJsonObject{{"enabled", false}, {"start", "22:00"}, {"end", "07:00"}, {"allow_critical", true}}}};
}
