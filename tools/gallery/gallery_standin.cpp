#include "gallery_standin.h"

#include "gallery_renderer.h"

#include "api/api_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// The first bound also limits the member control; the second limits only the free function of that
// name.
constexpr auto startBound = 20s;
constexpr auto controlBound = 5s;

}  // namespace

// Closing its input asks the process to end, by the --exit-with-stdin it was started with. It has
// five seconds for that before it is killed, so this may block for up to ten.
GalleryStandin::~GalleryStandin() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

std::optional<QString> GalleryStandin::start(const QString& program) {
    // Errors pass through to the gallery's own error output, which leaves only standard output to
    // be read for the address.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without --seed the stand-in serves its built-in seed; --control keeps its time still.
    process_.start(program, {"--port", "0", "--control", "--exit-with-stdin"});
    QByteArray first;
    // The wait also ends when the process is not running, so a program that cannot be launched is
    // reported without using up the bound. The line is read before the state is looked at, so one
    // printed just before an exit still counts.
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

// Posts when there is a body and gets when there is none. A timeout or a network or HTTP error
// gives none, but an answer that is not a JSON object gives an empty object, so callers find its
// keys missing rather than the answer.
std::optional<QJsonObject> GalleryStandin::control(const QString& route, const std::optional<QJsonObject>& body) {
    QNetworkRequest request(url_.resolved(QUrl(QStringLiteral("/__standin/") + route)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(body ? network_.post(request, QJsonDocument(*body).toJson(QJsonDocument::Compact))
                                              : network_.get(request));
    if (!GalleryRenderer::loopUntil([&] { return reply->isFinished(); }, startBound)) return std::nullopt;
    if (reply->error() != QNetworkReply::NoError) return std::nullopt;
    return QJsonDocument::fromJson(reply->readAll()).object();
}

QDateTime GalleryStandin::now() {
    // Advancing by nothing answers the time.
    const auto answer = control(QStringLiteral("advance"), QJsonObject{{"ms", 0}});
    // The time is invalid when no answer came, and also when its text does not parse.
    if (!answer) return {};
    return QDateTime::fromString(answer->value(QStringLiteral("now")).toString(), Qt::ISODateWithMs);
}

std::optional<QString> GalleryStandin::reset(const QDateTime& at) {
    const QString now = at.toUTC().toString(Qt::ISODateWithMs);
    const auto answer = control(QStringLiteral("reset"), QJsonObject{{"now", now}});
    if (!answer) return QStringLiteral("the stand-in did not reset");
    if (answer->value(QStringLiteral("now")).toString() != now) return QStringLiteral("the stand-in's clock did not start at ") + now;
    return std::nullopt;
}

std::optional<std::pair<int, int>> GalleryStandin::traffic() {
    const auto answer = control(QStringLiteral("requests"), std::nullopt);
    if (!answer) return std::nullopt;
    const QJsonArray requests = answer->value(QStringLiteral("requests")).toArray();
    // An entry has a status once it was answered: three entries of which two have one give {3, 2}.
    // A request held back leaves the pair unchanged between two looks, while a new request or a
    // new answer changes it.
    const auto answered = std::count_if(requests.begin(), requests.end(),
                                        [](const QJsonValue& entry) { return entry.toObject().contains(QStringLiteral("status")); });
    return std::pair{int(requests.size()), int(answered)};
}

bool gallery::control(const QString& route, const QJsonObject& body) {
    // Declared before the reply so that it is destroyed after it: the manager owns its replies,
    // and would otherwise delete this one before the unique_ptr does.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(ApiConfig::baseUrl()).resolved(QUrl(QStringLiteral("/__standin/") + route)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    // The error is read only once the reply has finished. The answer's body is not looked at, so
    // true means no more than that the request succeeded.
    return GalleryRenderer::loopUntil([&] { return reply->isFinished(); }, controlBound) && reply->error() == QNetworkReply::NoError;
}

bool gallery::script(const QString& method, const QString& path, const QJsonArray& answers) {
    return control(QStringLiteral("script"), {{"method", method}, {"path", path}, {"answers", answers}});
}

// The object is sent on as it is, with no check of its keys here.
bool gallery::phoneAnswers(const QJsonObject& how) { return control(QStringLiteral("gateway/phone"), how); }
