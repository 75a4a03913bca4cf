// A phone's proxy: reading, setting one of the user's own or a saved one, switching it off and
// on, removing it; and the account's saved proxies.

#include "phones.h"

#include "accounts.h"
#include "request.h"
#include "router.h"
#include "seed.h"

#include <QJsonArray>
#include <QStringList>

#include <cmath>
#include <optional>

namespace {

// Keeps proxies in two places: a list per account in savedProxies_, and a JSON object on the phone
// itself, null when it has none. Applying a saved proxy copies its fields onto the phone along
// with its "proxy_id", and later edits and removals find the phones to update by that id. Saved
// proxies from requests pass proxyFault before takeProxyFields stores them in one shape. A change
// is stored at once whatever the phone's state; "applied" in the answers just says whether the
// phone is online to take it.
Refusal noSavedProxy() { return Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such saved proxy.")}; }

// Matched exactly, so "socks5" is taken and "SOCKS5" is not.
const QStringList proxySchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("socks4"), QStringLiteral("socks5")};

// What is wrong with a proxy's fields, in the service's words; none when it can be kept.
// Hosts under ".invalid" never resolve, so tests and the demo can have one refused.
std::optional<QString> proxyFault(const QJsonObject& fields) {
    // Trimmed here and again in takeProxyFields, so the host that is checked is the host that is
    // stored; one made of spaces counts as empty.
    const QString host = fields.value("host").toString().trimmed();
    const QJsonValue port = fields.value("port");
    if (host.isEmpty()) return QStringLiteral("A host is needed.");
    // The port must be a JSON number without a fraction: "8080" as a string fails isDouble, 8080.5
    // differs from its floor of 8080, and 65535 is the highest that passes. This is what lets
    // takeProxyFields read it with a plain toInt.
    if (!port.isDouble() || port.toDouble() != std::floor(port.toDouble()) || port.toDouble() < 1 || port.toDouble() > 65535)
        return QStringLiteral("Enter the proxy port, between 1 and 65535.");
    if (!proxySchemes.contains(fields.value("scheme").toString())) return QStringLiteral("That kind of proxy is not supported.");
    if (host.endsWith(u".invalid", Qt::CaseInsensitive)) return QStringLiteral("The host %1 does not resolve.").arg(host);
    return std::nullopt;
}

// Turns a fault into a thrown 422 for the routes that take one proxy. The import calls proxyFault
// directly instead, because one bad entry there must not end the batch.
void checkProxyFields(const QJsonObject& fields) {
    if (const std::optional<QString> fault = proxyFault(fields)) throw Refusal{422, QStringLiteral("invalid_proxy"), *fault};
}

// The saved fields of a proxy: never its password, only whether one is stored.
void takeProxyFields(QJsonObject& saved, const QJsonObject& fields) {
    // Apart from the password, a field left out is stored as empty rather than kept, so an edit
    // has to send the whole proxy again.
    saved.insert("name", fields.value("name").toString());
    saved.insert("scheme", fields.value("scheme").toString());
    saved.insert("host", fields.value("host").toString().trimmed());
    saved.insert("port", fields.value("port").toInt());
    saved.insert("username", fields.value("username").toString());
    // Three cases: a non-empty string sets the flag, an empty string clears it, and a missing or
    // null password leaves "has_password" as it was in `saved`.
    const QJsonValue password = fields.value("password");
    if (password.isString()) saved.insert("has_password", !password.toString().isEmpty());
}

}  // namespace

// "saved_proxies": [{"id", "owner" (e-mail), "name", "scheme", "host", "port", "username",
// "has_password", "source"}], newest first.
void Phones::loadSavedProxies(const Seed& seed, const Accounts& accounts) {
    savedProxies_.clear();
    // Restarts the ids at "px-new-1", which is sound because the lists holding the earlier ones
    // have just been cleared.
    savedProxiesMade_ = 0;
    for (const QJsonValue& value : seed.array("saved_proxies")) {
        QJsonObject saved = value.toObject();
        // take() also removes "owner" from the entry, so the address does not reach the answers,
        // which send the stored object out nearly whole. An entry whose owner has no account is
        // dropped.
        const Account* owner = accounts.find(saved.take("owner").toString());
        if (!owner) continue;
        // Appending keeps the seed's own order, newest first; makeSavedProxy prepends to keep that
        // order for later additions.
        savedProxies_[owner->id].append(saved);
    }
}

// Builds the answer for a saved proxy from a copy of the stored object. "device_ids" is worked out
// from the phones on each call rather than stored, so applying, replacing or detaching a proxy
// needs no bookkeeping here.
QJsonObject Phones::savedProxyJson(const QJsonObject& saved, const QString& accountId) const {
    QJsonObject json = saved;
    QJsonArray users;
    for (const Phone& phone : phones_) {
        if (phone.ownerId == accountId && phone.proxy.toObject().value("proxy_id") == saved.value("id")) users.append(phone.id);
    }
    json.insert("device_ids", users);
    // Seed entries may lack a source; those made by makeSavedProxy have one already.
    if (!json.contains("source")) json.insert("source", "custom");
    return json;
}

