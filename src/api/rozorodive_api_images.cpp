// Images through the entity-tag cache: phone thumbnails, the account photo and support
// attachments; and the image type of a picked file.

#include "api/rozorodive_api.h"

#include "api/api_config.h"
#include "api/api_exception.h"
#include "api/api_transport.h"
#include "api/body_decoder.h"
#include "api/pipeline_steps.h"
#include "api/rest_shape.h"
#include "util/detach.h"

#include <QDebug>
#include <QPointer>

using namespace pipeline;

namespace {

using rest::get;

// Counts the requests made after the first, so a picture costs at most four. A redirect still
// standing after the third follow is kept as the final answer and is reported as a failure by its
// status.
constexpr int redirectFollows = 3;
const QByteArray anyImage = QByteArrayLiteral("image/png, image/jpeg, image/webp, image/*");

// 304 is left out deliberately: it answers the entity tag and leads nowhere, and fetchImageOnce
// handles it separately.
bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Where a redirect leads, resolved against the first address; empty when it is not followed:
// no location, not http(s), or from https down to http.
QUrl hopTarget(const ApiResponse& response, const QUrl& first, const QUrl& current) {
    const QByteArray location = response.header("location").value_or(QByteArray()).trimmed();
    if (location.isEmpty()) return {};
    const QUrl target = first.resolved(QUrl::fromEncoded(location));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != u"http" && scheme != u"https")) return {};
    // The comparison is with the address that sent the redirect, not the first one. A chain from
    // http to https and back to http is therefore stopped at its last step.
    if (current.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme == u"http") return {};
    return target;
}

}  // namespace

// Fetches through the cache, with the session's credentials for addresses of the service and
// without them elsewhere. On the service's side the fetch is wrapped in repaired(), which may run
// it again after the token is renewed.
QCoro::Task<std::optional<QByteArray>> RozorOdiveApi::fetchImage(QString key, QUrl url, QByteArray accept) {
    // Elsewhere nothing of the session is sent, so a refusal there is not the token's fault.
    if (!isService(url)) co_return co_await fetchImageOnce(key, url, accept, false);
    auto image = std::make_shared<std::optional<QByteArray>>();
    // The attempt yields no value of its own, so keep() puts the picture in the shared holder. The
    // inputs are captured by copy because the attempt can run more than once, and none of them may
    // be moved away by the first run.
    std::function<QCoro::Task<>()> attempt = [this, key, url, accept, image] {
        return keep(fetchImageOnce(key, url, accept, true), image);
    };
    co_await repaired(std::move(attempt));
    co_return std::move(*image);
}

