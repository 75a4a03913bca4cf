#pragma once

#include <QJsonObject>
#include <QString>

// The tokens of a session that has just been opened. Unlike the wire records it reads its
// members once, when it is made.
struct AuthSession {
    QString accessToken;
    QString refreshToken;

    // Throws DecodingFault unless both tokens are texts and "account", when sent, is an object.
    static AuthSession fromJson(const QJsonObject& json);
};
