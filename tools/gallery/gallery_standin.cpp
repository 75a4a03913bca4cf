#include "gallery_standin.h"

#include "gallery_renderer.h"

#include "api/api_config.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr auto startBound = 20s;

}  // namespace

GalleryStandin::~GalleryStandin() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

std::optional<QString> GalleryStandin::start(const QString& program) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without --seed the stand-in serves its built-in seed; --control keeps its time still.
    process_.start(program, {"--port", "0", "--control", "--exit-with-stdin"});
    QByteArray first;
    const bool answered = GalleryRenderer::loopUntil(
        [&] {
            if (process_.canReadLine()) first = process_.readLine();
            return !first.isEmpty() || process_.state() == QProcess::NotRunning;
        },
        startBound);
    if (!answered || first.isEmpty()) {
        return QStringLiteral("the stand-in (%1) did not start: %2").arg(program, process_.errorString());
    }
    const QString line = QString::fromUtf8(first).trimmed();
    const QString prefix = QStringLiteral("listening on ");
    if (!line.startsWith(prefix)) return QStringLiteral("the stand-in's first line was \"%1\"").arg(line);
    url_ = QUrl(line.mid(prefix.size()));
    // Nothing more is expected on its output, but a full pipe must never stall it.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] { process_.readAllStandardOutput(); });
    return std::nullopt;
}

QUrl GalleryStandin::realtimeUrl() const {
    QUrl realtime = url_;
    realtime.setScheme(QStringLiteral("ws"));
    realtime.setPath(QStringLiteral("/v1"));
    return realtime;
}

QDateTime GalleryStandin::now() {
    QNetworkAccessManager network;
    QNetworkRequest request(url_.resolved(QUrl(QStringLiteral("/__standin/advance"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Advancing by nothing answers the time.
    std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArrayLiteral(R"({"ms":0})")));
    if (!GalleryRenderer::loopUntil([&] { return reply->isFinished(); }, startBound)) return {};
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    return QDateTime::fromString(answer.value(QStringLiteral("now")).toString(), Qt::ISODateWithMs);
}

bool gallery::phoneAnswers(const QJsonObject& how) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(ApiConfig::baseUrl()).resolved(QUrl(QStringLiteral("/__standin/gateway/phone"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(how).toJson(QJsonDocument::Compact)));
    return GalleryRenderer::loopUntil([&] { return reply->isFinished(); }, std::chrono::seconds(5)) &&
           reply->error() == QNetworkReply::NoError;
}
