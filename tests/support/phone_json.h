#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace test {

// A running phone as the service lists it, with `extra` fields laid over it.
inline QJsonObject phoneJson(const QString& id, const QJsonObject& extra = {}) {
    QJsonObject json{{"id", id},           {"name", "Phone " + id}, {"model", "Pixel 8"}, {"android_version", "15"},
                     {"device_code", "X"}, {"region", "US"},       {"plan", "cloud"},    {"state", "online"},
                     {"restart_schedule", QJsonValue::Null},        {"stream", QJsonObject{}}};
    for (auto it = extra.begin(); it != extra.end(); ++it) json.insert(it.key(), it.value());
    return json;
}

}  // namespace test
