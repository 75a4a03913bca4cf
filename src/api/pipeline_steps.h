#pragma once

#include "api/rozorodive_api.h"
#include "util/cancellation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ApiRequest;
class ApiResponse;

// The steps of one exchange that the JSON calls and the binary transfers share.
namespace pipeline {

// The path as the log may show it: no query or fragment, secret segments as "…".
QString loggedPath(const QString& path);

// Qt resolves "." and ".." segments, escaped ones included, before it sends a request, so an
// id such as ".." would reach another route ("/v1/shares/invites/../accept" arrives as
// "/v1/shares/accept"). Such a path is refused instead.
bool hasDotSegment(const QString& path);

// The path is taken as written, so an escaped "%2F" inside an id stays one segment. Query
// parts are escaped here, "+" included, which the URL's own query encoding would leave as is.
QUrl address(const QString& path, const QueryParams& query = {});

// Sets "X-Device-Id" when the device id is known.
void identify(ApiRequest& request);

// The whole body, brotli undone, checked to be strict UTF-8 (which the JSON parser is not).
QCoro::Task<QByteArray> readText(ApiResponse& response);

// Empty or non-JSON text gives none; an array becomes {"items": …}; other values give none.
std::optional<QJsonObject> decodeLoose(const QByteArray& text);

// Awaits `task` and leaves its result in `out`: a transfer's result travels past the token
// repair, which deals in answer maps.
template <class T>
QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<T> out) {
    *out = co_await std::move(task);
}

// Leaves the way to abort a request on the cancellation, and clears it again before the request
// is destroyed: declared after the request, it goes first. It clears only its own: a later
// request under the same cancellation may have left its abort there meanwhile.
class InFlight {
public:
    explicit InFlight(Cancellation& cancellation) : cancellation_(cancellation) {}
    ~InFlight();
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

    void arm(ApiRequest* request);

private:
    struct Abort {
        ApiRequest* request;
        void operator()() const;
    };

    Cancellation& cancellation_;
    ApiRequest* armed_ = nullptr;
};

// Whether `url` is the service itself: scheme, host and port of the base URL. Credentials
// go nowhere else.
bool isService(const QUrl& url);

// A route of the service; a path with a "." or ".." segment is refused with "unknown".
QUrl route(const QByteArray& method, const QString& path, const QueryParams& query = {});

}  // namespace pipeline
