#include "service_test.h"

#include "support/run_task.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace standin_test;

namespace {

// A stand-in of its own, started as the README starts it rather than as the fixture does.
class OwnStandin {
public:
    explicit OwnStandin(QStringList arguments) {
        process_.setProgram(test::standinProgram());
        process_.setArguments(arguments << "--exit-with-stdin");
        process_.start();
    }
    ~OwnStandin() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }

    // The first line it prints; "" when it ended first.
    QString firstLine() {
        while (!process_.canReadLine() && process_.waitForReadyRead(20'000)) {
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Reads on until the output holds `fragment`; false when the process fell silent first.
    bool prints(const QString& fragment) {
        while (!output_.contains(fragment)) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(20'000)) return false;
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
        }
        return true;
    }
    int exitCode() {
        process_.waitForFinished(20'000);
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QProcess process_;
    QString output_;
};

struct Fetched {
    int status = 0;
    QJsonObject json;
};

Fetched fetch(const QUrl& base, const QByteArray& method, const QString& path, const QJsonObject& body = {},
              const QString& token = {}) {
    QNetworkAccessManager network;
    QNetworkRequest request(base.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty()) request.setRawHeader("authorization", "Bearer " + token.toLatin1());
    const QByteArray data = method == "GET" ? QByteArray() : QJsonDocument(body).toJson();
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, data));
    EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    return Fetched{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                   QJsonDocument::fromJson(reply->readAll()).object()};
}

QString writeSeed(const QTemporaryDir& folder, const QJsonObject& seed) {
    const QString path = folder.filePath("seed.json");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(seed).toJson());
    return path;
}

TEST(StandinProcess, PrintsItsAddressFirstAndServesWithoutControl) {
    OwnStandin standin({"--port", "0"});
    const QString line = standin.firstLine();
    ASSERT_TRUE(line.startsWith("listening on http://127.0.0.1:")) << line.toStdString();
    const QUrl url(line.section(u' ', 2));
    ASSERT_GT(url.port(), 0);
    EXPECT_TRUE(standin.prints(demoEmail));

    EXPECT_EQ(fetch(url, "GET", "/v1/account").status, 401);
    EXPECT_EQ(fetch(url, "GET", "/v1/plans").status, 200);
    const Fetched login = fetch(url, "POST", "/v1/auth/login", {{"email", demoEmail}, {"password", seedPassword}});
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(fetch(url, "GET", "/v1/account", {}, login.json.value("access_token").toString()).status, 200);

    const Fetched control = fetch(url, "POST", "/__standin/reset");
    EXPECT_EQ(control.status, 404);
    EXPECT_EQ(control.json.value("error").toObject().value("code").toString(), "unknown");
}

// Without --control the clock is the wall clock and phones change state on their own.
TEST(StandinProcess, TakesASeedFileAndRunsItsTimersByItself) {
    QTemporaryDir folder;
    const QJsonObject seed{
        {"settings", QJsonObject{{"start_ms", 0}}},
        {"accounts", QJsonArray{QJsonObject{{"id", "acc_a"}, {"email", "a@orvane.example"}, {"password", "pw-a"}}}},
        {"phones", QJsonArray{QJsonObject{{"id", "ph-a"}, {"owner", "a@orvane.example"}, {"plan", "pro"}, {"region", "US"}}}},
    };
    OwnStandin standin({"--port", "0", "--seed", writeSeed(folder, seed)});
    const QUrl url(standin.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid());

    EXPECT_EQ(fetch(url, "POST", "/v1/auth/login", {{"email", demoEmail}, {"password", seedPassword}}).status, 401);
    const QString token =
        fetch(url, "POST", "/v1/auth/login", {{"email", "a@orvane.example"}, {"password", "pw-a"}}).json.value("access_token").toString();
    const Fetched started = fetch(url, "POST", "/v1/devices/ph-a/start", {}, token);
    EXPECT_EQ(started.json.value("device").toObject().value("state").toString(), "starting");
    EXPECT_TRUE(test::waitUntil([&] {
        return fetch(url, "GET", "/v1/devices/ph-a", {}, token).json.value("device").toObject().value("state") == "online";
    }));
}

TEST(StandinProcess, RefusesASeedOrPortItCannotUse) {
    QTemporaryDir folder;
    const QJsonObject unknownPlan{
        {"phones", QJsonArray{QJsonObject{{"id", "ph-x"}, {"owner", demoEmail}, {"plan", "mega"}, {"region", "US"}}}}};
    OwnStandin badSeed({"--port", "0", "--seed", writeSeed(folder, unknownPlan)});
    EXPECT_EQ(badSeed.exitCode(), 2);
    EXPECT_TRUE(badSeed.errors().contains("ph-x"));

    OwnStandin missingSeed({"--port", "0", "--seed", folder.filePath("absent.json")});
    EXPECT_EQ(missingSeed.exitCode(), 2);

    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    OwnStandin busyPort({"--port", QString::number(taken.serverPort())});
    EXPECT_EQ(busyPort.exitCode(), 1);
    EXPECT_TRUE(busyPort.errors().contains("cannot listen"));
}

}  // namespace
