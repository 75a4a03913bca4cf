#include "api/api_transport.h"

#include "api/body_decoder.h"
#include "util/clock.h"

#include <QCoreApplication>
#include <QHash>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace {

constexpr std::chrono::seconds connectTimeout{10};
constexpr int redirectLimit = 20;
constexpr char timedOutProperty[] = "orvaneConnectTimedOut";
constexpr char sentProperty[] = "orvaneRequestSent";
// Why the client ended a reply itself; Qt's own text would only say "Operation canceled".
constexpr char endedProperty[] = "orvaneEndedBecause";

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Resumes the awaiting coroutine after the reply's next event: its head, more bytes, its end
// or its deletion. The resumption goes through the event loop, never from inside the reply's
// own signal, because the resumed code may delete the reply, its manager or the client.
class ReplyEvent {
public:
    explicit ReplyEvent(QNetworkReply* reply) : reply_(reply) {}

    bool await_ready() const noexcept { return reply_.isNull(); }
    void await_suspend(std::coroutine_handle<> waiter) {
        struct Wake {
            bool done = false;
            QList<QMetaObject::Connection> connections;
        };
        auto state = std::make_shared<Wake>();
        auto wake = [state, waiter] {
            if (state->done) return;
            state->done = true;
            for (const auto& connection : std::as_const(state->connections)) QObject::disconnect(connection);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        };
        QNetworkReply* reply = reply_;
        state->connections = {
            QObject::connect(reply, &QNetworkReply::metaDataChanged, wake),
            QObject::connect(reply, &QNetworkReply::readyRead, wake),
            QObject::connect(reply, &QNetworkReply::finished, wake),
            QObject::connect(reply, &QObject::destroyed, wake),
        };
    }
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> reply_;
};

bool hasHead(const QNetworkReply& reply) { return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); }

// An error of the connection itself, as opposed to Qt's reading of an HTTP status.
bool brokeOff(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownProxyError) ||
           error == QNetworkReply::ProtocolFailure;
}

QString origin(const QUrl& url) { return url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment); }

// Qt's texts may quote the address, whose path or query can carry a token.
QString failureText(const QNetworkReply& reply, const QUrl& url) {
    if (const QString ended = reply.property(endedProperty).toString(); !ended.isEmpty()) return ended;
    if (reply.property(timedOutProperty).toBool()) {
        return QStringLiteral("no connection within %1 s").arg(connectTimeout.count());
    }
    QString text = reply.errorString();
    for (const QString& form : {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString()}) {
        text.replace(form, origin(url));
    }
    return text;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto defaultPort = [](const QUrl& url) { return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// Qt sends at most six requests at a time to one host over HTTP/1.1 and keeps the rest unsent
// until one of those ends. A request's connect limit starts once fewer than six requests ahead of
// it to that host are unfinished: waiting its turn behind slow answers (a phone window's first
// load asks for every phone at once) is no failure to connect.
class ConnectLimits {
public:
    static constexpr int channelsPerHost = 6;

    // `timer` bounds the reply's connecting; it starts now, or once the reply's turn comes.
    void add(QNetworkReply* reply, ClockTimer* timer, const QString& host) {
        lines_[host].append({reply, timer});
        const auto released = [alive = std::weak_ptr<bool>(alive_), this, reply, host] {
            if (alive.lock()) release(reply, host);
        };
        QObject::connect(reply, &QNetworkReply::finished, reply, released);
        QObject::connect(reply, &QObject::destroyed, released);
        startDue(host);
    }

private:
    struct Waiting {
        QNetworkReply* reply;
        QPointer<ClockTimer> timer;
    };

    void release(QNetworkReply* reply, const QString& host) {
        const auto line = lines_.find(host);
        if (line == lines_.end()) return;
        line->removeIf([reply](const Waiting& w) { return w.reply == reply; });
        if (line->isEmpty()) {
            lines_.erase(line);
        } else {
            startDue(host);
        }
    }

    void startDue(const QString& host) {
        QList<Waiting>& line = lines_[host];
        for (qsizetype i = 0; i < std::min<qsizetype>(line.size(), channelsPerHost); ++i) {
            // Taken away once it starts, so that it starts once; a sent request has none to start.
            if (ClockTimer* timer = std::exchange(line[i].timer, nullptr)) {
                if (!line[i].reply->property(sentProperty).toBool()) timer->start(connectTimeout);
            }
        }
    }

    QHash<QString, QList<Waiting>> lines_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);   // for replies that outlive the transport
};

// Headers meant for the service alone: its credentials, and the key under which it
// remembers an action, which another host has no business seeing or acting on.
bool staysWithOrigin(const QByteArray& name) {
    return name.compare("authorization", Qt::CaseInsensitive) == 0 ||
           name.compare("x-device-id", Qt::CaseInsensitive) == 0 ||
           name.compare("idempotency-key", Qt::CaseInsensitive) == 0;
}

// Also marks a reply that has already finished, so that bytes still buffered are not read.
void end(QNetworkReply* reply, const char* why) {
    if (!reply) return;
    reply->setProperty(endedProperty, QString::fromLatin1(why));
    if (!reply->isFinished()) reply->abort();
}

constexpr char abortedText[] = "the request was aborted";
constexpr char closedText[] = "the client was closed";

class IoResponse final : public ApiResponse {
public:
    explicit IoResponse(QNetworkReply* reply, QUrl url)
        : reply_(reply),
          url_(std::move(url)),
          status_(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()),
          headers_(reply->rawHeaderPairs()) {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        contentLength_ = length.isValid() ? length.toLongLong() : -1;
        const QByteArray encoding = header("content-encoding").value_or(QByteArray()).trimmed().toLower();
        if (encoding == "gzip" || encoding == "x-gzip") decoder_ = std::make_unique<BodyDecoder>(BodyDecoder::Kind::gzip);
    }
    ~IoResponse() override {
        if (!reply_) return;
        if (!reply_->isFinished()) reply_->abort();
        reply_->deleteLater();
    }

    int statusCode() const override { return status_; }
    qint64 contentLength() const override { return contentLength_; }

    // Qt joins a repeated field into one value (", " between them) before we see the head, so
    // a repeat cannot be told from a list sent once; each name occurs here at most once.
    std::optional<QByteArray> header(const QByteArray& name) const override {
        for (const auto& [key, value] : headers_) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        }
        return std::nullopt;
    }

    QCoro::Task<std::optional<QByteArray>> nextChunk() override {
        for (;;) {
            if (!reply_) throw TransportError(QString::fromLatin1(closedText));
            if (const QString ended = reply_->property(endedProperty).toString(); !ended.isEmpty()) {
                throw TransportError(ended);
            }
            if (reply_->bytesAvailable() > 0) {
                QByteArray bytes = reply_->readAll();
                if (decoder_) bytes = decoder_->feed(bytes);
                if (!bytes.isEmpty()) co_return bytes;
                continue;
            }
            if (reply_->isFinished()) {
                if (brokeOff(reply_->error())) throw TransportError(failureText(*reply_, url_));
                if (decoder_) decoder_->finish();
                co_return std::nullopt;
            }
            co_await ReplyEvent(reply_);
        }
    }

    QCoro::Task<> drain() override {
        while (co_await nextChunk()) {
        }
    }

private:
    QPointer<QNetworkReply> reply_;
    QUrl url_;
    int status_;
    Headers headers_;
    qint64 contentLength_;
    std::unique_ptr<BodyDecoder> decoder_;
};

