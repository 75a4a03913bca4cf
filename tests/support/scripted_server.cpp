#include "support/scripted_server.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

#include <brotli/encode.h>
#include <zlib.h>

namespace test {

namespace {

struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// Made once per process: a key and a self-signed certificate for "localhost", valid two days.
const TlsIdentity& tlsIdentity() {
    static const TlsIdentity identity = [] {
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
                       "subjectAltName=DNS:localhost"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            throw std::runtime_error("openssl could not make the test certificate");
        QFile keyFile(key);
        QFile certFile(cert);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            throw std::runtime_error("the test certificate cannot be read");
        TlsIdentity made{QSslCertificate(certFile.readAll(), QSsl::Pem), QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
        if (made.certificate.isNull() || made.key.isNull()) throw std::runtime_error("the test certificate is not valid");
        return made;
    }();
    return identity;
}

// Hands out sockets that speak TLS; their readyRead carries the decrypted request.
class TlsServer final : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(tlsIdentity().certificate);
        socket->setPrivateKey(tlsIdentity().key);
        addPendingConnection(socket);
        socket->startServerEncryption();
    }
};

// Parses one complete request off the front of `buffer`; false while it is incomplete.
bool takeRequest(QByteArray& buffer, RecordedRequest& out) {
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    RecordedRequest request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    qsizetype consumed = headerEnd + 4;
    if (request.header("transfer-encoding").toLower() == "chunked") {
        QByteArray body;
        qsizetype at = consumed;
        for (;;) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", at);
            if (lineEnd < 0) return false;
            bool ok = false;
            const qsizetype size = buffer.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok) return false;
            const qsizetype dataStart = lineEnd + 2;
            if (buffer.size() < dataStart + size + 2) return false;
            if (size == 0) {
                at = dataStart + 2;
                break;
            }
            body += buffer.mid(dataStart, size);
            at = dataStart + size + 2;
        }
        request.body = body;
        consumed = at;
    } else {
        const qsizetype length = request.header("content-length").toLongLong();
        if (buffer.size() < consumed + length) return false;
        request.body = buffer.mid(consumed, length);
        consumed += length;
    }
    buffer.remove(0, consumed);
    out = request;
    return true;
}

QByteArray reasonFor(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

ScriptedResponse ScriptedResponse::json(int status, const QByteArray& body) {
    ScriptedResponse response;
    response.status = status;
    response.headers.append(std::pair<QByteArray, QByteArray>("content-type", "application/json"));
    response.body = body;
    return response;
}

ScriptedServer::ScriptedServer(Transport transport, QObject* parent)
    : QObject(parent),
      transport_(transport),
      server_(transport == Transport::tls ? std::unique_ptr<QTcpServer>(new TlsServer) : std::make_unique<QTcpServer>()) {
    connect(server_.get(), &QTcpServer::newConnection, this, &ScriptedServer::onConnection);
    server_->listen(QHostAddress::LocalHost, 0);
}

const QSslCertificate& ScriptedServer::tlsCertificate() { return tlsIdentity().certificate; }

void ScriptedServer::trustTls() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (config.caCertificates().contains(tlsCertificate())) return;
    config.addCaCertificate(tlsCertificate());
    QSslConfiguration::setDefaultConfiguration(config);
}

ScriptedServer::~ScriptedServer() {
    for (auto* socket : connections_.keys()) socket->disconnect(this);
}

QUrl ScriptedServer::url() const {
    return QUrl((transport_ == Transport::tls ? QStringLiteral("https://localhost:%1") : QStringLiteral("http://127.0.0.1:%1"))
                    .arg(server_->serverPort()));
}

void ScriptedServer::enqueue(const QByteArray& path, ScriptedResponse response) { queued_[path].append(std::move(response)); }

void ScriptedServer::setDefault(const QByteArray& path, ScriptedResponse response) {
    defaults_.insert(path, std::move(response));
}

void ScriptedServer::setHandler(const QByteArray& path, std::function<ScriptedResponse(const RecordedRequest&)> handler) {
    handlers_.insert(path, std::move(handler));
}

namespace {

QByteArray heldKey(const QByteArray& path, const QByteArray& method) { return method.isEmpty() ? path : method + ' ' + path; }

}  // namespace

void ScriptedServer::hold(const QByteArray& path, const QByteArray& method) { held_.insert(heldKey(path, method)); }

bool ScriptedServer::isHeld(const RecordedRequest& request) const {
    return held_.contains(request.path()) || held_.contains(heldKey(request.path(), request.method));
}

