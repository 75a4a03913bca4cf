// The session side of RozorOdiveApi: keeping the bearer token fresh, repairing a refused
// one, sharing one refresh among the callers of this process and, through the token store's
// guard, with the other processes of the user, and the operations that start and end sessions.

#include "api/rozorodive_api.h"

#include "api/api_exception.h"
#include "api/rest_shape.h"
#include "records/wire_rules.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/shared_completion.h"

#include <QJsonDocument>
#include <QPointer>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

using rest::post;

const QString refreshPath = QStringLiteral("/v1/auth/refresh");
const QString logoutPath = QStringLiteral("/v1/auth/logout");
const QString area = QStringLiteral("api");

// A token with less than this left is refreshed, whatever its lifetime.
constexpr qint64 minimumLeftMs = 60'000;
// The per-token tables are emptied, not trimmed, once they hold more than this.
constexpr qsizetype tableLimit = 8;

// Seconds since the epoch as whole milliseconds; far-off times are clamped so that nothing
// computed from them can overflow.
std::optional<qint64> millisecondsOf(double seconds) {
    if (std::isnan(seconds)) return std::nullopt;
    constexpr double limit = 1e15;   // some 31,000 years either way
    return std::llround(std::clamp(seconds * 1000.0, -limit, limit));
}

std::optional<RozorOdiveApi::TokenTimes> readTimes(const QString& token) {
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3) return std::nullopt;
    QByteArray payload = parts[1].toLatin1();
    while (payload.size() % 4 != 0) payload += '=';
    const auto decoded =
        QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QStringDecoder strict(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    [[maybe_unused]] const QString text = strict(*decoded);
    if (strict.hasError()) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue exp = document.object().value(QLatin1String("exp"));
    const QJsonValue iat = document.object().value(QLatin1String("iat"));
    if (!exp.isDouble()) return std::nullopt;
    const auto expiresAt = millisecondsOf(exp.toDouble());
    if (!expiresAt) return std::nullopt;
    return RozorOdiveApi::TokenTimes{iat.isDouble() ? millisecondsOf(iat.toDouble()) : std::nullopt, *expiresAt};
}

// Shared by every client of the process: a token's times never change.
QHash<QString, std::optional<RozorOdiveApi::TokenTimes>>& lifetimes() {
    static QHash<QString, std::optional<RozorOdiveApi::TokenTimes>> table;
    return table;
}

// Whether a refused refresh means the refresh token is dead, rather than the service or
// the connection being unwell for a while.
bool endsSession(const ApiException& error) {
    if (error.isInvalidRefresh() || error.isUnauthorized()) return true;
    return error.status() >= 400 && error.status() <= 499 && !error.isRateLimited() && !error.retryable();
}

QCoro::Task<> nothing() { co_return; }

// Leaves a pair alone that another process stored after ours.
QCoro::Task<> clearUnlessNewer(TokenStore& store, std::optional<AuthTokens> old) {
    const std::optional<AuthTokens> stored = co_await store.read();
    if (stored && old && stored->refreshToken != old->refreshToken) co_return;
    co_await store.clear();
}

}  // namespace

std::optional<RozorOdiveApi::TokenTimes> RozorOdiveApi::tokenLifetime(const QString& accessToken) {
    auto& table = lifetimes();
    if (const auto it = table.constFind(accessToken); it != table.constEnd()) return *it;
    if (table.size() > tableLimit) table.clear();
    const auto times = readTimes(accessToken);
    table.insert(accessToken, times);
    return times;
}

// Refreshed at 80 % of the lifetime measured from the local arrival (so a skewed local clock
// does not matter), or when less than a minute is left; without an arrival or an issue time,
// when the expiry is less than a minute away by the local clock.
bool RozorOdiveApi::accessStale() const {
    if (!authTokens_ || authTokens_->accessToken.isEmpty()) return false;
    const QString& token = authTokens_->accessToken;
    if (staleTried_ == token) return false;
    const auto times = tokenLifetime(token);
    if (!times) return false;
    const qint64 now = Clock::current().nowMs();
    const auto arrival = arrivals_.constFind(token);
    if (arrival != arrivals_.constEnd() && times->issuedAtMs) {
        const qint64 lifetime = times->expiresAtMs - *times->issuedAtMs;
        const qint64 elapsed = now - *arrival;
        return elapsed * 5 >= lifetime * 4 || lifetime - elapsed < minimumLeftMs;
    }
    return times->expiresAtMs - now < minimumLeftMs;
}

std::shared_ptr<RozorOdiveApi::Refresh> RozorOdiveApi::currentRefresh() const {
    return refreshingFor_ == generation_ ? refreshing_ : nullptr;
}

void RozorOdiveApi::noteArrival(const QString& accessToken) {
    if (arrivals_.size() > tableLimit) arrivals_.clear();
    arrivals_.insert(accessToken, Clock::current().nowMs());
}

