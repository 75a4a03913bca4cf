#include "models/device_group.h"

#include "util/clock.h"

#include <QJsonArray>
#include <QJsonValue>

std::optional<DeviceGroup> DeviceGroup::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QLatin1String("id"));
    const QJsonValue name = o.value(QLatin1String("name"));
    if (!id.isString() || !name.isString()) return std::nullopt;
    DeviceGroup group{id.toString(), name.toString(), {}, std::nullopt};
    for (const QJsonValue& device : o.value(QLatin1String("devices")).toArray())
        if (device.isString()) group.devices.append(device.toString());
    const QJsonValue color = o.value(QLatin1String("color"));
    if (color.isString()) group.color = color.toString();
    return group;
}

QJsonObject DeviceGroup::toJson() const {
    QJsonObject o{{QLatin1String("id"), id},
                  {QLatin1String("name"), name},
                  {QLatin1String("devices"), QJsonArray::fromStringList(devices)}};
    if (color) o.insert(QLatin1String("color"), *color);
    return o;
}

QString DeviceGroup::newId() {
    // The clock has millisecond grain: a group made in the same millisecond as the last one
    // takes the next microsecond, so two quick groups never share an id.
    static qint64 last = 0;
    const qint64 now = Clock::current().nowMs() * 1000;
    last = now > last ? now : last + 1;
    return QLatin1Char('g') + QString::number(last, 36);
}
