#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One session's token pair, and the account it belongs to when known.
struct AuthTokens {
    QString accessToken;
    QString refreshToken;   // "" for a session borrowed from the main window
    std::optional<QString> accountId;

    // Throws DecodingFault unless "access_token" and "refresh_token" are texts and
    // "account_id" is a text or absent.
    static AuthTokens fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    AuthTokens withAccount(std::optional<QString> id) const { return {accessToken, refreshToken, std::move(id)}; }

    bool operator==(const AuthTokens&) const = default;
};
