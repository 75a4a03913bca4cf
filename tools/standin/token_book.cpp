/*
 * Keeps sign-in sessions in memory and hands out, rotates, looks up and drops the tokens that
 * stand for them. Opening a session and spending a refresh token both end in issue(), which writes
 * the new pair into the tables that check() and refresh() later read. The session table and the
 * order list must hold the same ids, and a token entry must name a live session, so adding or
 * ending a session has to touch both. The whole state can also go out as JSON and be loaded again.
 */
#include "token_book.h"

#include "random_text.h"
#include "reply.h"
#include "standin_clock.h"
#include "standin_settings.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// JWT parts carry no "=" padding, so 32 bytes come out as 43 characters, not 44.
QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace

TokenBook::TokenBook(StandinClock& clock, const StandinSettings& settings) : clock_(clock), settings_(settings) {}

QJsonObject TokenBook::open(const QString& accountId, const QString& userAgent, const QString& ip) {
    SignInSession session;
    session.id = QStringLiteral("ses_") + randomText(12);
    session.accountId = accountId;
    session.userAgent = userAgent;
    session.ip = ip;
    session.createdMs = session.lastSeenMs = clock_.nowMs();
    sessions_.insert(session.id, session);
    order_.append(session.id);
    return issue(session.id);
}

// An id the caller filled in is overwritten, while the times and the other fields are stored as
// given.
void TokenBook::seed(SignInSession session) {
    session.id = QStringLiteral("ses_") + randomText(12);
    sessions_.insert(session.id, session);
    order_.append(session.id);
}

QJsonObject TokenBook::refresh(const QString& refreshToken) {
    // A spent token is simply gone, so reuse is refused like any unknown token.
    const QString sessionId = refresh_.take(refreshToken);
    // take() has already removed the token at this point, and gives an empty string for an unknown
    // one. Access tokens issued earlier to the session stay valid until they expire.
    if (sessionId.isEmpty() || !sessions_.contains(sessionId)) {
        throw Refusal{401, QStringLiteral("invalid_refresh"), QStringLiteral("Sign in again.")};
    }
    return issue(sessionId);
}

std::optional<Grant> TokenBook::check(const QString& accessToken) {
    const auto it = access_.constFind(accessToken);
    // A token is already dead at the very millisecond of its expiry; issue() and snapshot() use
    // the same boundary.
    if (it == access_.constEnd() || it->expiresMs <= clock_.nowMs()) return std::nullopt;
    const auto session = sessions_.find(it->sessionId);
    if (session == sessions_.end()) return std::nullopt;
    session->lastSeenMs = clock_.nowMs();
    return Grant{session->accountId, session->id};
}

void TokenBook::revoke(const QString& sessionId) {
    // An unknown or already ended id stops here, so onRevoked is not called for it.
    if (!sessions_.remove(sessionId)) return;
    order_.removeOne(sessionId);
    erase_if(access_, [&](const auto& entry) { return entry.value().sessionId == sessionId; });
    erase_if(refresh_, [&](const auto& entry) { return entry.value() == sessionId; });
    // Called last, when the session and its tokens have left the tables, so a handler that asks
    // the book sees the finished state.
    if (onRevoked) onRevoked(sessionId);
}

QList<SignInSession> TokenBook::sessionsOf(const QString& accountId) const {
    QList<SignInSession> sessions;
    for (const QString& id : order_) {
        if (sessions_[id].accountId == accountId) sessions.append(sessions_[id]);
    }
    return sessions;
}

// Unlike revoke(), this does not call onRevoked for the sessions it drops.
void TokenBook::clear() {
    access_.clear();
    refresh_.clear();
    sessions_.clear();
    order_.clear();
}

