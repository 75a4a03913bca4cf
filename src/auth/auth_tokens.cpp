#include "auth/auth_tokens.h"

#include "records/wire_rules.h"

namespace {

QString requiredText(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString()) throw DecodingFault(QStringLiteral("%1 is not a text").arg(QLatin1String(key)));
    return value.toString();
}

}  // namespace

AuthTokens AuthTokens::fromJson(const QJsonObject& json) {
    AuthTokens tokens{requiredText(json, "access_token"), requiredText(json, "refresh_token"), std::nullopt};
    if (json.contains(QLatin1String("account_id"))) tokens.accountId = requiredText(json, "account_id");
    return tokens;
}

QJsonObject AuthTokens::toJson() const {
    QJsonObject json{{QStringLiteral("access_token"), accessToken}, {QStringLiteral("refresh_token"), refreshToken}};
    if (accountId) json.insert(QStringLiteral("account_id"), *accountId);
    return json;
}
