#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSslCertificate;
class QTcpSocket;

namespace test {

// One scripted answer of the loopback HTTP server.
struct ScriptedResponse {
    enum class Encoding { identity, gzip, brotli };
    enum class Fault {
        none,
        drop,        // close the connection without answering
        shortBody,   // announce the full length, send half the body, then close
    };

    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Encoding encoding = Encoding::identity;
    QByteArray contentEncoding;   // the header text; defaults to the encoding's name
    std::chrono::milliseconds delay{0};
    Fault fault = Fault::none;
    bool chunked = false;         // sent without a length, in chunked transfer encoding

    static ScriptedResponse json(int status, const QByteArray& body);
};

struct RecordedRequest {
    QByteArray method;
    QByteArray target;   // as sent: path and query, still percent-encoded
    QHash<QByteArray, QByteArray> headers;   // names lower-cased
    QByteArray body;

    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// A real HTTP/1.1 server on 127.0.0.1 whose answers a test scripts, for exercising the
// client's pipeline over real sockets. Unscripted requests get 404 with an empty body.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    // tls: https on "localhost" with a self-signed certificate that clients of this process
    // accept once trustTls() was called.
    enum class Transport { http, tls };

    explicit ScriptedServer(QObject* parent = nullptr) : ScriptedServer(Transport::http, parent) {}
    explicit ScriptedServer(Transport transport, QObject* parent = nullptr);
    ~ScriptedServer() override;

    QUrl url() const;   // http://127.0.0.1:<port>, or https://localhost:<port>
    quint16 port() const { return server_->serverPort(); }

    // The certificate tls servers present: made once per process with openssl, for "localhost".
    static const QSslCertificate& tlsCertificate();
    // Adds it to the process's default TLS configuration, so every client trusts it.
    static void trustTls();

    // Answers, in order, the next requests to `path` (the target without its query).
    void enqueue(const QByteArray& path, ScriptedResponse response);
    // Answers every request to `path` that has nothing enqueued.
    void setDefault(const QByteArray& path, ScriptedResponse response);
    // Computes the answer from the request.
    void setHandler(const QByteArray& path, std::function<ScriptedResponse(const RecordedRequest&)> handler);

    // Keeps requests to `path` (only those of `method` when given) unanswered until release()
    // with the same arguments, which answers them as scripted.
    void hold(const QByteArray& path, const QByteArray& method = {});
    void release(const QByteArray& path, const QByteArray& method = {});

    const QList<RecordedRequest>& requests() const { return requests_; }
    // How many requests the client gave up on: it closed their connection before the answer.
    int abandoned() const { return abandoned_; }
    void clear();

    static QByteArray gzip(const QByteArray& data);
    static QByteArray brotli(const QByteArray& data);

private:
    struct Pending {
        RecordedRequest request;
        std::optional<ScriptedResponse> response;   // none while its path is held
    };
    struct Connection {
        QByteArray buffer;
        QList<Pending> pending;   // answered strictly in order
        bool waiting = false;              // the head of `pending` is being delayed
    };

    void onConnection();
    void onReadable(QTcpSocket* socket);
    void pump(QTcpSocket* socket);
    static void send(QTcpSocket* socket, const ScriptedResponse& response);
    ScriptedResponse responseFor(const RecordedRequest& request);

    Transport transport_;
    std::unique_ptr<QTcpServer> server_;
    QHash<QTcpSocket*, Connection> connections_;
    QHash<QByteArray, QList<ScriptedResponse>> queued_;
    QHash<QByteArray, ScriptedResponse> defaults_;
    QHash<QByteArray, std::function<ScriptedResponse(const RecordedRequest&)>> handlers_;
    QList<RecordedRequest> requests_;
    QSet<QByteArray> held_;   // paths, or "METHOD path"
    int abandoned_ = 0;
    bool isHeld(const RecordedRequest& request) const;
};

}  // namespace test
