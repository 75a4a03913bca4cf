#include "models/remembered_proxy.h"

#include "records/wire_rules.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A bypass entry as text, losing nothing: a whole number in all its digits (even beyond 64
// bits), any other number in its shortest form that reads back the same.
QString bypassEntryText(const QJsonValue& entry) {
    if (!entry.isDouble()) return wire::textForm(entry);
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    if (const qint64 whole = entry.toInteger(sentinel); whole != sentinel) return QString::number(whole);
    const double number = entry.toDouble();
    if (std::isfinite(number) && number == std::trunc(number)) return QString::number(number, 'f', 0);
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

RememberedProxy RememberedProxy::of(const DeviceProxy& proxy) {
    RememberedProxy remembered;
    remembered.bypass = proxy.bypass;
    if (proxy.proxyId) {
        remembered.proxyId = proxy.proxyId;
        return remembered;
    }
    remembered.scheme = proxy.scheme;
    remembered.host = proxy.host;
    remembered.port = proxy.port;
    remembered.username = proxy.username;
    remembered.hasPassword = proxy.hasPassword;
    return remembered;
}

std::optional<RememberedProxy> RememberedProxy::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    RememberedProxy remembered;
    const QJsonValue bypass = object.value("bypass"_L1);
    if (!bypass.isUndefined() && !bypass.isNull()) {
        if (!bypass.isArray()) return std::nullopt;
        // A null entry names no destination; it is left out rather than kept as "null".
        for (const QJsonValue& entry : bypass.toArray()) {
            if (!entry.isNull()) remembered.bypass.append(bypassEntryText(entry));
        }
    }
    const QJsonValue proxyId = object.value("proxy_id"_L1);
    if (proxyId.isString() && !proxyId.toString().isEmpty()) {
        remembered.proxyId = proxyId.toString();
        return remembered;
    }
    const QJsonValue host = object.value("host"_L1);
    const QJsonValue port = object.value("port"_L1);
    if (!host.isString() || host.toString().isEmpty() || !port.isDouble()) return std::nullopt;
    const double number = port.toDouble();
    // A whole number that an int holds; anything else is not a stored port.
    if (number != std::floor(number) || std::abs(number) > 2147483647.0) return std::nullopt;
    remembered.host = host.toString();
    remembered.port = int(number);
    remembered.scheme = object.value("scheme"_L1).toString();
    remembered.username = object.value("username"_L1).toString();
    remembered.hasPassword = object.value("has_password"_L1).toBool(false);
    return remembered;
}

QJsonObject RememberedProxy::toJson() const {
    QJsonObject json;
    if (proxyId) {
        json.insert("proxy_id"_L1, *proxyId);
    } else {
        json.insert("scheme"_L1, scheme);
        json.insert("host"_L1, host);
        json.insert("port"_L1, port);
        json.insert("username"_L1, username);
        json.insert("has_password"_L1, hasPassword);
    }
    json.insert("bypass"_L1, QJsonArray::fromStringList(bypass));
    return json;
}
