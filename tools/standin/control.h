#pragma once

#include "reply.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Router;
struct Request;

// Test control under "/__standin/", served only with --control: reset, scripted answers,
// realtime pushes, raw frames, refusals and closes, advancing the clock, and the log of service requests.
class Control {
public:
    // What the control routes act on, supplied by the server.
    struct Hooks {
        std::function<void(std::optional<qint64> atMs)> reset;
        std::function<int(qint64 ms)> advance;
        std::function<QString()> now;
        std::function<QJsonObject(const QJsonObject& settings)> configure;
        // (account id or e-mail, or "") -> the account id; throws a Refusal for an unknown one
        std::function<QString(const QString& account)> resolveAccount;
        std::function<QString(const QString& phoneId)> ownerOf;
        std::function<std::pair<QJsonObject, int>(const QString& accountId, const QJsonObject& event)> push;
        std::function<int(const QString& accountId, int code, const QString& reason)> closeRealtime;
        // (account id, frames as {"text"} or {"binary" in base64}, on every connect) -> sockets reached
        std::function<int(const QString& accountId, const QJsonArray& frames, bool onEveryConnect)> rawRealtime;
        std::function<void(const QString& reason, int times)> refuseRealtime;
    };

    struct Scripted {
        Reply reply;
        int delayMs = 0;
        bool drop = false;   // the connection is closed without an answer
        bool pass = false;   // served as usual, so that a script can reach a later request
    };

    explicit Control(Hooks hooks);

    void addRoutes(Router& router);
    void clear();

    // Whether this request is to be served and its connection then dropped unanswered.
    // When the request is one to drop once served: after how long on the stand-in's clock (0: at once).
    std::optional<qint64> takeDropAfter(const QByteArray& method, const QString& path);
    // The next scripted answer for this request, if a test queued one.
    std::optional<Scripted> take(const QByteArray& method, const QString& path);
    // Logs a service request (secrets masked) with the number of service requests then
    // unanswered, itself included ("in_flight"), and gives its place in the log.
    qsizetype record(const Request& request, int inFlight);
    void recordStatus(qsizetype entry, int status);
    // Marks the request as given up by the client ("abandoned"): it closed the connection
    // before the late answer went out.
    void recordAbandoned(qsizetype entry);

private:
    Reply script(const Request& request);
    Reply push(const Request& request);
    Reply closeRealtime(const Request& request);
    Reply rawRealtime(const Request& request);
    Reply reset(const Request& request);
    Reply advance(const Request& request);

    Hooks hooks_;
    QHash<QString, QList<Scripted>> scripts_;   // "METHOD path", or " path" for any method
    struct DropAfter {
        int times = 1;      // how many more to drop once served
        qint64 holdMs = 0;  // how long each connection stays open first, on the stand-in's clock
    };
    QHash<QString, DropAfter> dropsAfter_;      // by "METHOD path"
    QJsonArray log_;
};
