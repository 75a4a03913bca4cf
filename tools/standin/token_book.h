#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class StandinClock;
struct StandinSettings;

// Who an access token speaks for.
struct Grant {
    QString accountId;
    QString sessionId;
};

// One signed-in session: a device that holds tokens of an account.
struct SignInSession {
    QString id;
    QString accountId;
    QString userAgent;
    QString ip;
    qint64 createdMs = 0;
    qint64 lastSeenMs = 0;   // 0: never seen (a seeded session may say nothing of it)
    QString device;           // what a seeded session names beside its user agent
    QString client;
    QString os;
    int signIns = 1;
};

// Signed-in sessions and their tokens. Access tokens are JWT-shaped (header, payload with
// "iat" and "exp", a random signature) and are only ever checked by lookup here; refresh
// tokens rotate on every use, and a spent or revoked one is refused.
class TokenBook {
public:
    TokenBook(StandinClock& clock, const StandinSettings& settings);

    // A new session for the account with its first pair: {"access_token", "refresh_token"}.
    QJsonObject open(const QString& accountId, const QString& userAgent, const QString& ip);
    // Spends `refreshToken` for a new pair of the same session; throws a 401 "invalid_refresh"
    // Refusal for a token that is unknown, spent or revoked.
    QJsonObject refresh(const QString& refreshToken);
    // The grant of a live, unexpired access token; marks its session as seen.
    std::optional<Grant> check(const QString& accessToken);

    // A session of another device, holding no tokens here; it gets its own id.
    void seed(SignInSession session);
    // Ends a session: its tokens stop working at once.
    void revoke(const QString& sessionId);
    QList<SignInSession> sessionsOf(const QString& accountId) const;
    void clear();
    // Every live session with its unexpired access tokens and unspent refresh tokens, and back.
    QJsonObject snapshot() const;
    void restore(const QJsonObject& saved);

    std::function<void(const QString& sessionId)> onRevoked;

private:
    struct Access {
        QString sessionId;
        qint64 expiresMs = 0;
    };

    QJsonObject issue(const QString& sessionId);

    StandinClock& clock_;
    const StandinSettings& settings_;
    QHash<QString, Access> access_;
    QHash<QString, QString> refresh_;         // unspent refresh token -> session
    QHash<QString, SignInSession> sessions_;   // live sessions only
    QList<QString> order_;                     // live session ids, oldest first
};
