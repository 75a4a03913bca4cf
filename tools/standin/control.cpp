#include "control.h"

#include "request.h"
#include "router.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QStringList>
#include <QUrlQuery>

#include <cmath>

namespace {

// Enough of a secret to tell two apart in a test, never enough to use it.
QString shortened(const QString& secret) {
    // A secret of 12 characters or fewer shows nothing but the ellipsis, because six of its
    // characters would be half of it or more. At 13 the last six appear and seven stay hidden.
    return secret.size() > 12 ? QStringLiteral("…") + secret.right(6) : QStringLiteral("…");
}

enum class Secret { none, hidden, shortened };

// Judged by name, so that fields of routes added later are covered without a list to keep.
Secret secretKind(const QString& key) {
    const QString name = key.toLower();
    // The hidden names are tested first, so one that matches both groups, such as
    // "password_token", gets the stricter treatment. "code" must match whole or as a "_code"
    // ending: "user_code" is hidden, while "codec" is left alone.
    if (name.contains(u"password") || name == u"code" || name.endsWith(u"_code") || name.contains(u"verifier")) {
        return Secret::hidden;
    }
    if (name.contains(u"token") || name.contains(u"ticket") || name.contains(u"secret") || name == u"challenge") {
        return Secret::shortened;
    }
    return Secret::none;
}

// Rebuilds the value recursively, so a secret nested in objects or arrays is found at any depth.
// The key decides, not the content: {"a": [{"password": "x"}]} becomes {"a": [{"password":
// "***"}]}, and a bare string in an array passes through because it has no key of its own.
QJsonValue masked(const QJsonValue& value) {
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& item : value.toArray()) array.append(masked(item));
        return array;
    }
    if (!value.isObject()) return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const Secret kind = secretKind(it.key());
        // Only a string can be shortened. A number, object or array under a token-like key falls
        // to the next branch and is replaced whole, without descending into it.
        if (kind == Secret::shortened && it.value().isString()) {
            it.value() = shortened(it.value().toString());
        } else if (kind != Secret::none) {
            it.value() = QStringLiteral("***");
        } else {
            it.value() = masked(it.value());
        }
    }
    return object;
}

// Kept as sent, apart from the values of secret keys.
QString maskedQuery(const QUrlQuery& query) {
    QStringList items;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyEncoded)) {
        // The key is decoded only to be judged, so percent escapes in it do not hide a secret
        // name; the log still gets the encoded form.
        const QString name = QUrl::fromPercentEncoding(key.toUtf8());
        switch (secretKind(name)) {
        case Secret::none: items.append(key + u'=' + value); break;
        case Secret::hidden: items.append(key + QStringLiteral("=***")); break;
        // Decoding comes before shortening, so that the six characters kept are real ones and not
        // the tail of a percent escape.
        case Secret::shortened: items.append(key + u'=' + shortened(QUrl::fromPercentEncoding(value.toUtf8()))); break;
        }
    }
    return items.join(u'&');
}

// A bearer token is shortened; any other credential, whatever its shape, is hidden whole.
QString maskedAuthorization(const QString& value) {
    // Skipping empty sections tolerates leading or repeated spaces between the scheme and the
    // token.
    const QString scheme = value.section(u' ', 0, 0, QString::SectionSkipEmpty);
    if (scheme.compare(u"Bearer", Qt::CaseInsensitive) != 0) return QStringLiteral("***");
    return scheme + u' ' + shortened(value.section(u' ', 1, -1, QString::SectionSkipEmpty));
}

// Any JSON value as its text; QJsonDocument itself writes only objects and arrays.
QByteArray jsonText(const QJsonValue& value) {
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar is written inside a one-element array and the two brackets are cut off again: true
    // becomes [true], then true. A string keeps its quotes, so the result is still valid JSON.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Reads a whole number from the request's JSON, or throws a 400 that names the field. It treats a
// missing key as an error, so callers with an optional field test contains() first and supply the
// default themselves.
int integer(const Request& request, const QString& key, int minimum, int maximum) {
    const QJsonValue value = request.json.value(key);
    // The fallback lies just below the range, so a value that is not a number fails the range test
    // too. With limits 1 to 100, 3.0 gives 3, while 2.5, 0, 101 and "3" are refused. Both limits
    // are ints, which makes the cast below lossless.
    const double number = value.toDouble(minimum - 1.0);
    if (!value.isDouble() || number < minimum || number > maximum || number != std::floor(number)) {
        throw Refusal{400, QStringLiteral("invalid_request"),
                      QStringLiteral("\"%1\" must be a whole number from %2 to %3.").arg(key).arg(minimum).arg(maximum),
                      false, {{"field", key}}};
    }
    return static_cast<int>(number);
}

// Builds the key that scripts and drops are stored and found under, so writers and readers must
// both go through it. An empty method gives " /path" with its leading space, which cannot clash
// with a key that names a method.
QString scriptKey(const QByteArray& method, const QString& path) { return QString::fromLatin1(method) + u' ' + path; }

}  // namespace

