// A phone's proxy: reading, setting one of the user's own or a saved one, switching it off and
// on, removing it; and the account's saved proxies.

#include "phones.h"

#include "accounts.h"
#include "request.h"
#include "router.h"
#include "seed.h"

#include <QJsonArray>

namespace {

Refusal noSavedProxy() { return Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such saved proxy.")}; }

}  // namespace

// "saved_proxies": [{"id", "owner" (e-mail), "name", "scheme", "host", "port", "username",
// "has_password", "source"}], newest first.
void Phones::loadSavedProxies(const Seed& seed, const Accounts& accounts) {
    savedProxies_.clear();
    for (const QJsonValue& value : seed.array("saved_proxies")) {
        QJsonObject saved = value.toObject();
        const Account* owner = accounts.find(saved.take("owner").toString());
        if (!owner) continue;
        savedProxies_[owner->id].append(saved);
    }
}

QJsonObject Phones::savedProxyJson(const QJsonObject& saved, const QString& accountId) const {
    QJsonObject json = saved;
    QJsonArray users;
    for (const Phone& phone : phones_) {
        if (phone.ownerId == accountId && phone.proxy.toObject().value("proxy_id") == saved.value("id")) users.append(phone.id);
    }
    json.insert("device_ids", users);
    if (!json.contains("source")) json.insert("source", "custom");
    return json;
}

void Phones::addProxyRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/v1/devices/{}/proxy", Access::bearer,
               [this](Request& r) { return Reply::json({{"proxy", visible(r).proxy}}); });
    router.add("PUT", "/v1/devices/{}/proxy", Access::bearer, [this](Request& r) { return setProxy(r); });
    router.add("PATCH", "/v1/devices/{}/proxy", Access::bearer, [this](Request& r) { return switchProxy(r); });
    router.add("DELETE", "/v1/devices/{}/proxy", Access::bearer, [this](Request& r) {
        Phone& phone = owned(r);
        phone.proxy = QJsonValue::Null;
        return Reply::json({{"proxy", QJsonValue::Null}, {"applied", phone.state == u"online"}});
    });
    router.add("GET", "/v1/proxies", Access::bearer, [this](Request& r) {
        QJsonArray items;
        for (const QJsonObject& saved : savedProxies_.value(r.accountId)) items.append(savedProxyJson(saved, r.accountId));
        return Reply::json({{"items", items}});
    });
}

// {"proxy_id", "bypass"} applies a saved proxy; {"scheme", "host", "port", "username",
// "password", "bypass"} sets one of the user's own, and an empty host takes the proxy off.
Reply Phones::setProxy(const Request& request) {
    Phone& phone = owned(request);
    const QJsonArray bypass = request.json.value("bypass").toArray();
    const QString proxyId = request.json.value("proxy_id").toString();
    if (!proxyId.isEmpty()) {
        const QList<QJsonObject> saved = savedProxies_.value(request.accountId);
        const auto found = std::find_if(saved.begin(), saved.end(), [&](const QJsonObject& p) { return p.value("id").toString() == proxyId; });
        if (found == saved.end()) throw noSavedProxy();
        phone.proxy = QJsonObject{{"scheme", found->value("scheme")},
                                  {"host", found->value("host")},
                                  {"port", found->value("port")},
                                  {"username", found->value("username").toString()},
                                  {"has_password", found->value("has_password").toBool()},
                                  {"bypass", bypass},
                                  {"proxy_id", proxyId},
                                  {"name", found->value("name").toString()},
                                  {"enabled", true}};
    } else if (request.json.value("host").toString().isEmpty()) {
        phone.proxy = QJsonValue::Null;
    } else {
        const int port = request.json.value("port").toInt();
        if (port < 1 || port > 65535)
            throw Refusal{422, QStringLiteral("invalid_proxy"), QStringLiteral("Enter the proxy port, between 1 and 65535.")};
        const bool hadPassword = phone.proxy.toObject().value("has_password").toBool();
        const QJsonValue password = request.json.value("password");
        phone.proxy = QJsonObject{{"scheme", request.text("scheme")},
                                  {"host", request.text("host")},
                                  {"port", port},
                                  {"username", request.json.value("username").toString()},
                                  {"has_password", password.isString() ? !password.toString().isEmpty() : hadPassword},
                                  {"bypass", bypass},
                                  {"enabled", true}};
    }
    return Reply::json({{"proxy", phone.proxy}, {"applied", phone.state == u"online"}});
}

// {"enabled": bool}: switches the phone's proxy off or on without forgetting it.
Reply Phones::switchProxy(const Request& request) {
    Phone& phone = owned(request);
    if (!phone.proxy.isObject()) throw Refusal{409, QStringLiteral("no_proxy"), QStringLiteral("This phone has no proxy.")};
    QJsonObject proxy = phone.proxy.toObject();
    proxy.insert("enabled", request.json.value("enabled").toBool());
    phone.proxy = proxy;
    return Reply::json({{"proxy", phone.proxy}, {"applied", phone.state == u"online"}});
}
