#pragma once

#include "auth/auth_tokens.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

class QJsonValue;

// A signed-in account kept aside while another one is active, with its own session.
struct ParkedAccount {
    QString id;
    QString email;
    QString name;                          // may be empty
    AuthTokens tokens;                     // its account id is always `id`
    std::optional<QDateTime> refreshedAt;  // when tokens and details last came from the service

    // The trimmed name, or the e-mail address when the name is blank.
    QString label() const;

    // None unless "id" and "email" are texts and "tokens" holds a readable pair.
    static std::optional<ParkedAccount> fromJson(const QJsonValue& value);
    // "refreshed_at" in UTC with milliseconds, left out when never refreshed.
    QJsonObject toJson() const;

    bool operator==(const ParkedAccount&) const = default;
};