Control::Control(Hooks hooks) : hooks_(std::move(hooks)) {}

void Control::addRoutes(Router& router) {
    using Access = Router::Access;
    router.add("POST", "/__standin/reset", Access::open, [this](Request& r) { return reset(r); });
    router.add("POST", "/__standin/config", Access::open, [this](Request& r) { return Reply::json(hooks_.configure(r.json)); });
    router.add("POST", "/__standin/script", Access::open, [this](Request& r) { return script(r); });
    router.add("POST", "/__standin/realtime/push", Access::open, [this](Request& r) { return push(r); });
    router.add("POST", "/__standin/realtime/close", Access::open, [this](Request& r) { return closeRealtime(r); });
    router.add("POST", "/__standin/realtime/raw", Access::open, [this](Request& r) { return rawRealtime(r); });
    router.add("POST", "/__standin/realtime/refuse", Access::open, [this](Request& r) {
        // A missing "times" means 1, but one that is present has to pass the check: 0 or 101 is
        // refused, not clamped.
        const int times = r.json.contains("times") ? integer(r, "times", 1, 100) : 1;
        hooks_.refuseRealtime(r.optionalText("reason").value_or(QStringLiteral("not accepted")), times);
        return Reply::json({{"refusing", true}});
    });
    router.add("POST", "/__standin/advance", Access::open, [this](Request& r) { return advance(r); });
    // {"method", "path", "times" (1), "hold_ms" (0)}: the next requests are served, then their
    // connections closed without an answer, once the stand-in's clock has passed "hold_ms".
    router.add("POST", "/__standin/drop_after", Access::open, [this](Request& r) {
        const QString path = r.text("path");
        if (!path.startsWith(u'/')) throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("A \"path\" is needed.")};
        const int times = r.json.contains("times") ? integer(r, "times", 1, 100) : 1;
        const qint64 holdMs = r.json.contains("hold_ms") ? integer(r, "hold_ms", 0, 600'000) : 0;
        // Assigning replaces an earlier drop for the same method and path, so the counts do not
        // add up, unlike scripts, which queue behind each other. The method is upper-cased here
        // because the lookup compares it exactly.
        dropsAfter_[scriptKey(r.optionalText("method").value_or(QStringLiteral("POST")).toUpper().toLatin1(), path)] = {times, holdMs};
        return Reply::json({{"dropping", times}});
    });
    router.add("GET", "/__standin/requests", Access::open, [this](Request&) { return Reply::json({{"requests", log_}}); });
}

void Control::clear() {
    scripts_.clear();
    dropsAfter_.clear();
    log_ = {};
}

// Uses up one of the drops set for this method and path. With "times" 2, two calls return the hold
// and the third returns nothing. Unlike take, it has no fallback to an entry for any method.
std::optional<qint64> Control::takeDropAfter(const QByteArray& method, const QString& path) {
    const auto it = dropsAfter_.find(scriptKey(method, path));
    if (it == dropsAfter_.end()) return std::nullopt;
    // Copied out first, because erasing the entry below invalidates the iterator.
    const qint64 holdMs = it->holdMs;
    if (--it->times <= 0) dropsAfter_.erase(it);
    return holdMs;
}

std::optional<Control::Scripted> Control::take(const QByteArray& method, const QString& path) {
    // A queue for the exact method goes before the one for any method, which is reached only when
    // the first is missing or used up.
    for (const QString& key : {scriptKey(method, path), scriptKey({}, path)}) {
        const auto it = scripts_.find(key);
        if (it == scripts_.end() || it->isEmpty()) continue;
        Scripted next = it->takeFirst();
        // Removing a used-up queue lets later requests find no script at all. The answer was
        // already moved out of the list, so it outlives the queue.
        if (it->isEmpty()) scripts_.erase(it);
        return next;
    }
    return std::nullopt;
}