QCoro::Task<> RozorOdiveApi::ensureFreshAccess() {
    if (const auto flight = currentRefresh()) {
        QFuture<bool> inFlight = flight->future();
        try {
            co_await inFlight;
        } catch (...) {
            // Whoever started it deals with its failure.
        }
        co_return;
    }
    if (!accessStale()) co_return;
    staleTried_ = authTokens_->accessToken;
    co_await tryRefresh();
}

QCoro::Task<QJsonObject> RozorOdiveApi::withAuthRepair(Exchange exchange) {
    QPointer guard(this);
    const quint64 generation = generation_;
    if (currentRefresh() || accessStale()) {
        co_await ensureFreshAccess();
        if (!guard || generation_ != generation) throw ApiException::sessionChanged();
    }
    const QString sentWith = authTokens_ ? authTokens_->accessToken : QString();
    std::optional<ApiException> refused;
    try {
        co_return co_await exchange();
    } catch (const ApiException& error) {
        if (!error.isUnauthorized()) throw;
        refused = error;
    }
    if (!guard || !authTokens_ || generation_ != generation) throw *refused;
    // When the refresh of another refused call has already renewed the token this one went
    // out with, the call is simply repeated: refreshing again would spend the new refresh
    // token for nothing.
    bool renewed = authTokens_->accessToken != sentWith;
    if (!renewed) renewed = co_await tryRefresh();
    if (!guard || !renewed) throw *refused;
    co_return co_await exchange();
}

QCoro::Task<bool> RozorOdiveApi::tryRefresh() {
    if (!authTokens_) co_return false;
    QPointer guard(this);
    const quint64 generation = generation_;
    // Held here: a refresh that ends without suspending clears `refreshing_` at once.
    std::shared_ptr<Refresh> flight = currentRefresh();
    if (!flight) {
        flight = std::make_shared<Refresh>();
        refreshing_ = flight;
        refreshingFor_ = generation;
        detach(runRefresh(flight, generation, *authTokens_), area);
    }
    QFuture<bool> outcome = flight->future();
    const bool renewed = co_await outcome;
    co_return renewed && guard && generation_ == generation;
}

