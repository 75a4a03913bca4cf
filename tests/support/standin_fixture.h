#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace test {

// Where the built stand-in is; "" when it is not built.
QString standinProgram();

// The stand-in service as a child process (`standin --port 0 --control`), shared by every
// test of one executable: started on first use, stopped when the application object goes.
// Its clock stands still; tests move it with advance().
class Standin {
public:
    static Standin& shared();
    ~Standin();
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    // Starts the process unless it runs; false (with a test failure) when it cannot.
    bool ensureRunning();
    QUrl url() const { return url_; }   // http://127.0.0.1:<port>
    QUrl realtimeUrl() const;           // ws://127.0.0.1:<port>/v1

    // Back to the seed data, with no scripts, sessions or logged requests.
    void reset();
    // Runs every transitional timer that falls due within `by`.
    void advance(std::chrono::milliseconds by);
    // Sets settings such as "access_token_ttl_seconds", "page_size", "start_ms", "stop_ms".
    QJsonObject configure(const QJsonObject& settings);
    // Queues the next answers of a route: each {"status", "body" (any JSON value) or "raw",
    // "headers", "delay_ms", "hold_ms" (on the stand-in's clock)}; {"pass": true} serves one
    // request as usual, so that a later one gets the next answer.
    void script(const QString& method, const QString& path, const QJsonArray& answers);
    // Sends a realtime event to the account's sockets (by id or e-mail; the phone's owner, or
    // every socket, when empty) and gives it as sent, with its "seq".
    QJsonObject push(const QJsonObject& event, const QString& account = {});
    // Closes the account's realtime sockets (all when empty); gives how many.
    int closeRealtime(int code, const QString& reason, const QString& account = {});
    // How many of the account's realtime sockets (all when empty) have signed in, so that a push
    // reaches them. A client counts itself connected once its socket opens, before the stand-in
    // has read its token: wait on this before pushing.
    int realtimeListeners(const QString& account = {});
    // The service requests since the last reset: method, path, query, headers, body (when it is
    // JSON), body_length, status, and "abandoned" when the client closed the connection before a
    // held answer; secrets masked.
    QJsonArray requests();
    // The logged requests to `path`, in order: those by `method`, or by any method when it is
    // empty, among the requests after the first `since` (a count of requests() taken earlier).
    // A "*" in `path` stands for one whole segment ("/v1/invoices/*/pdf"). Each holds "status"
    // once it has been answered.
    QList<QJsonObject> sent(const QString& method, const QString& path, qsizetype since = 0);
    int sentCount(const QString& method, const QString& path, qsizetype since = 0) {
        return int(sent(method, path, since).size());
    }
    // Those of them answered so far.
    QList<QJsonObject> answered(const QString& method, const QString& path);
    // The last of them; {} when there is none.
    QJsonObject lastSent(const QString& method, const QString& path) {
        const QList<QJsonObject> all = sent(method, path);
        return all.isEmpty() ? QJsonObject() : all.constLast();
    }

    // What the requests to `path` by `method` carried, in order: the JSON body, or the fields of
    // a multipart form.
    QList<QJsonObject> sentBodies(QLatin1StringView method, QLatin1StringView path);

    // A control call: POST /__standin/<route> (GET when `body` is absent). Fails the test and
    // gives {} unless the stand-in answers 200.
    QJsonObject control(const QString& route, const std::optional<QJsonObject>& body = QJsonObject());

private:
    Standin();
    void stop();

    QProcess process_;
    QUrl url_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

// A test against the stand-in: it runs, and holds only seed data, when the test body starts.
class StandinTest : public ::testing::Test {
protected:
    void SetUp() override;
    static Standin& standin() { return Standin::shared(); }
};

}  // namespace test