// The index returned stays right as the log grows, since entries are only appended; clear()
// empties the log and so ends the use of earlier indexes.
qsizetype Control::record(const Request& request, int inFlight) {
    QJsonObject headers;
    for (const auto& [name, value] : request.headers) {
        // Lower-casing gives tests one spelling to look up. Headers whose names differ only in
        // case, or repeat, share a key, and the last one is kept.
        const QString key = QString::fromLatin1(name).toLower();
        const QString text = QString::fromUtf8(value);
        if (key == u"authorization") {
            headers.insert(key, maskedAuthorization(text));
        } else if (key == u"proxy-authorization" || key == u"cookie") {
            headers.insert(key, QStringLiteral("***"));
        } else {
            headers.insert(key, text);
        }
    }
    QJsonObject entry{{"method", QString::fromLatin1(request.method)},
                      {"path", request.path},
                      {"query", maskedQuery(request.query)},
                      {"headers", headers},
                      {"in_flight", inFlight}};
    if (!request.body.isEmpty()) {
        entry.insert("body_length", request.body.size());
        // A body that is not JSON (a cut-off sign-in, say) cannot be masked field by field:
        // only its size is kept.
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        // Text that does not parse yields a document that is neither object nor array, so neither
        // line adds a "body".
        if (document.isObject()) entry.insert("body", masked(document.object()));
        if (document.isArray()) entry.insert("body", masked(document.array()));
        // A form keeps its text fields and, of its files, only names and sizes.
        QJsonObject form;
        for (const Request::FormPart& part : request.formParts()) {
            if (part.filename) {
                form.insert(QString::fromUtf8(part.name), QJsonObject{{"filename", *part.filename},
                                                                      {"content_type", QString::fromLatin1(part.contentType)},
                                                                      {"size", part.bytes.size()}});
            } else {
                form.insert(QString::fromUtf8(part.name), QString::fromUtf8(part.bytes));
            }
        }
        if (!form.isEmpty()) entry.insert("form", form);
    }
    log_.append(entry);
    return log_.size() - 1;
}

void Control::recordStatus(qsizetype entry, int status) {
    if (entry < 0 || entry >= log_.size()) return;
    // QJsonArray hands out values, not references into itself, so the entry is copied, changed and
    // written back; changing the copy alone would leave the log as it was.
    QJsonObject object = log_[entry].toObject();
    object.insert("status", status);
    log_[entry] = object;
}

void Control::recordAbandoned(qsizetype entry) {
    if (entry < 0 || entry >= log_.size()) return;
    QJsonObject object = log_[entry].toObject();
    // Added beside whatever the entry already holds, so a status recorded earlier is kept.
    object.insert("abandoned", true);
    log_[entry] = object;
}

Reply Control::script(const Request& request) {
    const QString path = request.text("path");
    // Without a "method" this is empty, and the answers go to the queue that serves any method on
    // the path.
    const QByteArray method = request.optionalText("method").value_or(QString()).toUpper().toLatin1();
    const QJsonArray answers = request.json.value("answers").toArray();
    if (!path.startsWith(u'/') || answers.isEmpty()) {
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("A script needs a \"path\" and \"answers\".")};
    }
    QList<Scripted> queued;   // all answers or none: a refused one leaves the queue as it was
    for (const QJsonValue& value : answers) {
        // Each answer is wrapped in a Request of its own, so that integer() and optionalText()
        // check its fields just as they check a route's body.
        Request answer;
        answer.json = value.toObject();
        Scripted scripted;
        scripted.reply.status = answer.json.contains("status") ? integer(answer, "status", 200, 599) : 200;
        scripted.delayMs = answer.json.contains("delay_ms") ? integer(answer, "delay_ms", 0, 600'000) : 0;
        // Held on the stand-in's clock: the answer leaves once a test advances it this far.
        scripted.reply.holdMs = answer.json.contains("hold_ms") ? integer(answer, "hold_ms", 0, 600'000) : 0;
        scripted.drop = answer.json.value("drop").toBool();
        scripted.pass = answer.json.value("pass").toBool();
        // "raw" wins over "body" and is sent as the text given, so a test can produce broken JSON.
        // With neither, the reply keeps its default body.
        if (const auto raw = answer.optionalText("raw")) {
            scripted.reply.body = raw->toUtf8();
            scripted.reply.contentType = answer.optionalText("content_type").value_or("text/plain").toUtf8();
        } else if (answer.json.contains("body")) {
            scripted.reply.body = jsonText(answer.json.value("body"));
        }
        const QJsonObject headers = answer.json.value("headers").toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            const QByteArray name = it.key().toUtf8();
            // Going through QVariant lets a header be given as a number or boolean as well as a
            // string: 5 is sent as "5".
            const QByteArray value = it.value().toVariant().toString().toUtf8();
            // A line break would end the header early and start another one, and a colon would end
            // the name, so the whole script is refused.
            if (name.isEmpty() || name.contains(':') || (name + value).contains('\r') || (name + value).contains('\n')) {
                throw Refusal{400, QStringLiteral("invalid_request"),
                              QStringLiteral("The header \"%1\" cannot be sent.").arg(it.key())};
            }
            // The answer carries each of these once: a script's own type replaces the default,
            // and the length is always the body's.
            if (name.compare("content-type", Qt::CaseInsensitive) == 0) {
                scripted.reply.contentType = value;
            } else if (name.compare("content-length", Qt::CaseInsensitive) != 0) {
                scripted.reply.headers.append({name, value});
            }
        }
        queued.append(scripted);
    }
    // Looked up only once every answer has passed, since operator[] creates the queue if there is
    // none. The count returned includes answers still waiting from earlier scripts.
    QList<Scripted>& queue = scripts_[scriptKey(method, path)];
    queue.append(queued);
    return Reply::json({{"queued", static_cast<int>(queue.size())}});
}

