#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Joins the chunks of the "frames" channel into whole PNG pictures. Each chunk starts with a
// 12-byte big-endian header: frame id (u32), chunk index (u16), chunk count (u16), total
// length (u32, 0 when not given). Only one frame is gathered at a time: a chunk of another
// frame starts over and drops what was gathered.
class FrameReassembler {
public:
    static constexpr int headerSize = 12;

    // The whole frame when `chunk` completed one.
    std::optional<QByteArray> add(const QByteArray& chunk);
    void reset();

private:
    std::optional<quint32> frameId_;
    QList<std::optional<QByteArray>> slots_;   // whole chunks, header included
    int received_ = 0;
    quint32 expected_ = 0;
};
