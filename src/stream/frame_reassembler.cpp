/*
 * Gathers numbered chunks into slots and, once the last slot is filled, joins their payloads into
 * one byte array. The frame id decides whether a chunk joins the current set or starts a new one,
 * and a completed set is cleared whether its length proves right or not.
 */
#include "stream/frame_reassembler.h"

#include <QtEndian>

std::optional<QByteArray> FrameReassembler::add(const QByteArray& chunk) {
    if (chunk.size() < headerSize) return std::nullopt;
    const auto* header = reinterpret_cast<const uchar*>(chunk.constData());
    const quint32 frameId = qFromBigEndian<quint32>(header);
    const quint16 index = qFromBigEndian<quint16>(header + 4);
    const quint16 count = qFromBigEndian<quint16>(header + 6);
    const quint32 total = qFromBigEndian<quint32>(header + 8);
    if (count == 0) return std::nullopt;

    if (frameId_ != frameId) {
        frameId_ = frameId;
        slots_ = QList<std::optional<QByteArray>>(count);
        received_ = 0;
        expected_ = total;
    }
    // An index outside the frame's slots, or a slot already filled, leaves the counter alone, so
    // received_ stays equal to the number of filled slots.
    if (index >= slots_.size() || slots_[index]) return std::nullopt;
    // The message is shared, not copied: its payload is copied once, when the frame is joined.
    slots_[index] = chunk;
    if (++received_ < slots_.size()) return std::nullopt;

    QByteArray frame;
    qsizetype length = 0;
    for (const auto& slot : slots_) length += slot->size() - headerSize;
    frame.reserve(length);
    for (const auto& slot : slots_) frame.append(slot->constData() + headerSize, slot->size() - headerSize);
    // reset() sets expected_ to 0, so the value is copied first.
    const quint32 expected = expected_;
    reset();
    if (expected != 0 && expected != static_cast<quint64>(frame.size())) {
        qInfo().noquote() << QStringLiteral("webrtc: frame %1 is %2/%3 bytes (dropped)").arg(frameId).arg(frame.size()).arg(expected);
        return std::nullopt;
    }
    return frame;
}

void FrameReassembler::reset() {
    frameId_.reset();
    slots_.clear();
    received_ = 0;
    expected_ = 0;
}