// The outcome is settled once for every waiter, so a refused refresh signs out once however
// many calls wait for it.
QCoro::Task<> RozorOdiveApi::runRefresh(std::shared_ptr<Refresh> flight, quint64 generation, AuthTokens old) {
    QPointer guard(this);
    // A borrowed pair has no refresh token: it is renewed by its owner or not at all, never
    // at the refresh route.
    const bool borrowed = tokenRequester || old.refreshToken.isEmpty();
    bool renewed = false;
    std::exception_ptr failure;
    try {
        if (borrowed) {
            renewed = co_await refreshBorrowed(generation);
        } else {
            renewed = co_await refreshOwn(generation, std::move(old));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard && refreshing_ == flight) refreshing_.reset();
    if (failure) {
        flight->fail(failure);
    } else {
        flight->complete(renewed);
    }
}

QCoro::Task<bool> RozorOdiveApi::refreshOwn(quint64 generation, AuthTokens old) {
    QPointer guard(this);
    std::optional<ApiException> refused;
    try {
        // The guard may start the step long after this client is gone.
        TokenStore::Action step = [api = QPointer(this), generation, old] {
            return api ? api->refreshStep(generation, old) : nothing();
        };
        const std::shared_ptr<TokenStore> store = tokenStore_;
        co_await store->guard(std::move(step));
        co_return true;
    } catch (const ApiException& error) {
        refused = error;
    } catch (const DecodingFault&) {
        co_return false;   // an answer without the token texts; the session stays as it was
    }
    if (!guard || !endsSession(*refused) || generation_ != generation) co_return false;
    co_await signOut();
    if (!guard) co_return false;
    emit signedOut();
    co_return false;
}

// Runs under the store's guard, so at most one process at a time gets here; one that finds a
// newer pair in the store takes it instead of spending its own refresh token, which the
// service would refuse as already used.
QCoro::Task<> RozorOdiveApi::refreshStep(quint64 generation, AuthTokens old) {
    QPointer guard(this);
    if (generation_ != generation) co_return;
    const std::optional<AuthTokens> stored = co_await tokenStore_->read();
    if (!guard || generation_ != generation) co_return;
    if (stored && stored->refreshToken != old.refreshToken) {
        if (stored->accountId && old.accountId && *stored->accountId != *old.accountId) {
            ++generation_;
            authTokens_.reset();
            emit sessionReplaced();
            co_return;
        }
        authTokens_ = stored->accountId ? *stored : stored->withAccount(old.accountId);
        co_return;
    }

    ExchangeOptions options;
    options.auth = false;
    options.body = QJsonObject{{QStringLiteral("refresh_token"), old.refreshToken}};
    const QJsonObject answer = co_await requestOnce(post, refreshPath, std::move(options));
    AuthTokens fresh = AuthTokens::fromJson(answer).withAccount(old.accountId);
    if (!guard) co_return;
    if (generation_ == generation) {
        co_await adopt(std::move(fresh));   // stored before the lock is released
        co_return;
    }
    // The session ended while the refresh was out: the new pair belongs to nobody.
    ExchangeOptions revoke;
    revoke.bearer = fresh.accessToken;
    detach(requestOnce(post, logoutPath, std::move(revoke)), area);
}

// Phone windows never refresh: they ask the window that owns the session.
QCoro::Task<bool> RozorOdiveApi::refreshBorrowed(quint64 generation) {
    QPointer guard(this);
    const auto requester = tokenRequester;
    std::optional<QString> token;
    try {
        if (requester) token = co_await requester();
    } catch (const ApiException&) {
        token.reset();
    }
    if (!guard || generation_ != generation) co_return false;   // not this session's answer
    if (!token || token->isEmpty()) {
        authTokens_.reset();
        emit signedOut();
        co_return false;
    }
    noteArrival(*token);
    authTokens_ = AuthTokens{*token, QString(), std::nullopt};
    co_return true;
}

QCoro::Task<> RozorOdiveApi::adopt(AuthTokens tokens, bool arrived) {
    if (arrived && (!authTokens_ || authTokens_->accessToken != tokens.accessToken)) noteArrival(tokens.accessToken);
    authTokens_ = tokens;
    const std::shared_ptr<TokenStore> store = tokenStore_;
    co_await store->write(std::move(tokens));
}

QCoro::Task<bool> RozorOdiveApi::restoreSession() {
    QPointer guard(this);
    const quint64 generation = generation_;
    const std::optional<AuthTokens> before = authTokens_;
    const std::shared_ptr<TokenStore> store = tokenStore_;
    auto stored = co_await store->read();
    // A sign-in or sign-out while the store was read is newer than what it held.
    if (!guard || !stored || generation_ != generation || authTokens_ != before) co_return false;
    authTokens_ = std::move(stored);
    co_return true;
}

QCoro::Task<> RozorOdiveApi::resumeSession(AuthTokens tokens) {
    ++generation_;
    co_await adopt(std::move(tokens), false);
}

QCoro::Task<> RozorOdiveApi::detachSession() {
    ++generation_;
    authTokens_.reset();
    const std::shared_ptr<TokenStore> store = tokenStore_;
    TokenStore::Action clear = [store] { return store->clear(); };
    co_await store->guard(std::move(clear));
}

void RozorOdiveApi::adoptBorrowedSession(const QString& accessToken) {
    authTokens_ = AuthTokens{accessToken, QString(), std::nullopt};
}

QCoro::Task<> RozorOdiveApi::tagAccount(QString accountId) {
    if (!authTokens_ || authTokens_->refreshToken.isEmpty() || authTokens_->accountId == accountId) co_return;
    AuthTokens tagged = authTokens_->withAccount(std::move(accountId));
    co_await adopt(std::move(tagged));
}

QCoro::Task<> RozorOdiveApi::signOut() {
    ++generation_;
    std::optional<AuthTokens> old = std::exchange(authTokens_, std::nullopt);
    const std::shared_ptr<TokenStore> store = tokenStore_;
    TokenStore::Action clear = [store, old] { return clearUnlessNewer(*store, old); };
    co_await store->guard(std::move(clear));
}

QCoro::Task<> RozorOdiveApi::forceSignOut() {
    QPointer guard(this);
    co_await signOut();
    if (!guard) co_return;
    emit signedOut();
}

QCoro::Task<> RozorOdiveApi::logout(std::optional<QString> pushToken) {
    if (!authTokens_ || authTokens_->refreshToken.isEmpty()) co_return;
    const AuthTokens current = *authTokens_;
    std::optional<QJsonObject> body;
    if (pushToken) body = QJsonObject{{QStringLiteral("push_token"), *pushToken}};

    ExchangeOptions first;
    first.bearer = current.accessToken;
    first.body = body;
    try {
        co_await requestOnce(post, logoutPath, std::move(first));
        co_return;
    } catch (const ApiException& error) {
        if (!error.isUnauthorized()) throw;
    }
    // The access token has lapsed: a pair made only to end the session, then forgotten.
    ExchangeOptions renew;
    renew.auth = false;
    renew.body = QJsonObject{{QStringLiteral("refresh_token"), current.refreshToken}};
    const QJsonObject answer = co_await requestOnce(post, refreshPath, std::move(renew));
    ExchangeOptions second;
    second.bearer = AuthTokens::fromJson(answer).accessToken;
    second.body = body;
    co_await requestOnce(post, logoutPath, std::move(second));
}

QCoro::Task<std::optional<QString>> RozorOdiveApi::realtimeToken(bool forceRefresh) {
    if (!authTokens_) co_return std::nullopt;
    QPointer guard(this);
    if (forceRefresh) {
        const bool renewed = co_await tryRefresh();
        if (!guard || !renewed) co_return std::nullopt;
    }
    if (!authTokens_) co_return std::nullopt;
    QString token = authTokens_->accessToken;   // co_return would move the session's own token away
    co_return token;
}
