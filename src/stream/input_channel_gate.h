#pragma once

#include <QJsonObject>
#include <QSet>

// Keeps half strokes off the "input" channel: a touch stroke whose down could not be sent
// (the channel was not open) is withheld to its end, even if the channel opens meanwhile.
class InputChannelGate {
public:
    // Whether `message` (one input map) may be sent, given whether the channel is open.
    bool admit(const QJsonObject& message, bool open);

private:
    // Pointer ids; `singleTouch` stands for messages without "pointer_id".
    static constexpr qint64 singleTouch = -(qint64(1) << 40);
    QSet<qint64> blocked_;
};
