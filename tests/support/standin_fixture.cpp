/*
 * Runs one child process for the whole test executable and drives it over HTTP. Starting it yields
 * the address, read from the first line it prints, and the other calls build on that address.
 * Resetting, scripting, pushing events and reading the request log all pass through control(),
 * which starts the process if needed, waits in a local event loop and returns the JSON object
 * answered. Failures are reported as non-fatal test failures with an empty result, so callers
 * carry on with {} or 0.
 */
#include "support/standin_fixture.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace test {

namespace {

Standin* instance = nullptr;

// Applies separately to the process start and to the wait for its first line, so a start can take
// up to twice this.
constexpr int startLimitMs = 20'000;

}  // namespace

// Given an explicit folder list, findExecutable looks only there and not in PATH, so a program of
// the same name installed elsewhere is never picked up.
QString standinProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("standin"), {QStringLiteral(ORVANE_BINARY_DIR "/tools/standin")});
}

Standin& Standin::shared() {
    if (!instance) {
        instance = new Standin;
        // Runs while the application object is still whole, so the process is stopped cleanly.
        qAddPostRoutine([] {
            delete instance;
            instance = nullptr;
        });
    }
    return *instance;
}

Standin::Standin() {
    // Nothing is expected on stdout after the first line, but a full pipe must never stall
    // the stand-in.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
        // Until url_ is set the output must stay buffered: ensureRunning() still has to read the
        // address line from it.
        if (url_.isValid()) process_.readAllStandardOutput();
    });
}

Standin::~Standin() { stop(); }

bool Standin::ensureRunning() {
    if (process_.state() == QProcess::Running && url_.isValid()) return true;
    // Also clears the address of a process that died; otherwise the output handler would swallow
    // the new process's first line.
    stop();
    const QString program = standinProgram();
    if (program.isEmpty()) {
        ADD_FAILURE() << "the stand-in is not built (no standin in " ORVANE_BINARY_DIR "/tools/standin)";
        return false;
    }
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // stdin stays an open pipe: when this process dies, however it dies, the stand-in follows.
    process_.start(program, {"--port", "0", "--control", "--exit-with-stdin"});
    if (!process_.waitForStarted(startLimitMs)) {
        ADD_FAILURE() << "the stand-in did not start: " << process_.errorString().toStdString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Loops because a read may bring only part of a line; it also ends when the process exits or
    // the time is up, and the prefix check below then rejects whatever was read.
    while (!process_.canReadLine() && waited.elapsed() < startLimitMs && process_.state() == QProcess::Running) {
        process_.waitForReadyRead(startLimitMs - static_cast<int>(waited.elapsed()));
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on ");
    if (!line.startsWith(prefix)) {
        ADD_FAILURE() << "the stand-in's first line was \"" << line.toStdString() << "\"";
        stop();
        return false;
    }
    url_ = QUrl(line.mid(prefix.size()));
    if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
    return true;
}

void Standin::stop() {
    // Comes before the early return, so that a process that ended by itself leaves no stale
    // address behind.
    url_ = QUrl();
    if (process_.state() == QProcess::NotRunning) return;
    // Closing stdin asks for a normal exit, because the process was started with
    // --exit-with-stdin; kill() follows only if that takes over five seconds.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QUrl Standin::realtimeUrl() const {
    QUrl realtime = url_;
    realtime.setScheme(QStringLiteral("ws"));
    realtime.setPath(QStringLiteral("/v1"));
    return realtime;
}

void Standin::reset() { control(QStringLiteral("reset")); }

void Standin::advance(std::chrono::milliseconds by) {
    control(QStringLiteral("advance"), QJsonObject{{"ms", static_cast<double>(by.count())}});
    // Let the events the timers pushed reach the test's sockets.
    drainEvents();
}

QJsonObject Standin::configure(const QJsonObject& settings) { return control(QStringLiteral("config"), settings); }

void Standin::script(const QString& method, const QString& path, const QJsonArray& answers) {
    control(QStringLiteral("script"), QJsonObject{{"method", method}, {"path", path}, {"answers", answers}});
}

QJsonObject Standin::push(const QJsonObject& event, const QString& account) {
    QJsonObject body{{"event", event}};
    if (!account.isEmpty()) body.insert("account", account);
    return control(QStringLiteral("realtime/push"), body).value("event").toObject();
}

int Standin::closeRealtime(int code, const QString& reason, const QString& account) {
    QJsonObject body{{"code", code}, {"reason", reason}};
    if (!account.isEmpty()) body.insert("account", account);
    return control(QStringLiteral("realtime/close"), body).value("closed").toInt();
}

int Standin::realtimeListeners(const QString& account) {
    // An empty frame list sends nothing to the sockets, yet the answer still counts those reached.
    QJsonObject body{{"frames", QJsonArray()}};
    if (!account.isEmpty()) body.insert("account", account);
    return control(QStringLiteral("realtime/raw"), body).value("delivered").toInt();
}

// nullopt makes this a GET; leaving the argument out would post an empty object.
QJsonArray Standin::requests() { return control(QStringLiteral("requests"), std::nullopt).value("requests").toArray(); }

QList<QJsonObject> Standin::sent(const QString& method, const QString& path, qsizetype since) {
    QList<QJsonObject> out;
    const QStringList wanted = path.split(u'/');
    const auto matches = [&wanted](const QString& sentPath) {
        const QStringList segments = sentPath.split(u'/');
        if (segments.size() != wanted.size()) return false;
        for (qsizetype i = 0; i < segments.size(); ++i)
            if (wanted[i] != segments[i] && (wanted[i] != u"*" || segments[i].isEmpty())) return false;
        return true;
    };
    const QJsonArray all = requests();
    for (qsizetype i = std::max<qsizetype>(since, 0); i < all.size(); ++i) {
        const QJsonObject request = all[i].toObject();
        if ((method.isEmpty() || request["method"].toString() == method) && matches(request["path"].toString()))
            out << request;
    }
    return out;
}

QList<QJsonObject> Standin::answered(const QString& method, const QString& path) {
    QList<QJsonObject> out = sent(method, path);
    out.removeIf([](const QJsonObject& request) { return !request.contains("status"); });
    return out;
}

QList<QJsonObject> Standin::sentBodies(QLatin1StringView method, QLatin1StringView path) {
    QList<QJsonObject> out;
    // A request with neither a form nor a JSON object adds {}, so the list stays aligned with
    // sent().
    for (const QJsonObject& request : sent(method, path))
        out << (request["form"].isObject() ? request["form"].toObject() : request["body"].toObject());
    return out;
}

QJsonObject Standin::control(const QString& route, const std::optional<QJsonObject>& body) {
    if (!ensureRunning()) return {};
    QNetworkRequest request(url_.resolved(QUrl(QStringLiteral("/__standin/") + route)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(
        body ? network_->post(request, QJsonDocument(*body).toJson(QJsonDocument::Compact)) : network_->get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If this fires first, the reply has no status yet, which reads as 0 and is reported below as
    // a failure.
    QTimer::singleShot(hangGuard, &loop, &QEventLoop::quit);
    // A reply that is already finished will not signal again, so entering the loop would wait for
    // the timer.
    if (!reply->isFinished()) loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    if (status != 200) {
        ADD_FAILURE() << "stand-in control " << route.toStdString() << " answered " << status << ": "
                      << answer.toStdString();
        return {};
    }
    return QJsonDocument::fromJson(answer).object();
}

void StandinTest::SetUp() {
    // A fatal failure here ends SetUp, and the test body is then not run.
    ASSERT_TRUE(standin().ensureRunning());
    standin().reset();
}

}  // namespace test
