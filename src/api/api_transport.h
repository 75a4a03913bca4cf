#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QIODevice;

// The HTTP transport of a service client, reached only through these three interfaces so
// that it can be replaced.

// Nothing could be sent, or the answer broke off. The text names no URL.
class TransportError : public std::runtime_error {
public:
    explicit TransportError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

class ApiResponse {
public:
    virtual ~ApiResponse() = default;

    virtual int statusCode() const = 0;
    // The value of a header, none when absent. The platform's HTTP client joins a repeated
    // field into one value, so a repeat reads as that joined list and cannot be refused.
    virtual std::optional<QByteArray> header(const QByteArray& name) const = 0;
    // The next piece of the body, a gzip encoding already undone; none at its end. Throws
    // TransportError when the answer breaks off or does not decode.
    virtual QCoro::Task<std::optional<QByteArray>> nextChunk() = 0;
    // Reads and discards the rest of the body.
    virtual QCoro::Task<> drain() = 0;
    virtual qint64 contentLength() const = 0;   // -1 when the answer does not announce it
};

class ApiRequest {
public:
    virtual ~ApiRequest() = default;

    // Sets a header, replacing an earlier value of that name.
    virtual void header(const QByteArray& name, const QByteArray& value) = 0;
    virtual void add(const QByteArray& bytes) = 0;
    // Sends `body` instead of add()'s bytes, read as the connection takes it and never held
    // whole. It must be random-access; its size() is the content length.
    virtual void stream(std::shared_ptr<QIODevice> body) = 0;
    // Sends the request and gives the answer once its head has arrived. Throws TransportError.
    virtual QCoro::Task<std::unique_ptr<ApiResponse>> close() = 0;
    // Ends the request at once, failing whatever waits on it: the sending, and a read of the
    // answer's body after close() gave the response.
    virtual void abort() = 0;

    bool followRedirects = true;
    // Bytes of the answer held unread at most (0: no bound). A reader slower than the network
    // then slows the connection down instead of letting the answer pile up in memory.
    qint64 readBufferBytes = 0;
    // Called as the body goes out, with the bytes handed to the connection so far.
    std::function<void(qint64 sent)> onSent;
};

class ApiTransport {
public:
    virtual ~ApiTransport() = default;

    virtual QCoro::Task<std::unique_ptr<ApiRequest>> open(QByteArray method, QUrl url) = 0;
    // Ends every request in flight at once; later requests, and redirect hops and sends of
    // requests opened before, fail.
    virtual void close() = 0;
    virtual void setUserAgent(const QString& userAgent) = 0;
};

// The transport over QNetworkAccessManager: 10 s to connect and send the request once its turn
// among the host's requests comes, then no limit; gzip bodies decoded here (at most BodyDecoder::maxDecodedBytes). Redirects: never
// from https to http; to another origin without credentials or Idempotency-Key, and never
// with a body.
std::unique_ptr<ApiTransport> createTransport();