void Phones::addProxyRoutes(Router& router) {
    using Access = Router::Access;
    // Reading goes through visible(), while the routes that change the proxy go through owned().
    router.add("GET", "/v1/devices/{}/proxy", Access::bearer,
               [this](Request& r) { return Reply::json({{"proxy", visible(r).proxy}}); });
    router.add("PUT", "/v1/devices/{}/proxy", Access::bearer, [this](Request& r) { return setProxy(r); });
    router.add("PATCH", "/v1/devices/{}/proxy", Access::bearer, [this](Request& r) { return switchProxy(r); });
    // Taking the proxy off a phone that has none succeeds as well; the result is null either way.
    router.add("DELETE", "/v1/devices/{}/proxy", Access::bearer, [this](Request& r) {
        Phone& phone = owned(r);
        phone.proxy = QJsonValue::Null;
        return Reply::json({{"proxy", QJsonValue::Null}, {"applied", phone.state == u"online"}});
    });
    router.add("GET", "/v1/proxies", Access::bearer, [this](Request& r) {
        QJsonArray items;
        // value() gives an empty list for an account with no saved proxies and, unlike operator[],
        // adds no entry to the map.
        for (const QJsonObject& saved : savedProxies_.value(r.accountId)) items.append(savedProxyJson(saved, r.accountId));
        return Reply::json({{"items", items}});
    });
    router.add("POST", "/v1/proxies", Access::bearer, [this](Request& r) { return addSavedProxy(r); });
    router.add("POST", "/v1/proxies/import", Access::bearer, [this](Request& r) { return importSavedProxies(r); });
    router.add("PATCH", "/v1/proxies/{}", Access::bearer, [this](Request& r) { return changeSavedProxy(r); });
    router.add("DELETE", "/v1/proxies/{}", Access::bearer, [this](Request& r) { return removeSavedProxy(r); });
}

// Expects fields that have already passed proxyFault, as it checks nothing itself. The counter is
// shared by the accounts, so two accounts do not get the same new id.
QJsonObject Phones::makeSavedProxy(const QString& accountId, const QJsonObject& fields) {
    // "has_password" starts as false because takeProxyFields leaves the flag alone when no
    // password is sent.
    QJsonObject saved{{"id", QStringLiteral("px-new-%1").arg(++savedProxiesMade_)}, {"has_password", false}, {"source", "custom"}};
    takeProxyFields(saved, fields);
    savedProxies_[accountId].prepend(saved);
    return saved;
}

// One phone's line in a "devices" list. A phone that is not online still has the change stored, so
// "apply_error" explains a delay and does not mean the change was lost.
QJsonObject Phones::applyJson(const Phone& phone) {
    const bool online = phone.state == u"online";
    return {{"device_id", phone.id},
            {"applied", online},
            {"apply_error", online ? QJsonValue(QJsonValue::Null)
                                   : QJsonValue(QStringLiteral("The phone is %1; it takes the change when it starts.").arg(phone.state))}};
}

// {"name", "scheme", "host", "port", "username"?, "password"?}
Reply Phones::addSavedProxy(const Request& request) {
    checkProxyFields(request.json);
    const QJsonObject saved = makeSavedProxy(request.accountId, request.json);
    return Reply::json({{"proxy", savedProxyJson(saved, request.accountId)}}, 201);
}

// The same fields as adding; a password left out keeps the stored one. The phones using the
// proxy follow, each reported in "devices".
Reply Phones::changeSavedProxy(const Request& request) {
    // A reference into the map, since the entry is edited in place; operator[] makes an empty list
    // for an account without one, and the search then ends in the 404.
    QList<QJsonObject>& saved = savedProxies_[request.accountId];
    const QString id = request.ids.value(0);
    const auto found = std::find_if(saved.begin(), saved.end(), [&](const QJsonObject& p) { return p.value("id").toString() == id; });
    if (found == saved.end()) throw noSavedProxy();
    // Checked after the lookup, so an unknown id gives 404 even with bad fields, and before the
    // first write, so a refused edit changes neither the saved proxy nor a phone.
    checkProxyFields(request.json);
    takeProxyFields(*found, request.json);
    QJsonArray devices;
    for (Phone& phone : phones_) {
        QJsonObject proxy = phone.proxy.toObject();
        if (phone.ownerId != request.accountId || proxy.value("proxy_id").toString() != id) continue;
        // Phones hold copies, so the new values must be written into each one. Just these keys are
        // replaced: the phone's own "bypass" and "enabled" survive, and a proxy that was switched
        // off stays off.
        for (const char* key : {"scheme", "host", "port", "username", "has_password", "name"}) proxy.insert(key, found->value(key));
        phone.proxy = proxy;
        devices.append(applyJson(phone));
    }
    return Reply::json({{"proxy", savedProxyJson(*found, request.accountId)}, {"devices", devices}});
}