// The id must name a live session: the non-const sessions_[] below would otherwise insert a blank
// one that order_ does not know.
QJsonObject TokenBook::issue(const QString& sessionId) {
    const qint64 now = clock_.nowMs();
    // Expired access tokens are of no further use; dropping them keeps a long demo run small.
    erase_if(access_, [now](const auto& entry) { return entry.value().expiresMs <= now; });

    // JWT times are whole seconds, so the fraction is cut off. With a lifetime of 60 s, a token
    // issued at 1999 ms gets "iat" 1 and "exp" 61; the table then holds 61000 ms, which is 59001
    // ms away.
    const qint64 issuedAt = now / 1000;
    const qint64 expiresAt = issuedAt + settings_.accessTokenTtlSeconds;
    const QJsonObject payload{{"sub", sessions_[sessionId].accountId},
                              {"sid", sessionId},
                              {"iat", issuedAt},
                              {"exp", expiresAt},
                              {"jti", randomText(8)}};
    const QString access = QString::fromLatin1(
        base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.' +
        base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact)) + '.' + base64Url(randomBytes(32)));
    const QString refresh = QStringLiteral("rt_") + randomText(32);
    access_.insert(access, Access{sessionId, expiresAt * 1000});
    refresh_.insert(refresh, sessionId);
    return {{"access_token", access}, {"refresh_token", refresh}};
}

QJsonObject TokenBook::snapshot() const {
    QJsonArray sessions;
    for (const QString& id : order_) {
        const SignInSession& session = sessions_[id];
        sessions.append(QJsonObject{{"id", session.id},
                                    {"account_id", session.accountId},
                                    {"user_agent", session.userAgent},
                                    {"ip", session.ip},
                                    {"created_ms", session.createdMs},
                                    {"last_seen_ms", session.lastSeenMs},
                                    {"device", session.device},
                                    {"client", session.client},
                                    {"os", session.os},
                                    {"sign_ins", session.signIns}});
    }
    const qint64 now = clock_.nowMs();
    QJsonObject access;
    for (auto it = access_.begin(); it != access_.end(); ++it) {
        // Expired entries stay in the table until the next issue(), so they are filtered out here.
        if (it->expiresMs > now) access.insert(it.key(), QJsonObject{{"session", it->sessionId}, {"expires_ms", it->expiresMs}});
    }
    QJsonObject refresh;
    for (auto it = refresh_.begin(); it != refresh_.end(); ++it) refresh.insert(it.key(), it.value());
    return {{"sessions", sessions}, {"access", access}, {"refresh", refresh}};
}

void TokenBook::restore(const QJsonObject& saved) {
    clear();
    for (const QJsonValue& value : saved.value("sessions").toArray()) {
        const QJsonObject object = value.toObject();
        SignInSession session;
        session.id = object.value("id").toString();
        session.accountId = object.value("account_id").toString();
        // Of two entries with the same id the first is kept, which also keeps order_ free of
        // duplicates.
        if (session.id.isEmpty() || session.accountId.isEmpty() || sessions_.contains(session.id)) continue;
        session.userAgent = object.value("user_agent").toString();
        session.ip = object.value("ip").toString();
        session.createdMs = object.value("created_ms").toInteger();
        session.lastSeenMs = object.value("last_seen_ms").toInteger();
        session.device = object.value("device").toString();
        session.client = object.value("client").toString();
        session.os = object.value("os").toString();
        session.signIns = object.value("sign_ins").toInt(1);
        sessions_.insert(session.id, session);
        order_.append(session.id);
    }
    const QJsonObject access = saved.value("access").toObject();
    for (auto it = access.begin(); it != access.end(); ++it) {
        const QJsonObject object = it.value().toObject();
        const QString sessionId = object.value("session").toString();
        // Sessions are loaded first so that tokens of a skipped one can be left out here. Tokens
        // that have expired since the save are loaded too; check() refuses them and the next
        // issue() drops them.
        if (sessions_.contains(sessionId)) access_.insert(it.key(), Access{sessionId, object.value("expires_ms").toInteger()});
    }
    const QJsonObject refresh = saved.value("refresh").toObject();
    for (auto it = refresh.begin(); it != refresh.end(); ++it) {
        if (sessions_.contains(it.value().toString())) refresh_.insert(it.key(), it.value().toString());
    }
}
