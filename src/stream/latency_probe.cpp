/*
 * Times repeated GET requests to one URL and reduces them to a median. measure() sends one untimed
 * request, then times up to samples_ more through request(), which runs a single GET under a
 * time-out for each phase. Timings pass to medianMs() in microseconds. close() makes both stop
 * early: it sets closed_, which request() checks first, and aborts the reply held in inFlight_.
 */
#include "stream/latency_probe.h"

#include "util/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

LatencyProbe::LatencyProbe(Options options, QObject* parent)
    : QObject(parent),
      client_(options.client ? options.client : new QNetworkAccessManager(this)),
      ownsClient_(!options.client),
      samples_(std::max(0, options.samples)),
      timeout_(options.timeout),
      clock_(Clock::current()) {
    if (ownsClient_) {
        // Nothing a previous probe or the service client learnt may travel to a probe host.
        client_->setCookieJar(nullptr);
        client_->setCache(nullptr);
    }
}

LatencyProbe::~LatencyProbe() { close(); }

bool LatencyProbe::canMeasure(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Timings of 9,000, 12,400 and 80,000 µs give 12: one slow outlier does not shift the result. A
// middle of 300 µs rounds to 0 and is raised to 1.
std::optional<int> LatencyProbe::medianMs(QList<qint64> micros) {
    if (micros.isEmpty()) return std::nullopt;
    std::sort(micros.begin(), micros.end());
    const qint64 middle = micros.at(micros.size() / 2);
    const double ms = std::round(double(middle) / 1000.0);
    return int(std::clamp(ms, 1.0, double(std::numeric_limits<int>::max())));
}

QCoro::Task<std::optional<int>> LatencyProbe::measure(QUrl url) {
    if (!canMeasure(url)) co_return std::nullopt;
    QPointer guard(this);
    // The warm-up is not timed, as it may pay for name lookup, connecting and TLS, which later
    // requests on the kept connection are spared.
    if (!co_await request(url)) co_return std::nullopt;
    QList<qint64> micros;
    // The frame outlives a probe deleted mid-measure; what was timed so far still decides.
    for (int i = 0; guard && i < samples_; ++i) {
        const auto started = clock_.steady();
        // The first failure ends the series, and the timings already taken still give a median.
        if (!co_await request(url)) break;
        micros.append(std::chrono::duration_cast<std::chrono::microseconds>(clock_.steady() - started).count());
    }
    co_return medianMs(std::move(micros));
}

void LatencyProbe::close() {
    if (closed_) return;
    // Set before the abort, which may resume a waiting measure() at once; its next request() must
    // then find the probe closed.
    closed_ = true;
    if (inFlight_) inFlight_->abort();
    if (ownsClient_ && client_) {
        // Not deleted with the probe: the aborted reply must live until its waiter resumes.
        client_->setParent(nullptr);
        client_->deleteLater();
        client_ = nullptr;
    }
}

QCoro::Task<bool> LatencyProbe::request(QUrl url) {
    if (closed_ || !client_) co_return false;
    QNetworkRequest get(url);
    get.setRawHeader("accept", "*/*");
    // A redirect is an answer in its own right (a 3xx counts) and may point anywhere.
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    get.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    get.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    get.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    get.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    get.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);

    QNetworkReply* reply = client_->get(get);
    inFlight_ = reply;
    // One time-out for each phase: opening and sending, waiting for the answer, reading the body.
    auto* phase = clock_.createTimer(reply);
    phase->setSingleShot(true);
    // Each phase restarts the timer once and phases only move forward, so repeated or late signals
    // cannot extend the wait. With the default 2000 ms a request lasts at most about 6 s.
    const auto next = [phase, reached = std::make_shared<int>(0), timeout = timeout_](int index) {
        if (index <= *reached) return;
        *reached = index;
        phase->start(timeout);
    };
    QObject::connect(phase, &ClockTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::requestSent, phase, [next] { next(1); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, phase, [next] { next(2); });
    // The body is thrown away as it arrives, but finished comes only after its end, so reading it
    // is part of the timing.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    phase->start(timeout_);

    // From here on only the reply and its timer are used, not the probe, which may have been
    // deleted during the wait.
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
    phase->stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted or timed-out reply carries an error and fails here, whatever status it had
    // already received.
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 399;
    reply->deleteLater();
    co_return ok;
}
