/*
 * Converts a parked account to and from its JSON entry and picks its label. Reading drops the
 * whole entry when the id, e-mail or token pair is missing or of the wrong kind, but tolerates a
 * bad name or refresh time.
 */
#include "auth/parked_account.h"

#include "records/wire_rules.h"
#include "util/iso_time.h"

#include <QJsonValue>

QString ParkedAccount::label() const {
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? email : trimmed;
}

std::optional<ParkedAccount> ParkedAccount::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject json = value.toObject();
    const QJsonValue id = json.value(QLatin1String("id"));
    const QJsonValue email = json.value(QLatin1String("email"));
    const QJsonValue tokens = json.value(QLatin1String("tokens"));
    if (!id.isString() || !email.isString() || !tokens.isObject()) return std::nullopt;

    ParkedAccount account;
    account.id = id.toString();
    account.email = email.toString();
    // A missing or non-text name becomes "", for which label() falls back to the e-mail address.
    account.name = json.value(QLatin1String("name")).toString();
    // The entry's own id, whatever account the stored pair claims: an unreadable claim must
    // not cost the parked session.
    QJsonObject pair = tokens.toObject();
    pair.remove(QLatin1String("account_id"));
    try {
        account.tokens = AuthTokens::fromJson(pair).withAccount(account.id);
    } catch (const DecodingFault&) {
        return std::nullopt;
    }
    // Anything but a text leaves refreshedAt unset, the same state as never refreshed, and the
    // entry is still kept.
    if (const QJsonValue at = json.value(QLatin1String("refreshed_at")); at.isString()) {
        account.refreshedAt = parseIsoTime(at.toString());
    }
    return account;
}

QJsonObject ParkedAccount::toJson() const {
    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("email"), email},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("tokens"), tokens.toJson()}};
    // Stored in UTC, so the entry does not depend on the machine's time zone: 14:00 at +02:00 is
    // written as 12:00 with a "Z".
    if (refreshedAt) json.insert(QStringLiteral("refreshed_at"), refreshedAt->toUTC().toString(Qt::ISODateWithMs));
    return json;
}
