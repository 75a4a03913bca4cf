/*
 * Stores a prompt as JSON text under one key of the host's secure store and gives it back while it
 * is fresh. The store's read, write and clear all go through bounded(), which turns a failed or
 * late channel call into none. After a read the text is parsed and its age checked against the
 * clock; an entry that is stale or lacks its kind or time is then cleared.
 */
#include "auth/pending_prompt.h"

#include "records/wire_rules.h"
#include "util/clock.h"
#include "util/iso_time.h"
#include "util/named_channel.h"
#include "util/time_bound.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Applies to each channel call, not to a whole operation: a read that goes on to clear the entry
// can wait twice, 1.6 s in all.
constexpr auto channelBound = 800ms;
constexpr qint64 freshForMs = 300'000;

// Tells an absent key (none) from a present one of the wrong kind (throws). A JSON null counts as
// present, so it throws as well.
std::optional<QString> optionalText(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined()) return std::nullopt;
    if (!value.isString()) throw DecodingFault(QStringLiteral("pending prompt: \"%1\" is not a text").arg(QLatin1String(key)));
    return value.toString();
}

// The arguments are taken by value because a coroutine keeps its parameters in its own frame,
// while references could dangle once it suspends.
QCoro::Task<ChannelReply> call(QString method, QVariantMap arguments) {
    co_return co_await NamedChannels::callHost(NamedChannels::secureStore, method, arguments);
}

// The reply, or none when the call failed or ran out of time.
QCoro::Task<std::optional<ChannelReply>> bounded(QString method, QVariantMap arguments) {
    auto reply = co_await withinTime(call(std::move(method), std::move(arguments)), channelBound);
    // Two layers are checked: no reply at all, and a reply that reports failure. Callers cannot
    // tell them apart.
    if (!reply || !reply->ok()) co_return std::nullopt;
    co_return reply;
}

}  // namespace

std::optional<PendingPrompt> PendingPrompt::fromJson(const QJsonObject& json) {
    const QJsonValue kind = json.value(QLatin1String("kind"));
    const QJsonValue issued = json.value(QLatin1String("issued_at"));
    PendingPrompt prompt;
    // The typed fields are read before "kind" and "issued_at" are judged, so a wrongly typed one
    // throws even when those are missing. The order matters to PendingPromptStore::read(), which
    // keeps the entry on a throw but clears it on none.
    prompt.challenge = optionalText(json, "challenge");
    prompt.email = optionalText(json, "email");
    prompt.totpSecret = optionalText(json, "totp_secret");
    prompt.totpUrl = optionalText(json, "totp_url");
    const QJsonValue methods = json.value(QLatin1String("methods"));
    if (!methods.isUndefined() && !methods.isArray()) throw DecodingFault(QStringLiteral("pending prompt: \"methods\" is not a list"));
    // An entry that is not a text is kept as "" rather than refused.
    for (const QJsonValue& method : methods.toArray()) prompt.methods.append(method.toString());
    if (!kind.isString() || !issued.isString()) return std::nullopt;
    const auto at = parseIsoTime(issued.toString());
    if (!at) return std::nullopt;
    prompt.kind = kind.toString();
    prompt.issuedAt = *at;
    return prompt;
}

QString PendingPrompt::toJson() const {
    QStringList fields;
    const auto add = [&](const char* key, const QJsonValue& value) {
        // Each pair is serialized as an object of its own, which leaves the escaping to Qt, and
        // then loses its outer braces: {"kind":"totp_setup"} becomes "kind":"totp_setup". Joining
        // the pieces keeps the order of the add() calls.
        const QByteArray pair = QJsonDocument(QJsonObject{{QLatin1String(key), value}}).toJson(QJsonDocument::Compact);
        fields.append(QString::fromUtf8(pair.mid(1, pair.size() - 2)));
    };
    add("kind", kind);
    // 23 characters are exactly a date and time with milliseconds, as in 2024-05-01T12:30:45.123;
    // anything after them is cut off.
    add("issued_at", issuedAt.toLocalTime().toString(Qt::ISODateWithMs).left(23));
    if (challenge) add("challenge", *challenge);
    if (!methods.isEmpty()) add("methods", QJsonArray::fromStringList(methods));
    if (email) add("email", *email);
    if (totpSecret) add("totp_secret", *totpSecret);
    if (totpUrl) add("totp_url", *totpUrl);
    return u'{' + fields.join(u',') + u'}';
}

// The bound is exclusive: an age of 299,999 ms is fresh, 300,000 ms is not.
bool PendingPrompt::fresh() const { return Clock::current().nowMs() - issuedAt.toMSecsSinceEpoch() < freshForMs; }

PendingPromptStore& PendingPromptStore::instance() {
    static PendingPromptStore store;
    return store;
}

QCoro::Task<std::optional<PendingPrompt>> PendingPromptStore::read() {
    const QVariantMap arguments{{QStringLiteral("key"), key}};
    const auto reply = co_await bounded(QStringLiteral("read"), arguments);
    if (!reply || reply->value.typeId() != QMetaType::QString) co_return std::nullopt;
    const QString text = reply->value.toString();
    if (text.isEmpty()) co_return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) co_return std::nullopt;
    std::optional<PendingPrompt> prompt;
    try {
        prompt = PendingPrompt::fromJson(document.object());
    } catch (const DecodingFault&) {
        co_return std::nullopt;   // left in place: only a prompt known to be stale or incomplete goes
    }
    // None here means that the kind or a readable time was missing; such an entry could never be
    // offered, so it is cleared like a stale one.
    if (prompt && prompt->fresh()) co_return prompt;
    co_await clear();
    co_return std::nullopt;
}

QCoro::Task<> PendingPromptStore::write(PendingPrompt prompt) {
    const QVariantMap arguments{{QStringLiteral("key"), key}, {QStringLiteral("value"), prompt.toJson()}};
    // The outcome is dropped, so a caller cannot tell whether the prompt was stored.
    co_await bounded(QStringLiteral("write"), arguments);
}

QCoro::Task<> PendingPromptStore::clear() {
    const QVariantMap arguments{{QStringLiteral("key"), key}};
    co_await bounded(QStringLiteral("delete"), arguments);
}
