/*
 * Finds a picture's two sides at fixed places in a PNG header, or by walking a JPEG's segments
 * until one starts a frame, and divides them in ratio().
 */
#include "stream/image_aspect.h"

namespace {

quint32 bigEndian32(QByteArrayView bytes, qsizetype at) {
    // Through quint8 first: a signed char of 0x80 or more would otherwise spread its sign bit over
    // the higher bytes.
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16 |
           quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
}

quint16 bigEndian16(QByteArrayView bytes, qsizetype at) {
    return quint16(quint16(quint8(bytes[at])) << 8 | quint8(bytes[at + 1]));
}

std::optional<double> ratio(double width, double height) {
    if (width == 0 || height == 0) return std::nullopt;
    return width / height;
}

// Start-of-frame markers carry the size; DHT (C4), JPG (C8) and DAC (CC) share the range.
bool startOfFrame(quint8 marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

std::optional<double> imageAspect(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    if (size >= 24 && quint8(bytes[0]) == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        return ratio(bigEndian32(bytes, 16), bigEndian32(bytes, 20));
    if (size < 4 || quint8(bytes[0]) != 0xFF || quint8(bytes[1]) != 0xD8) return std::nullopt;
    // Every read below lies within offset + 8, and the loop keeps offset + 9 inside the bytes.
    qsizetype offset = 2;
    while (offset + 9 < size) {
        if (quint8(bytes[offset]) != 0xFF) return std::nullopt;
        const quint8 marker = quint8(bytes[offset + 1]);
        // A marker may be padded with extra FF bytes, so step one byte and look again.
        if (marker == 0xFF) {
            ++offset;
            continue;
        }
        if (startOfFrame(marker)) return ratio(bigEndian16(bytes, offset + 7), bigEndian16(bytes, offset + 5));
        // The length counts its own two bytes but not the marker's: a segment of length 16 at
        // offset 2 leads to offset 20. Even a length of 0 moves on by 2, so the walk ends.
        offset += qsizetype(bigEndian16(bytes, offset + 2)) + 2;
    }
    return std::nullopt;
}
