#include "stream/frame_reassembler.h"
#include "support/log_capture.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray chunk(quint32 frame, quint16 index, quint16 count, quint32 total, const QByteArray& payload) {
    QByteArray bytes(FrameReassembler::headerSize, '\0');
    auto* header = reinterpret_cast<uchar*>(bytes.data());
    qToBigEndian(frame, header);
    qToBigEndian(index, header + 4);
    qToBigEndian(count, header + 6);
    qToBigEndian(total, header + 8);
    return bytes + payload;
}

TEST(FrameReassembler, JoinsChunksInIndexOrderWhateverTheirArrival) {
    FrameReassembler frames;
    EXPECT_FALSE(frames.add(chunk(3, 2, 3, 9, "ghi")));
    EXPECT_FALSE(frames.add(chunk(3, 0, 3, 9, "abc")));
    EXPECT_EQ(frames.add(chunk(3, 1, 3, 9, "def")), QByteArray("abcdefghi"));
    // Completion resets: the same id starts a new frame.
    EXPECT_EQ(frames.add(chunk(3, 0, 1, 0, "x")), QByteArray("x"));
}

TEST(FrameReassembler, AChunkOfAnotherFrameStartsOver) {
    FrameReassembler frames;
    EXPECT_FALSE(frames.add(chunk(8, 0, 2, 6, "888")));
    EXPECT_FALSE(frames.add(chunk(7, 0, 2, 6, "777")));
    EXPECT_EQ(frames.add(chunk(7, 1, 2, 6, "777")), QByteArray("777777"));
    // The partial frame 8 was lost: its second chunk alone completes nothing.
    EXPECT_FALSE(frames.add(chunk(8, 1, 2, 6, "888")));
}

TEST(FrameReassembler, AJoinedLengthThatContradictsTheTotalIsDroppedAndLogged) {
    test::LogCapture log;
    FrameReassembler frames;
    EXPECT_FALSE(frames.add(chunk(5, 0, 3, 40, "0123456789")));
    EXPECT_FALSE(frames.add(chunk(5, 1, 3, 40, "0123456789")));
    EXPECT_FALSE(frames.add(chunk(5, 2, 3, 40, "0123456789")));
    EXPECT_TRUE(log.contains("webrtc: frame 5 is 30/40 bytes (dropped)"));
    // The reassembler is free again.
    EXPECT_EQ(frames.add(chunk(6, 0, 1, 2, "ok")), QByteArray("ok"));
}

TEST(FrameReassembler, MalformedChunksAreIgnored) {
    FrameReassembler frames;
    EXPECT_FALSE(frames.add(QByteArray(11, '\0')));
    EXPECT_FALSE(frames.add(chunk(1, 0, 0, 0, "zero count")));
    EXPECT_FALSE(frames.add(chunk(2, 0, 2, 0, "a")));
    EXPECT_FALSE(frames.add(chunk(2, 0, 2, 0, "duplicate")));
    EXPECT_FALSE(frames.add(chunk(2, 2, 2, 0, "out of range")));
    EXPECT_EQ(frames.add(chunk(2, 1, 2, 0, "b")), QByteArray("ab"));
}

TEST(FrameReassembler, AHeaderOnlyChunkFillsItsSlot) {
    FrameReassembler frames;
    EXPECT_FALSE(frames.add(chunk(4, 0, 2, 3, "abc")));
    EXPECT_EQ(frames.add(chunk(4, 1, 2, 3, {})), QByteArray("abc"));
}

TEST(FrameReassembler, ResetForgetsThePartialFrame) {
    FrameReassembler frames;
    EXPECT_FALSE(frames.add(chunk(9, 0, 2, 0, "a")));
    frames.reset();
    EXPECT_FALSE(frames.add(chunk(9, 1, 2, 0, "b")));
}

}  // namespace