void ScriptedServer::release(const QByteArray& path, const QByteArray& method) {
    held_.remove(heldKey(path, method));
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        for (auto& entry : it->pending) {
            if (!entry.response && entry.request.path() == path && !isHeld(entry.request) &&
                (method.isEmpty() || entry.request.method == method))
                entry.response = responseFor(entry.request);
        }
    }
    for (auto* socket : connections_.keys()) pump(socket);
}

void ScriptedServer::clear() {
    held_.clear();
    queued_.clear();
    defaults_.clear();
    handlers_.clear();
    requests_.clear();
    abandoned_ = 0;
}

QByteArray ScriptedServer::gzip(const QByteArray& data) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray ScriptedServer::brotli(const QByteArray& data) {
    size_t size = BrotliEncoderMaxCompressedSize(static_cast<size_t>(data.size())) + 16;
    QByteArray out(static_cast<qsizetype>(size), '\0');
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                          static_cast<size_t>(data.size()), reinterpret_cast<const uint8_t*>(data.constData()), &size,
                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(static_cast<qsizetype>(size));
    return out;
}

void ScriptedServer::onConnection() {
    while (auto* socket = server_->nextPendingConnection()) {
        connections_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            abandoned_ += int(connections_.value(socket).pending.size());
            connections_.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedServer::onReadable(QTcpSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    it->buffer += socket->readAll();
    RecordedRequest request;
    while (takeRequest(it->buffer, request)) {
        requests_.append(request);
        Pending entry{request, std::nullopt};
        if (!isHeld(request)) entry.response = responseFor(request);
        it->pending.append(std::move(entry));
    }
    pump(socket);
}

ScriptedResponse ScriptedServer::responseFor(const RecordedRequest& request) {
    const QByteArray path = request.path();
    if (auto it = queued_.find(path); it != queued_.end() && !it->isEmpty()) return it->takeFirst();
    if (auto it = handlers_.find(path); it != handlers_.end()) return (*it)(request);
    if (auto it = defaults_.find(path); it != defaults_.end()) return *it;
    ScriptedResponse missing;
    missing.status = 404;
    return missing;
}

// Sends the pending answers in order; a delayed one holds back those behind it.
void ScriptedServer::pump(QTcpSocket* socket) {
    for (;;) {
        auto it = connections_.find(socket);
        if (it == connections_.end() || it->waiting || it->pending.isEmpty()) return;
        if (!it->pending.first().response) return;   // held until release()
        auto& head = *it->pending.first().response;
        if (head.delay.count() > 0) {
            it->waiting = true;
            QPointer<QTcpSocket> target(socket);
            QTimer::singleShot(head.delay, this, [this, target] {
                if (!target) return;
                auto again = connections_.find(target.data());
                if (again == connections_.end()) return;
                again->waiting = false;
                again->pending.first().response->delay = std::chrono::milliseconds(0);
                pump(target.data());
            });
            return;
        }
        const ScriptedResponse response = *it->pending.takeFirst().response;
        // May close the socket, which removes the connection synchronously.
        send(socket, response);
    }
}

void ScriptedServer::send(QTcpSocket* target, const ScriptedResponse& response) {
    if (response.fault == ScriptedResponse::Fault::drop) {
        target->abort();
        return;
    }
    QByteArray body = response.body;
    QByteArray encoding = response.contentEncoding;
    if (response.encoding == ScriptedResponse::Encoding::gzip) {
        body = gzip(body);
        if (encoding.isEmpty()) encoding = "gzip";
    } else if (response.encoding == ScriptedResponse::Encoding::brotli) {
        body = brotli(body);
        if (encoding.isEmpty()) encoding = "br";
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonFor(response.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
        hasLength = hasLength || name.toLower() == "content-length";
    }
    if (!encoding.isEmpty()) head += "content-encoding: " + encoding + "\r\n";
    const bool bodyless = response.status == 204 || response.status == 304;
    if (response.chunked) {
        head += "transfer-encoding: chunked\r\n";
        body = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
    } else if (!hasLength && !bodyless) {
        head += "content-length: " + QByteArray::number(body.size()) + "\r\n";
    }
    head += "\r\n";
    target->write(head);
    if (response.fault == ScriptedResponse::Fault::shortBody) {
        target->write(body.left(body.size() / 2));
        target->flush();
        target->disconnectFromHost();
        return;
    }
    if (!bodyless) target->write(body);
    target->flush();
}

}  // namespace test