// A proxy phones still use is refused ("proxy_in_use") unless "detach=true" takes it off them.
Reply Phones::removeSavedProxy(const Request& request) {
    QList<QJsonObject>& saved = savedProxies_[request.accountId];
    const QString id = request.ids.value(0);
    const auto found = std::find_if(saved.begin(), saved.end(), [&](const QJsonObject& p) { return p.value("id").toString() == id; });
    if (found == saved.end()) throw noSavedProxy();
    // Collected before anything is changed, because the count decides between refusing and
    // detaching. The pointers stay good since phones_ does not grow or shrink in between.
    QList<Phone*> users;
    for (Phone& phone : phones_) {
        if (phone.ownerId == request.accountId && phone.proxy.toObject().value("proxy_id").toString() == id) users.append(&phone);
    }
    // The value must be exactly "true"; "detach=1" is refused like a missing one. The refusal
    // comes before the erase, so it leaves the list and the phones as they were.
    if (!users.isEmpty() && request.queryValue("detach") != u"true")
        throw Refusal{409, QStringLiteral("proxy_in_use"), QStringLiteral("Phones use this proxy.")};
    saved.erase(found);
    QJsonArray devices;
    for (Phone* phone : users) {
        phone->proxy = QJsonValue::Null;
        devices.append(applyJson(*phone));
    }
    return Reply::json({{"devices", devices}});
}

// {"proxies": [{"scheme", "host", "port", "username"?, "password"?}]}: each entry is made or
// refused on its own; refusals name the entry's index in the batch.
Reply Phones::importSavedProxies(const Request& request) {
    const QJsonValue entries = request.json.value("proxies");
    if (!entries.isArray()) throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"proxies\" must be a list.")};
    // Checked before the first entry is made, so an oversized batch adds nothing: 500 entries
    // pass, 501 do not.
    if (entries.toArray().size() > 500)
        throw Refusal{413, QStringLiteral("too_many_proxies"), QStringLiteral("Import at most 500 proxies at a time.")};
    QJsonArray created;
    QJsonArray failed;
    int index = 0;
    for (const QJsonValue& entry : entries.toArray()) {
        const QJsonObject fields = entry.toObject();
        // An entry that is not an object gets its own message, without running the field checks on
        // the empty object toObject() gives for it.
        if (const std::optional<QString> fault = entry.isObject() ? proxyFault(fields) : QStringLiteral("Not a proxy.")) {
            failed.append(QJsonObject{{"index", index}, {"message", *fault}});
        } else {
            // Each new proxy goes to the front of the list, so the last good entry of the batch
            // ends up first in "GET /v1/proxies".
            created.append(savedProxyJson(makeSavedProxy(request.accountId, fields), request.accountId));
        }
        // Counts refused and accepted entries alike: for good, bad, good, "created" has two items
        // and "failed" has one with index 1.
        ++index;
    }
    return Reply::json({{"created", created}, {"failed", failed}});
}

// {"proxy_id", "bypass"} applies a saved proxy; {"scheme", "host", "port", "username",
// "password", "bypass"} sets one of the user's own, and an empty host takes the proxy off.
Reply Phones::setProxy(const Request& request) {
    Phone& phone = owned(request);
    const QJsonArray bypass = request.json.value("bypass").toArray();
    const QString proxyId = request.json.value("proxy_id").toString();
    // A "proxy_id" wins over any host sent beside it. The lookup is in the caller's own list, so
    // another account's id is answered as not found.
    if (!proxyId.isEmpty()) {
        const QList<QJsonObject> saved = savedProxies_.value(request.accountId);
        const auto found = std::find_if(saved.begin(), saved.end(), [&](const QJsonObject& p) { return p.value("id").toString() == proxyId; });
        if (found == saved.end()) throw noSavedProxy();
        // "proxy_id" ties this copy to the saved proxy for later edits and removals. "enabled" is
        // set to true, so applying a proxy also switches it on if the phone's last one was off.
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
        // toInt() gives 0 for a missing, textual or fractional port, and the range check then
        // refuses that 0.
        const int port = request.json.value("port").toInt();
        if (port < 1 || port > 65535)
            throw Refusal{422, QStringLiteral("invalid_proxy"), QStringLiteral("Enter the proxy port, between 1 and 65535.")};
        // Must be read before phone.proxy is replaced below; a request without a password carries
        // this flag over.
        const bool hadPassword = phone.proxy.toObject().value("has_password").toBool();
        const QJsonValue password = request.json.value("password");
        // Has no "proxy_id", so a phone that used a saved proxy stops counting as one of its users
        // and no longer follows its edits.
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
    // Anything but a JSON true, including a missing "enabled", switches the proxy off.
    proxy.insert("enabled", request.json.value("enabled").toBool());
    // toObject() returned a copy, so the change has to be written back to take effect.
    phone.proxy = proxy;
    return Reply::json({{"proxy", phone.proxy}, {"applied", phone.state == u"online"}});
}