class IoRequest final : public ApiRequest {
public:
    IoRequest(QNetworkAccessManager* manager, std::shared_ptr<ConnectLimits> limits, std::shared_ptr<const bool> closed,
              QByteArray method, QUrl url, QString userAgent)
        : manager_(manager),
          limits_(std::move(limits)),
          closed_(std::move(closed)),
          method_(std::move(method)),
          url_(std::move(url)),
          userAgent_(std::move(userAgent)) {}
    // The answer already handed out belongs to its response and lives on.
    ~IoRequest() override { stopHop(abortedText); }

    void header(const QByteArray& name, const QByteArray& value) override {
        for (auto& [key, old] : headers_) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                old = value;
                return;
            }
        }
        headers_.append({name, value});
    }
    void add(const QByteArray& bytes) override { body_ += bytes; }
    void stream(std::shared_ptr<QIODevice> body) override { device_ = std::move(body); }
    void abort() override {
        aborted_ = true;
        stopHop(abortedText);
        // Fails a reader waiting on the body; the response still owns and deletes the reply.
        end(answer_, abortedText);
    }

    QCoro::Task<std::unique_ptr<ApiResponse>> close() override {
        QUrl url = url_;
        QByteArray method = method_;
        QByteArray body = body_;
        std::shared_ptr<QIODevice> device = device_;
        Headers headers = headers_;
        for (int redirects = 0;; ++redirects) {
            if (aborted_) throw TransportError(QString::fromLatin1(abortedText));
            if (*closed_ || !manager_) throw TransportError(QString::fromLatin1(closedText));
            reply_ = send(url, method, body, device, headers);
            while (reply_ && !hasHead(*reply_) && !reply_->isFinished()) co_await ReplyEvent(reply_);
            if (!reply_) throw TransportError(QString::fromLatin1(aborted_ ? abortedText : closedText));
            QNetworkReply* reply = reply_;
            if (!hasHead(*reply)) {
                const QString text = failureText(*reply, url);
                reply->deleteLater();
                throw TransportError(text);
            }
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QUrl next = followRedirects ? redirectTarget(*reply, status, url) : QUrl();
            if (next.isEmpty()) {
                reply_ = nullptr;
                answer_ = reply;
                co_return std::make_unique<IoResponse>(reply, url);
            }
            reply->abort();
            reply->deleteLater();
            if (redirects == redirectLimit) throw TransportError(QStringLiteral("too many redirects"));
            if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
                next.scheme().compare(u"http", Qt::CaseInsensitive) == 0) {
                throw TransportError(QStringLiteral("a redirect from https to http was refused"));
            }
            if (status <= 303 && method != "GET" && method != "HEAD") {
                method = "GET";
                body.clear();
                device.reset();
                headers.removeIf([](const auto& h) { return h.first.compare("content-type", Qt::CaseInsensitive) == 0; });
            }
            if (!sameOrigin(next, url_)) {
                // A 307 or 308 would carry the body (a password, say) to the other host.
                if (!body.isEmpty() || device) throw TransportError(QStringLiteral("a redirect to another origin would resend the body"));
                // Once dropped, they stay dropped, even if a later hop comes back to the origin.
                headers.removeIf([](const auto& h) { return staysWithOrigin(h.first); });
            }
            url = next;
        }
    }

