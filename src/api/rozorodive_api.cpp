/*
 * Sends JSON calls over HTTP and turns each outcome into a JSON object or an ApiException.
 * request() chooses between a single exchange and one run under withAuthRepair(); requestOnce()
 * then checks the path, builds the address, opens the transport request, sends headers and body,
 * reads the whole answer and judges its status. The pipeline functions are the steps of that
 * exchange. The session's token is read from authTokens_ at the start of an exchange, so a repeat
 * picks up a renewed one. A Cancellation links the caller to the request in flight through
 * InFlight.
 */
#include "api/rozorodive_api.h"

#include "api/api_config.h"
#include "api/api_exception.h"
#include "api/api_transport.h"
#include "api/body_decoder.h"
#include "api/client_identity.h"
#include "api/pipeline_steps.h"
#include "auth/in_memory_token_store.h"
#include "util/cancellation.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>

#include <stdexcept>

namespace {

// Routes whose next path segment is a secret: it never reaches the log.
const QStringList secretSegmentAfter{QStringLiteral("/v1/shares/invites/")};

}  // namespace

namespace pipeline {

// Drops the query and fragment, then masks the segment after a listed prefix and keeps what
// follows: "/v1/shares/invites/abc/accept?x=1" is logged as "/v1/shares/invites/…/accept".
QString loggedPath(const QString& path) {
    QString plain = path.section(u'?', 0, 0).section(u'#', 0, 0);
    for (const QString& prefix : secretSegmentAfter) {
        if (!plain.startsWith(prefix) || plain.size() == prefix.size()) continue;
        const qsizetype end = plain.indexOf(u'/', prefix.size());
        plain = prefix + u'…' + (end < 0 ? QString() : plain.mid(end));
    }
    return plain;
}

// Percent-encoding leaves dots alone, so an id of ".." passes rest::part unchanged and could make
// the path resolve to another route. "%2e" counts as a dot in either case, so ".%2E" is caught
// too, while "a..b" passes. Dots in the query do not matter.
bool hasDotSegment(const QString& path) {
    const QString plain = path.section(u'?', 0, 0).section(u'#', 0, 0);
    for (QString segment : plain.split(u'/')) {
        segment.replace(QLatin1String("%2e"), QLatin1String("."), Qt::CaseInsensitive);
        if (segment == u"." || segment == u"..") return true;
    }
    return false;
}

// Keys and values are encoded before joining, so a value "a&b" under "q" becomes "q=a%26b" and
// cannot start another parameter. A non-empty list replaces a query already in `path`; an empty
// one leaves it.
QUrl address(const QString& path, const QueryParams& query) {
    QUrl url(ApiConfig::baseUrl() + path);
    if (!query.isEmpty()) {
        QByteArray encoded;
        for (const auto& [key, value] : query) {
            if (!encoded.isEmpty()) encoded += '&';
            encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return url;
}

void identify(ApiRequest& request) {
    const QString deviceId = ClientIdentity::deviceId();
    if (!deviceId.isEmpty()) request.header("X-Device-Id", deviceId.toUtf8());
}

QCoro::Task<QByteArray> readText(ApiResponse& response) {
    const QByteArray encoding = response.header("content-encoding").value_or(QByteArray()).trimmed().toLower();
    std::unique_ptr<BodyDecoder> brotli;
    if (encoding == "br") brotli = std::make_unique<BodyDecoder>(BodyDecoder::Kind::brotli);
    QByteArray bytes;
    while (auto chunk = co_await response.nextChunk()) {
        bytes += brotli ? brotli->feed(*chunk) : *chunk;
        // Checked on the decoded size after each chunk, so a small compressed body that expands
        // hugely is stopped on the way, not after it has all been collected.
        if (bytes.size() > BodyDecoder::maxDecodedBytes) throw std::runtime_error("the answer is larger than 64 MiB");
    }
    if (brotli) brotli->finish();
    // Stateless makes a character cut off at the very end count as an error instead of being held
    // for a next call. The decoder works lazily: only the conversion to QString runs it, so `text`
    // has to stay although nothing reads it.
    QStringDecoder strict(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    [[maybe_unused]] const QString text = strict(bytes);
    if (strict.hasError()) throw std::runtime_error("the answer is not UTF-8");
    co_return bytes;
}

// An array `[1,2]` becomes {"items":[1,2]}. Empty text, broken JSON and bare values give none,
// which requestOnce turns into {} on success and passes to ApiException::fromBody on failure.
std::optional<QJsonObject> decodeLoose(const QByteArray& text) {
    if (text.isEmpty()) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    if (document.isObject()) return document.object();
    if (document.isArray()) return QJsonObject{{QStringLiteral("items"), document.array()}};
    return std::nullopt;
}

// Removes the hook only if it still aborts this request: another call on the same Cancellation may
// have put its own there since, and that one must stay.
InFlight::~InFlight() {
    const Abort* held = cancellation_.abortInFlight.target<Abort>();
    if (armed_ && held && held->request == armed_) cancellation_.abortInFlight = nullptr;
}

void InFlight::arm(ApiRequest* request) {
    armed_ = request;
    cancellation_.abortInFlight = Abort{request};
}

void InFlight::Abort::operator()() const { request->abort(); }

}  // namespace pipeline

using namespace pipeline;

RozorOdiveApi::RozorOdiveApi(std::unique_ptr<TokenStore> tokens, QObject* parent)
    : QObject(parent),
      tokenStore_(tokens ? std::move(tokens) : std::make_unique<InMemoryTokenStore>()),
      transport_(createTransport()) {
    transport_->setUserAgent(ClientIdentity::userAgent());
}

// Defined here because the header only forward-declares ApiTransport, and destroying the
// unique_ptr needs the full type.
RozorOdiveApi::~RozorOdiveApi() = default;

void RozorOdiveApi::closeRequests() { transport_->close(); }

namespace {
// Never destroyed: its network objects must not outlive the application object at exit.
RozorOdiveApi* processClient = nullptr;
}  // namespace

RozorOdiveApi& RozorOdiveApi::instance() {
    if (!processClient) processClient = new RozorOdiveApi;
    return *processClient;
}

void RozorOdiveApi::setInstance(std::unique_ptr<RozorOdiveApi> api) {
    if (!api || api.get() == processClient) return;
    if (processClient) processClient->deleteLater();
    processClient = api.release();
}

void RozorOdiveApi::refreshUserAgent() { transport_->setUserAgent(ClientIdentity::userAgent()); }

QString RozorOdiveApi::newIdempotencyKey() {
    QString key = QStringLiteral("idem_") + QString::number(Clock::current().nowMs() * 1000, 36);
    // Each number is 32 bits wide and unpadded, at most 7 characters ("1z141z3"), so the key's
    // length varies. Together they keep keys made in the same millisecond apart.
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 4; ++i) key += QString::number(random->generate(), 36);
    return key;
}

QCoro::Task<QJsonObject> RozorOdiveApi::request(QByteArray method, QString path, RequestOptions options) {
    // The bearer stays empty on purpose: requestOnce then looks up the session's token on each
    // run. A token fixed here would be sent again after the repair.
    ExchangeOptions exchange{options.auth, {}, std::move(options.body), std::move(options.idempotencyKey),
                             std::move(options.query), std::move(options.cancel)};
    // Without a session's token there is nothing to repair, and a refresh that repaired itself
    // would loop.
    if (!options.auth || !options.retryOnUnauthorized) co_return co_await requestOnce(method, path, exchange);
    // Made before the co_await: GCC 12 destroys a closure built inside one twice.
    Exchange once = [this, method, path, exchange] { return requestOnce(method, path, exchange); };
    co_return co_await withAuthRepair(std::move(once));
}

QCoro::Task<QJsonObject> RozorOdiveApi::requestOnce(QByteArray method, QString path, ExchangeOptions options) {
    if (hasDotSegment(path)) {
        qWarning().noquote() << QStringLiteral("api: %1 %2 not sent: the path has a \".\" or \"..\" segment")
                                    .arg(QString::fromLatin1(method), loggedPath(path));
        throw ApiException(QStringLiteral("unknown"), plainFailureText(), false, 0);
    }
    // A caller's cancellation, or one that nothing cancels.
    const std::shared_ptr<Cancellation> cancel = options.cancel ? options.cancel : std::make_shared<Cancellation>();
    if (cancel->isCancelled()) throw ApiException::cancelled();
    // The client may be deleted while the exchange waits; the guard tells this before `this` is
    // used again below.
    QPointer guard(this);
    const QUrl url = address(path, options.query);
    QString token = options.bearer;
    // An explicit bearer wins, and goes out even when `auth` is false.
    if (token.isEmpty() && options.auth && authTokens_) token = authTokens_->accessToken;

    std::unique_ptr<ApiRequest> request;
    // Declared after `request` so that it is destroyed first: the abort hook is gone before the
    // request it points to.
    InFlight inFlight(*cancel);
    std::unique_ptr<ApiResponse> response;
    try {
        request = co_await transport_->open(method, url);
        // A cancellation during the opening found no hook to call, so the flag is checked before
        // arming.
        if (cancel->isCancelled()) throw ApiException::cancelled();
        inFlight.arm(request.get());
        identify(*request);
        request->header("accept", "application/json");
        // Asked for by hand, so the transport, not Qt, undoes the encoding.
        request->header("accept-encoding", "gzip");
        if (!token.isEmpty()) request->header("authorization", "Bearer " + token.toUtf8());
        if (!options.idempotencyKey.isEmpty()) request->header("Idempotency-Key", options.idempotencyKey.toUtf8());
        if (options.body) {
            request->header("content-type", "application/json; charset=utf-8");
            request->add(QJsonDocument(*options.body).toJson(QJsonDocument::Compact));
        }
        response = co_await request->close();
    } catch (const ApiException&) {
        // Already in its final form, such as the cancellation above; it must not be logged and
        // turned into a network failure below.
        throw;
    } catch (...) {
        // Aborting the request makes the wait fail with a transport error, so the flag decides
        // whether the caller sees a cancellation or a network failure.
        if (cancel->isCancelled()) throw ApiException::cancelled();
        qWarning().noquote() << QStringLiteral("api: %1 %2 could not be sent: %3")
                                    .arg(QString::fromLatin1(method), loggedPath(path),
                                         describeException(std::current_exception()));
        throw ApiException::network();
    }

    QByteArray text;
    try {
        text = co_await readText(*response);
    } catch (...) {
        if (cancel->isCancelled()) throw ApiException::cancelled();
        // Covers a broken connection as well as a body that is too large or not UTF-8. The status
        // has not been looked at yet, so even a 500 with such a body is reported as a network
        // failure.
        throw ApiException::network();
    }
    const std::optional<QJsonObject> answer = decodeLoose(text);
    const int status = response->statusCode();
    if (status < 200 || status > 299) {
        // typed() emits signals through this object, so with the client gone the error is built
        // without it.
        if (!guard) throw ApiException::fromBody(status, answer);   // nobody is left to tell
        throw typed(status, answer);
    }
    co_return answer.value_or(QJsonObject());
}

// Returns the error instead of throwing it, so the signals go out before the caller's throw. The
// two checks are independent of each other.
ApiException RozorOdiveApi::typed(int status, const std::optional<QJsonObject>& body) {
    ApiException error = ApiException::fromBody(status, body);
    if (error.isEmailNotVerified()) emit emailNotVerified();
    if (error.isUpdateRequired()) emit updateRequired(error);
    return error;
}