Reply Control::push(const Request& request) {
    const QJsonObject event = request.json.value("event").toObject();
    if (!event.value("type").isString()) {
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"event\" must be an object with a \"type\".")};
    }
    QString accountId = hooks_.resolveAccount(request.optionalText("account").value_or(QString()));
    // When no account comes out of the request, the event's own "device_id" decides whose it is.
    if (accountId.isEmpty()) accountId = hooks_.ownerOf(event.value("device_id").toString());
    const auto [sent, delivered] = hooks_.push(accountId, event);
    return Reply::json({{"event", sent}, {"delivered", delivered}});
}

Reply Control::closeRealtime(const Request& request) {
    // The limits span the close codes WebSocket defines and those left to applications.
    const int code = integer(request, "code", 1000, 4999);
    const QString reason = request.optionalText("reason").value_or(QString());
    const QString accountId = hooks_.resolveAccount(request.optionalText("account").value_or(QString()));
    return Reply::json({{"closed", hooks_.closeRealtime(accountId, code, reason)}});
}

Reply Control::rawRealtime(const Request& request) {
    const QJsonArray frames = request.json.value("frames").toArray();
    // All frames are checked before any is handed on, so a bad one in the middle means that none
    // is sent.
    for (const QJsonValue& frame : frames) {
        const QJsonObject object = frame.toObject();
        if (!object.value("text").isString() && !object.value("binary").isString()) {
            throw Refusal{400, QStringLiteral("invalid_request"),
                          QStringLiteral("Each frame needs a \"text\" or a base64 \"binary\".")};
        }
    }
    const QString accountId = hooks_.resolveAccount(request.optionalText("account").value_or(QString()));
    const bool onEveryConnect = request.json.value("on_connect").toBool();
    return Reply::json({{"delivered", hooks_.rawRealtime(accountId, frames, onEveryConnect)}});
}

// {"now" (an ISO instant, optional)}: the clock starts again there, so runs that each begin
// with a reset see the same moment.
Reply Control::reset(const Request& request) {
    // Stays empty when the request gives no "now", leaving the hook to tell that apart from a
    // chosen instant.
    std::optional<qint64> atMs;
    if (const auto now = request.optionalText("now")) {
        // Qt reads a text without "Z" or an offset as local time, so a test that needs the same
        // instant on every machine must include one.
        const QDateTime at = QDateTime::fromString(*now, Qt::ISODateWithMs);
        if (!at.isValid()) {
            throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"now\" must be an ISO instant."),
                          false, {{"field", "now"}}};
        }
        atMs = at.toMSecsSinceEpoch();
    }
    hooks_.reset(atMs);
    // Read after the reset, so the answer shows the restarted clock.
    return Reply::json({{"reset", true}, {"now", hooks_.now()}});
}

Reply Control::advance(const Request& request) {
    // The clock moves first, so "now" below is the time after the step. One call covers at most
    // 1,000,000,000 ms, about eleven and a half days, which still fits an int.
    const int fired = hooks_.advance(integer(request, "ms", 0, 1'000'000'000));
    return Reply::json({{"fired", fired}, {"now", hooks_.now()}});
}