QCoro::Task<std::optional<QByteArray>> RozorOdiveApi::fetchImageOnce(QString key, QUrl url, QByteArray accept,
                                                                     bool credentials) {
    // The client can be destroyed during a co_await. The guard tells, after such a wait, whether
    // its members may still be used.
    QPointer guard(this);
    // A local copy, so a 304 can be answered with the bytes whose tag was sent even if the cache
    // has changed in the meantime.
    const std::optional<ImageCache::Entry> cached = imageCache_.find(key);
    const QString token = credentials && authTokens_ ? authTokens_->accessToken : QString();

    std::unique_ptr<ApiRequest> request;
    std::unique_ptr<ApiResponse> response;
    QByteArray bytes;
    // Anything thrown in this block becomes a plain network failure. The status is therefore
    // judged after it; an ApiException thrown in here would lose its status.
    try {
        request = co_await transport_->open(get, url);
        // Redirects are followed by hand below, so that hopTarget can check where they lead and
        // the session's headers stay with the first request.
        request->followRedirects = false;
        if (credentials) identify(*request);
        request->header("accept", accept);
        request->header("accept-encoding", "gzip");
        if (!token.isEmpty()) request->header("authorization", "Bearer " + token.toUtf8());
        if (cached) request->header("if-none-match", cached->etag);
        response = co_await request->close();
        QUrl at = url;
        for (int follows = 0; follows < redirectFollows && isRedirect(response->statusCode()); ++follows) {
            const QUrl next = hopTarget(*response, url, at);
            // The refused redirect stays as the response, and its 3xx status ends in the error
            // branch like any other failure.
            if (next.isEmpty()) break;
            response.reset();
            if (!guard) throw TransportError(QStringLiteral("the client was closed"));
            // Later hops may lead anywhere: they carry nothing but what is wanted.
            request = co_await transport_->open(get, next);
            request->followRedirects = false;
            request->header("accept", accept);
            request->header("accept-encoding", "gzip");
            response = co_await request->close();
            at = next;
        }
        const int status = response->statusCode();
        if (status == 304 || status == 204) {
            // Nothing to read.
        } else if (status < 200 || status > 299) {
            bytes = co_await readText(*response);
        } else {
            while (auto chunk = co_await response->nextChunk()) {
                bytes += *chunk;
                // Checked after each chunk, so an oversized picture is abandoned along the way
                // instead of being read to its end.
                if (bytes.size() > BodyDecoder::maxDecodedBytes) throw TransportError(QStringLiteral("the image is larger than 64 MiB"));
            }
        }
    } catch (...) {
        qWarning().noquote() << QStringLiteral("api: GET %1 could not be sent: %2")
                                    .arg(loggedPath(url.path()), describeException(std::current_exception()));
        throw ApiException::network();
    }
    const int status = response->statusCode();
    // With the client gone, the cache is out of reach: an error is still reported from its body,
    // but a picture that arrived is dropped.
    if (!guard) {
        if (status < 200 || status > 299) throw ApiException::fromBody(status, decodeLoose(bytes));
        co_return std::nullopt;
    }
    if (status == 304) {
        if (cached) co_return cached->bytes;
        co_return std::nullopt;
    }
    // 204 means there is no picture, so the old copy goes too and the next request is sent without
    // a tag.
    if (status == 204) {
        imageCache_.remove(key);
        co_return std::nullopt;
    }
    if (status < 200 || status > 299) throw typed(status, decodeLoose(bytes));
    // Without an entity tag there would be nothing to send as if-none-match later, so such a
    // picture is returned but not stored.
    if (const auto etag = response->header("etag")) imageCache_.store(key, *etag, bytes);
    co_return bytes;
}

// Three cases: a full address is used as it is, a path such as "/v1/x" is resolved through
// route(), and an empty url is replaced by the path built from the two ids.
QUrl RozorOdiveApi::attachmentAddress(const QString& ticketId, const QString& attachmentId, const QString& url) const {
    if (url.startsWith(QLatin1String("http"))) return QUrl(url);
    if (!url.isEmpty()) return route(get, url);
    return route(get, QStringLiteral("/v1/support/tickets/%1/attachments/%2").arg(rest::part(ticketId), rest::part(attachmentId)));
}

QCoro::Task<std::optional<QByteArray>> RozorOdiveApi::avatar() {
    co_return co_await fetchImage(QStringLiteral("avatar"), route(get, QStringLiteral("/v1/account/avatar")), "image/jpeg");
}

QCoro::Task<std::optional<QByteArray>> RozorOdiveApi::deviceThumbnail(QString deviceId) {
    const QUrl url = route(get, QStringLiteral("/v1/devices/%1/thumbnail").arg(rest::part(deviceId)));
    co_return co_await fetchImage(QStringLiteral("device:") + deviceId, url, "image/jpeg");
}

QCoro::Task<std::optional<QByteArray>> RozorOdiveApi::supportAttachment(QString ticketId, QString attachmentId,
                                                                        QString url) {
    // Attachments without an id are told apart by their url; otherwise all of them in ticket 7
    // would share the key "ticket:7:".
    const QString key = QStringLiteral("ticket:%1:%2").arg(ticketId, attachmentId.isEmpty() ? url : attachmentId);
    co_return co_await fetchImage(key, attachmentAddress(ticketId, attachmentId, url), anyImage);
}

// Uses the same fetch as pictures but keeps nothing: the entry is removed on success and on
// failure alike. The separate "ticket-doc" prefix keeps that removal from touching a picture
// cached for the same attachment.
QCoro::Task<std::optional<QByteArray>> RozorOdiveApi::supportDocument(QString ticketId, QString attachmentId,
                                                                      QString url) {
    const QString key = QStringLiteral("ticket-doc:%1:%2").arg(ticketId, attachmentId);
    QPointer guard(this);
    std::optional<QByteArray> document;
    try {
        document = co_await fetchImage(key, attachmentAddress(ticketId, attachmentId, url), "*/*");
    } catch (...) {
        if (guard) imageCache_.remove(key);
        throw;
    }
    if (guard) imageCache_.remove(key);
    co_return document;
}
