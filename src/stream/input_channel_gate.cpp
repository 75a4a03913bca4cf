/*
 * Judges each input message by its type, its pointer and the channel's state, and remembers in
 * blocked_ the pointers whose down was refused.
 */
#include "stream/input_channel_gate.h"

using namespace Qt::Literals::StringLiterals;

namespace {

qint64 pointerOf(const QJsonObject& message, qint64 singleTouch) {
    const QJsonValue id = message.value("pointer_id"_L1);
    return id.isDouble() ? id.toInt() : singleTouch;
}

}  // namespace

bool InputChannelGate::admit(const QJsonObject& message, bool open) {
    const QString type = message.value("type"_L1).toString();
    const bool down = type == "touch_down"_L1;
    const bool up = type == "touch_up"_L1;
    if (!down && !up && type != "touch_move"_L1) return open;

    const qint64 pointer = pointerOf(message, singleTouch);
    if (down) {
        if (open) {
            // A fresh down clears a block left behind by a stroke whose up never came.
            blocked_.remove(pointer);
        } else {
            blocked_.insert(pointer);
        }
        return open;
    }
    if (blocked_.contains(pointer)) {
        // The up is withheld like the moves before it, but it ends the block.
        if (up) blocked_.remove(pointer);
        return false;
    }
    return open;
}
