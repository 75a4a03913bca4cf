#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class QJsonValue;

// A group of phones that the user made; kept inside the preferences' extras.
struct DeviceGroup {
    QString id;
    QString name;
    QStringList devices;            // phone ids, in the user's order
    std::optional<QString> color;   // the name of the group's colour

    // None unless the value is an object whose "id" and "name" are texts.
    static std::optional<DeviceGroup> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    // "g" + the time in microseconds, base 36. Ids made within one millisecond still differ.
    static QString newId();

    friend bool operator==(const DeviceGroup&, const DeviceGroup&) = default;
};
