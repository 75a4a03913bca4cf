#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

// Runs the event loop in short turns until `done` holds or `limitMs` passed; whether it holds.
template <typename Done>
bool spinUntil(Done done, int limitMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// The stand-in service as a child process for the whole run (the benchmark's target defines
// ORVANE_STANDIN_PROGRAM), with its control routes on.
class StandinProcess {
public:
    bool start() {
        process_.start(QStringLiteral(ORVANE_STANDIN_PROGRAM), {"--port", "0", "--control", "--exit-with-stdin"});
        if (!process_.waitForReadyRead(20000)) return false;
        url_ = QUrl(QString::fromUtf8(process_.readLine()).trimmed().section(' ', -1));
        return url_.isValid();
    }
    ~StandinProcess() {
        process_.closeWriteChannel();
        process_.waitForFinished(3000);
    }
    QUrl url() const { return url_; }

    // Posts `body` as JSON, signed in with `token` when one is given; the answer's object.
    QJsonObject post(const QString& path, const QJsonObject& body, const QString& token = {}) {
        QNetworkRequest request(url_.resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!token.isEmpty()) request.setRawHeader("authorization", "Bearer " + token.toLatin1());
        std::unique_ptr<QNetworkReply> reply(network_.post(request, QJsonDocument(body).toJson()));
        spinUntil([&] { return reply->isFinished(); });
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

private:
    QProcess process_;
    QUrl url_;
    QNetworkAccessManager network_;
};

// `started` as it is, having said on stderr that the stand-in did not start when it did not.
inline bool standinStarted(bool started) {
    if (!started) std::fprintf(stderr, "bench: the stand-in did not start\n");
    return started;
}
