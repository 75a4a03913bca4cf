#include "stream/socket_warmer.h"

#include "util/clock.h"
#include "util/detach.h"
#include "util/shared_completion.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

struct SocketWarmer::Warm {
    qint64 atMs = 0;
    SharedCompletion<bool> done;
    QByteArray session;   // set before `done` completes with true
};

namespace {

// Whether a finished GET reached the host and read its answer to the end. Any status counts:
// a 404, or the 400 a websocket-only path gives a plain GET, still did the handshakes. Qt maps
// some statuses (400, 407, 418) to protocol or proxy error codes, so the status decides, and
// only failures that carry no status (connection, TLS, a cut-off body) count against it.
bool answered(const QNetworkReply& reply) {
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return false;
    const int error = reply.error();
    const bool lostConnection = error >= QNetworkReply::ConnectionRefusedError && error < QNetworkReply::ProxyConnectionRefusedError;
    return !lostConnection;
}

// Completes when `future` finishes or `limit` passes, whichever comes first.
QCoro::Task<> waitAtMost(QFuture<bool> future, std::chrono::milliseconds limit) {
    std::unique_ptr<ClockTimer> timer(Clock::current().createTimer());
    timer->setSingleShot(true);
    QFutureWatcher<bool> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, timer.get(), &ClockTimer::timeout);
    watcher.setFuture(future);
    timer->start(limit);
    co_await qCoro(timer.get(), &ClockTimer::timeout);
}

}  // namespace

SocketWarmer& SocketWarmer::shared() {
    static SocketWarmer warmer;
    return warmer;
}

QString SocketWarmer::key(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int fallback = scheme == "wss"_L1 || scheme == "https"_L1 ? 443 : 80;
    return url.host() + u':' + QString::number(url.port(fallback));
}

QNetworkAccessManager& SocketWarmer::client() {
    if (!client_) client_ = new QNetworkAccessManager;
    return *client_;
}

void SocketWarmer::prewarm(const QString& url) {
    if (!enabled_) return;
    const QUrl given = QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode);
    if (!given.isValid() || given.host().isEmpty()) return;
    QUrl target = given;
    const QString scheme = given.scheme().toLower();
    if (scheme == "wss"_L1) target.setScheme(u"https"_s);
    if (scheme == "ws"_L1) target.setScheme(u"http"_s);

    auto warm = std::make_shared<Warm>();
    warm->atMs = Clock::current().nowMs();
    warmed_.insert(key(given), warm);
    detach(run(client(), target, warm), u"socket"_s);
}

QCoro::Task<> SocketWarmer::run(QNetworkAccessManager& client, QUrl target, std::shared_ptr<Warm> warm) {
    QNetworkRequest request(target);
    // Warm this host only: a redirect's answer is as good as any.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    request.setSslConfiguration(tls);

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(client.get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    // One limit per step: the request going out, the answer's head arriving, its body read.
    std::unique_ptr<ClockTimer> limit(Clock::current().createTimer());
    limit->setSingleShot(true);
    QNetworkReply* raw = reply.get();
    ClockTimer* timer = limit.get();
    QObject::connect(timer, &ClockTimer::timeout, raw, &QNetworkReply::abort);
    QObject::connect(raw, &QNetworkReply::requestSent, timer, [timer] { timer->start(stepLimit); });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, timer, [timer] { timer->start(stepLimit); });
    QObject::connect(raw, &QIODevice::readyRead, raw, [raw] { raw->skip(raw->bytesAvailable()); });
    timer->start(stepLimit);

    if (!raw->isFinished()) co_await qCoro(raw, &QNetworkReply::finished);
    limit->stop();
    const bool ok = answered(*raw);
    // TLS 1.3 sends its session ticket after the handshake, so it is read only now.
    if (ok) warm->session = raw->sslConfiguration().sessionTicket();
    warm->done.complete(ok);
}

QCoro::Task<std::optional<QByteArray>> SocketWarmer::warmSession(const QUrl& url) {
    const std::shared_ptr<Warm> warm = warmed_.value(key(url));
    if (!warm || Clock::current().nowMs() - warm->atMs >= std::chrono::milliseconds(idleTimeout).count()) {
        co_return std::nullopt;
    }
    const QFuture<bool> done = warm->done.future();
    if (!done.isFinished()) co_await waitAtMost(done, connectWait);
    if (!done.isFinished() || done.resultCount() == 0 || !done.result()) co_return std::nullopt;
    co_return warm->session;
}
