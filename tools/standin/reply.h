#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QIODevice;

// A refusal of a request: thrown by a route and answered in the service's error envelope.
struct Refusal {
    Refusal(int status, QString code, QString message, bool retryable = false, QJsonObject details = {})
        : status(status), code(std::move(code)), message(std::move(message)), retryable(retryable),
          details(std::move(details)) {}

    int status;
    QString code;
    QString message;
    bool retryable;
    QJsonObject details;
};

// One HTTP answer.
struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers;
    qint64 holdMs = 0;   // sent once the stand-in's clock has moved on this far
    // How the body goes out: whole with its length; without a length, ended by closing the
    // connection; or broken off after half of it although its whole length was announced.
    enum class Framing { whole, unannounced, cutShort };
    Framing framing = Framing::whole;
    // A body made as it is sent instead of `body`: a random-access device of known size, opened
    // for reading, so a large file is never held whole.
    std::function<std::unique_ptr<QIODevice>()> stream;

    static Reply json(const QJsonObject& object, int status = 200);
    // {"error": {"code", "message", "retryable", "details"}}
    static Reply error(const Refusal& refusal);
};
