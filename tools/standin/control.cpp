#include "control.h"

#include "request.h"
#include "router.h"

#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace {

// Enough of a secret to tell two apart in a test, never enough to use it.
QString shortened(const QString& secret) {
    return secret.size() > 12 ? QStringLiteral("…") + secret.right(6) : QStringLiteral("…");
}

QJsonValue masked(const QJsonValue& value) {
    static const QSet<QString> hidden{"password", "current_password", "new_password"};
    static const QSet<QString> shortenedKeys{"access_token", "refresh_token", "id_token", "token", "ticket",
                                              "device_secret"};
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& item : value.toArray()) array.append(masked(item));
        return array;
    }
    if (!value.isObject()) return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (hidden.contains(it.key())) {
            it.value() = QStringLiteral("***");
        } else if (shortenedKeys.contains(it.key()) && it.value().isString()) {
            it.value() = shortened(it.value().toString());
        } else {
            it.value() = masked(it.value());
        }
    }
    return object;
}

int integer(const Request& request, const QString& key, int minimum, int maximum) {
    const QJsonValue value = request.json.value(key);
    const double number = value.toDouble(minimum - 1.0);
    if (!value.isDouble() || number < minimum || number > maximum || number != std::floor(number)) {
        throw Refusal{400, QStringLiteral("invalid_request"),
                      QStringLiteral("\"%1\" must be a whole number from %2 to %3.").arg(key).arg(minimum).arg(maximum),
                      false, {{"field", key}}};
    }
    return static_cast<int>(number);
}

QString scriptKey(const QByteArray& method, const QString& path) { return QString::fromLatin1(method) + u' ' + path; }

}  // namespace

Control::Control(Hooks hooks) : hooks_(std::move(hooks)) {}

void Control::addRoutes(Router& router) {
    using Access = Router::Access;
    router.add("POST", "/__standin/reset", Access::open, [this](Request&) {
        hooks_.reset();
        return Reply::json({{"reset", true}});
    });
    router.add("POST", "/__standin/config", Access::open, [this](Request& r) { return Reply::json(hooks_.configure(r.json)); });
    router.add("POST", "/__standin/script", Access::open, [this](Request& r) { return script(r); });
    router.add("POST", "/__standin/realtime/push", Access::open, [this](Request& r) { return push(r); });
    router.add("POST", "/__standin/realtime/close", Access::open, [this](Request& r) { return closeRealtime(r); });
    router.add("POST", "/__standin/advance", Access::open, [this](Request& r) { return advance(r); });
    router.add("GET", "/__standin/requests", Access::open, [this](Request&) { return Reply::json({{"requests", log_}}); });
}

void Control::clear() {
    scripts_.clear();
    log_ = {};
}

std::optional<Control::Scripted> Control::take(const QByteArray& method, const QString& path) {
    for (const QString& key : {scriptKey(method, path), scriptKey({}, path)}) {
        const auto it = scripts_.find(key);
        if (it == scripts_.end() || it->isEmpty()) continue;
        Scripted next = it->takeFirst();
        if (it->isEmpty()) scripts_.erase(it);
        return next;
    }
    return std::nullopt;
}

qsizetype Control::record(const Request& request) {
    QJsonObject headers;
    for (const auto& [name, value] : request.headers) {
        const QString key = QString::fromLatin1(name).toLower();
        QString text = QString::fromUtf8(value);
        if (key == u"authorization") text = text.section(u' ', 0, 0) + u' ' + shortened(text.section(u' ', 1));
        headers.insert(key, text);
    }
    QJsonObject entry{{"method", QString::fromLatin1(request.method)},
                      {"path", request.path},
                      {"query", request.query.toString(QUrl::FullyEncoded)},
                      {"headers", headers}};
    if (!request.body.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        entry.insert("body", document.isNull() ? QJsonValue(QString::fromUtf8(request.body.left(4096)))
                                               : masked(document.isObject() ? QJsonValue(document.object())
                                                                            : QJsonValue(document.array())));
    }
    log_.append(entry);
    return log_.size() - 1;
}

void Control::recordStatus(qsizetype entry, int status) {
    if (entry < 0 || entry >= log_.size()) return;
    QJsonObject object = log_[entry].toObject();
    object.insert("status", status);
    log_[entry] = object;
}

Reply Control::script(const Request& request) {
    const QString path = request.text("path");
    const QByteArray method = request.optionalText("method").value_or(QString()).toUpper().toLatin1();
    const QJsonArray answers = request.json.value("answers").toArray();
    if (!path.startsWith(u'/') || answers.isEmpty()) {
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("A script needs a \"path\" and \"answers\".")};
    }
    QList<Scripted>& queue = scripts_[scriptKey(method, path)];
    for (const QJsonValue& value : answers) {
        Request answer;
        answer.json = value.toObject();
        Scripted scripted;
        scripted.reply.status = answer.json.contains("status") ? integer(answer, "status", 200, 599) : 200;
        scripted.delayMs = answer.json.contains("delay_ms") ? integer(answer, "delay_ms", 0, 600'000) : 0;
        if (const auto raw = answer.optionalText("raw")) {
            scripted.reply.body = raw->toUtf8();
            scripted.reply.contentType = answer.optionalText("content_type").value_or("text/plain").toUtf8();
        } else if (answer.json.contains("body")) {
            const QJsonValue body = answer.json.value("body");
            scripted.reply.body = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                                 : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        }
        const QJsonObject headers = answer.json.value("headers").toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            scripted.reply.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
        }
        queue.append(scripted);
    }
    return Reply::json({{"queued", static_cast<int>(queue.size())}});
}

Reply Control::push(const Request& request) {
    const QJsonObject event = request.json.value("event").toObject();
    if (!event.value("type").isString()) {
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"event\" must be an object with a \"type\".")};
    }
    QString accountId = hooks_.resolveAccount(request.optionalText("account").value_or(QString()));
    if (accountId.isEmpty()) accountId = hooks_.ownerOf(event.value("device_id").toString());
    const auto [sent, delivered] = hooks_.push(accountId, event);
    return Reply::json({{"event", sent}, {"delivered", delivered}});
}

Reply Control::closeRealtime(const Request& request) {
    const int code = integer(request, "code", 1000, 4999);
    const QString reason = request.optionalText("reason").value_or(QString());
    const QString accountId = hooks_.resolveAccount(request.optionalText("account").value_or(QString()));
    return Reply::json({{"closed", hooks_.closeRealtime(accountId, code, reason)}});
}

Reply Control::advance(const Request& request) {
    const int fired = hooks_.advance(integer(request, "ms", 0, 1'000'000'000));
    return Reply::json({{"fired", fired}, {"now", hooks_.now()}});
}