private:
    QNetworkReply* send(const QUrl& url, const QByteArray& method, const QByteArray& body,
                        const std::shared_ptr<QIODevice>& device, const Headers& headers) {
        QNetworkRequest request(url);
        // Redirects are followed here, where the credentials can be dropped; Qt would forward
        // them to any host. Nor may Qt keep cookies the service never asked us to keep.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        if (!userAgent_.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
        for (const auto& [name, value] : headers) request.setRawHeader(name, value);
        QNetworkReply* reply = nullptr;
        if (device) {
            // A fixed length with a random-access device: Qt reads it as it sends instead of
            // buffering it whole first.
            device->reset();
            request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
            reply = manager_->sendCustomRequest(request, method, device.get());
            // Qt reads the device until the reply is gone, which may be after this request.
            QObject::connect(reply, &QObject::destroyed, [device] {});
            if (onSent) {
                QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                                 [notify = onSent](qint64 sent, qint64) { notify(sent); });
            }
        } else {
            const bool bodyless = body.isEmpty() && (method == "GET" || method == "HEAD");
            reply = bodyless ? manager_->sendCustomRequest(request, method)
                             : manager_->sendCustomRequest(request, method, body);
        }

        if (readBufferBytes > 0) reply->setReadBufferSize(readBufferBytes);

        // Only reaching the service and handing over the request are bounded: a slow answer,
        // or a long upload once it flows, may take as long as it takes.
        ClockTimer* timer = Clock::current().createTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &ClockTimer::timeout, reply, [reply] {
            reply->setProperty(timedOutProperty, true);
            reply->abort();
        });
        const auto stop = [timer, reply] {
            reply->setProperty(sentProperty, true);
            timer->stop();
        };
        QObject::connect(reply, &QNetworkReply::requestSent, timer, stop);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, stop);
        QObject::connect(reply, &QNetworkReply::finished, timer, stop);
        QObject::connect(reply, &QNetworkReply::uploadProgress, timer, [stop](qint64 sent, qint64) {
            if (sent > 0) stop();
        });
        limits_->add(reply, timer, origin(url));
        return reply;
    }

    void stopHop(const char* why) {
        if (!reply_) return;
        end(reply_, why);
        reply_->deleteLater();
        reply_ = nullptr;
    }

    static QUrl redirectTarget(const QNetworkReply& reply, int status, const QUrl& from) {
        if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return {};
        const QByteArray location = reply.rawHeader("location").trimmed();
        if (location.isEmpty()) return {};
        const QUrl target = from.resolved(QUrl::fromEncoded(location));
        const QString scheme = target.scheme().toLower();
        if (!target.isValid() || (scheme != u"http" && scheme != u"https")) return {};
        return target;
    }

    QPointer<QNetworkAccessManager> manager_;
    std::shared_ptr<ConnectLimits> limits_;
    std::shared_ptr<const bool> closed_;
    QByteArray method_;
    QUrl url_;
    QString userAgent_;
    Headers headers_;
    QByteArray body_;
    std::shared_ptr<QIODevice> device_;
    QPointer<QNetworkReply> reply_;    // the hop in flight
    QPointer<QNetworkReply> answer_;   // the reply handed to the response
    bool aborted_ = false;
};

class IoTransport final : public ApiTransport {
public:
    IoTransport() : manager_(std::make_unique<QNetworkAccessManager>()) {}
    ~IoTransport() override { close(); }

    QCoro::Task<std::unique_ptr<ApiRequest>> open(QByteArray method, QUrl url) override {
        if (*closed_) throw TransportError(QString::fromLatin1(closedText));
        co_return std::make_unique<IoRequest>(manager_.get(), limits_, closed_, std::move(method), std::move(url), userAgent_);
    }

    // Requests opened earlier see the flag before they send anything, and before each redirect hop.
    void close() override {
        *closed_ = true;
        for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) end(reply, closedText);
    }

    void setUserAgent(const QString& userAgent) override { userAgent_ = userAgent; }

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::shared_ptr<ConnectLimits> limits_ = std::make_shared<ConnectLimits>();
    QString userAgent_;
    std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
};

}  // namespace

std::unique_ptr<ApiTransport> createTransport() { return std::make_unique<IoTransport>(); }
