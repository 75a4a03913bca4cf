#pragma once

#include "reply.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

class Router;
struct Request;
struct Seed;
struct StandinSettings;

// The two settings documents the service keeps per account: the preferences and the
// notification settings, each read and replaced whole.

class AccountSettings {
public:
    explicit AccountSettings(const StandinSettings& settings) : settings_(settings) {}

    // Back to the seed's documents: its "preferences", keyed by account id, and each account's
    // own "preferences" on top.
    void load(const Seed& seed);
    void clear();
    void addRoutes(Router& router);

private:
    Reply updatePreferences(const Request& request);
    Reply updateNotificationSettings(const Request& request);
    static QJsonObject defaultNotificationSettings();
    // What a service without these routes answers, while the settings say so.
    void refuseWhenMissing() const;

    const StandinSettings& settings_;

    QHash<QString, QJsonObject> preferences_;            // by account id
    QHash<QString, QJsonObject> notificationSettings_;   // by account id
};
