#pragma once

#include "models/device_group.h"
#include "models/preference_choices.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

// The user's viewer and appearance preferences as the service keeps them. `extras` is a free
// map; the accessors below own a few of its keys and leave every other key untouched.
struct Preferences {
    ControlStyle controlStyle = ControlStyle::floating;
    ControlSide controlSide = ControlSide::right;
    BackAction backAction = BackAction::controlsThenExit;
    StreamFit fit = StreamFit::contain;
    bool keepAwake = true;
    bool haptics = true;
    bool showStats = false;
    ThemeChoice theme = ThemeChoice::dark;
    QJsonObject extras;

    // Starts from the defaults; sections that are not objects are ignored. A value of the
    // wrong kind (a number where a text or flag belongs) throws DecodingFault.
    static Preferences fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool lowestLatency() const;
    void setLowestLatency(bool on);
    bool lowLatencyAudio() const;
    void setLowLatencyAudio(bool on);
    bool sidebarCollapsed() const;
    void setSidebarCollapsed(bool on);

    QSet<QString> mutedDevices() const;
    bool mutedFor(const QString& deviceId) const;
    void setMuted(const QString& deviceId, bool muted);

    // The stored number clamped to ±0.85; -0.1 when unset. Stored rounded to 3 decimals.
    double controlOffset() const;
    void setControlOffset(double offset);

    QList<DeviceGroup> deviceGroups() const;
    void setDeviceGroups(const QList<DeviceGroup>& groups);
};
