/*
 * Loads pictures over http or https and keeps them in memory for the whole process, keyed by their
 * fully encoded URL. A fetch answers from the cache if it can, otherwise it sends a GET through
 * the shared client and caches the body of a 200 answer. Refused addresses and failed loads come
 * back as nullopt. Cache and client have no locking, so use them from one thread.
 */
#include "api/web_pictures.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorosignal.h>

namespace {

constexpr int stallTimeoutMs = 15000;
constexpr qsizetype cacheBudget = 32 * 1024 * 1024;   // oldest pictures leave first beyond this

struct Cache {
    QHash<QString, QByteArray> bytes;
    QStringList order;   // oldest first
    qsizetype total = 0;

    void put(const QString& key, const QByteArray& picture) {
        // Two fetches of one URL can overlap and both arrive here; counting the second would put
        // total and order out of step with the map.
        if (bytes.contains(key)) return;
        bytes.insert(key, picture);
        order.append(key);
        total += picture.size();
        // Pictures of 20, 10 and 5 MiB make 35, so the first leaves and 15 remain. The newest
        // always stays, even if it exceeds the budget alone.
        while (total > cacheBudget && order.size() > 1) {
            total -= bytes.take(order.takeFirst()).size();
        }
    }
};

Cache& cache() {
    static Cache shared;
    return shared;
}

// One client for the process, gone with the application object (and its replies with it).
QNetworkAccessManager* client() {
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) shared = new QNetworkAccessManager(QCoreApplication::instance());
    return shared;
}

}  // namespace

bool WebPictures::fetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

std::optional<QByteArray> WebPictures::cached(const QUrl& url) {
    const auto it = cache().bytes.constFind(url.toString(QUrl::FullyEncoded));
    if (it == cache().bytes.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QByteArray>> WebPictures::fetch(QUrl url) {
    if (!fetchable(url)) co_return std::nullopt;
    const QString key = url.toString(QUrl::FullyEncoded);
    if (auto known = cached(url)) co_return known;

    QNetworkRequest request(url);
    // Pictures are public: nothing of this client or its user goes along.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(stallTimeoutMs);
    QPointer<QNetworkReply> reply = client()->get(request);
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&tooLarge, reply](qint64 received, qint64) {
        if (received <= WebPictures::maxBytes || tooLarge) return;
        // Set before abort(), which emits finished at once and may resume the fetch.
        tooLarge = true;
        reply->abort();
    });
    // A reply that has already finished will not signal again, so waiting for it would hang.
    if (!reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
    if (!reply) co_return std::nullopt;   // the application is going
    reply->deleteLater();
    // The handler refers to a local of this coroutine, while the reply lives on until the event
    // loop deletes it.
    QObject::disconnect(reply, &QNetworkReply::downloadProgress, nullptr, nullptr);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge || reply->error() != QNetworkReply::NoError || status != 200) {
        qInfo().noquote() << QStringLiteral("pictures: %1 of %2 did not load (%3)")
                                 .arg(url.path().section(u'/', -1), url.host(),
                                      tooLarge ? QStringLiteral("too large") : QString::number(status));
        co_return std::nullopt;
    }
    const QByteArray bytes = reply->readAll();
    cache().put(key, bytes);
    co_return bytes;
}
