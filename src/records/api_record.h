#pragma once

#include "records/wire_rules.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// A read-only view over one decoded JSON object of the service. Accessors look their key up
// on every call and convert it by one of the reading rules; nothing is cached or copied, and
// construction never fails: a fault shows only when a strict accessor is read.
class ApiRecord {
public:
    explicit ApiRecord(QJsonObject json) : json_(std::move(json)) {}

    // The whole object, for readers that need to know whether a key was sent at all.
    const QJsonObject& json() const { return json_; }

    // One R per element of the answer's array under the key (a REST answer's list).
    template <class R>
    static QList<R> listOf(const QJsonObject& answer, QLatin1StringView key) {
        return wire::records<R>(answer, key);
    }

protected:
    QJsonValue at(QLatin1StringView key) const { return json_.value(key); }
    bool has(QLatin1StringView key) const { return json_.contains(key); }
    QLatin1StringView firstPresent(std::initializer_list<QLatin1StringView> keys) const {
        return wire::firstPresent(json_, keys);
    }

    QString text(QLatin1StringView key, const QString& fallback = {}) const { return wire::text(json_, key, fallback); }
    QString requiredText(QLatin1StringView key) const { return wire::requiredText(json_, key); }
    std::optional<QString> optionalText(QLatin1StringView key) const { return wire::optionalText(json_, key); }
    std::optional<QString> nonEmptyText(QLatin1StringView key) const { return wire::nonEmptyText(json_, key); }
    bool flag(QLatin1StringView key, bool fallback = false) const { return wire::flag(json_, key, fallback); }
    std::optional<bool> optionalFlag(QLatin1StringView key) const { return wire::optionalFlag(json_, key); }
    bool exactlyTrue(QLatin1StringView key) const { return wire::exactlyTrue(json_, key); }
    bool looseFlag(QLatin1StringView key) const { return wire::isTrue(json_, key); }
    qint64 integer(QLatin1StringView key, qint64 fallback = 0) const { return wire::integer(json_, key, fallback); }
    std::optional<qint64> optionalInteger(QLatin1StringView key) const { return wire::optionalInteger(json_, key); }
    std::optional<double> optionalReal(QLatin1StringView key) const { return wire::optionalReal(json_, key); }
    std::optional<QDateTime> time(QLatin1StringView key) const { return wire::time(json_, key); }
    std::optional<QJsonObject> objectIfPresent(QLatin1StringView key) const { return wire::objectIfPresent(json_, key); }
    std::optional<QJsonObject> strictObject(QLatin1StringView key) const { return wire::strictObject(json_, key); }
    template <class R>
    QList<R> records(QLatin1StringView key) const { return wire::records<R>(json_, key); }

private:
    QJsonObject json_;
};
