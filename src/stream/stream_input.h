#pragma once

#include <QJsonObject>
#include <QStringList>

#include <optional>

// One message of the "input" data channel; `body` is sent as it stands, without an envelope.
class StreamInput {
public:
    // A key name ("back", "enter", "volume_up") or an Android key code in decimal ("277").
    static StreamInput key(const QString& key, const QStringList& modifiers = {});
    static StreamInput text(const QString& text);
    // Turns the phone's screen one step.
    static StreamInput rotate();
    // Sets the quarter-turn: n modulo 4 in two's complement, so -1 is 3.
    static StreamInput orientation(int n);
    // x and y are fractions of the picture; t is the event time in milliseconds.
    static StreamInput touchDown(std::optional<int> pointerId, double x, double y, double t);
    static StreamInput touchMove(std::optional<int> pointerId, double x, double y, double t);
    static StreamInput touchUp(std::optional<int> pointerId, double x, double y, double t);

    const QJsonObject& body() const { return body_; }

private:
    explicit StreamInput(QJsonObject body) : body_(std::move(body)) {}
    static StreamInput touch(const char* type, std::optional<int> pointerId, double x, double y, double t);

    QJsonObject body_;
};
