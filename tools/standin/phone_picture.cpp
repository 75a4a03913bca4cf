/*
 * Draws marks into the luma plane of a picture: a bar, recent touches, the time of day and a row
 * of blocks that encodes a millisecond clock. touch and draw share the list of dots under a mutex,
 * so they may run on different threads.
 */
#include "phone_picture.h"

#include <QDateTime>
#include <QTime>

#include <glib.h>

namespace {

constexpr uchar white = 235;
constexpr uchar black = 16;
constexpr uchar bar = 60;

// The rectangle is clipped to the picture, so callers may pass one that hangs over an edge, such
// as a dot at a corner.
void fill(uchar* luma, int stride, int width, int height, int x, int y, int w, int h, uchar value) {
    for (int row = std::max(0, y); row < std::min(height, y + h); ++row) {
        uchar* line = luma + static_cast<qsizetype>(row) * stride;
        for (int col = std::max(0, x); col < std::min(width, x + w); ++col) line[col] = value;
    }
}

// Segments a-g of the digits 0-9.
constexpr quint8 segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void digit(uchar* luma, int stride, int width, int height, int x, int y, int value) {
    const int w = 36, h = 64, t = 7;
    const quint8 on = segments[value % 10];
    // Bit i of the mask lights bars[i], so this order and the bits of segments must change
    // together.
    const struct { int x, y, w, h; } bars[7] = {
        {t, 0, w - 2 * t, t}, {w - t, t, t, h / 2 - t}, {w - t, h / 2, t, h / 2 - t}, {t, h - t, w - 2 * t, t},
        {0, h / 2, t, h / 2 - t}, {0, t, t, h / 2 - t}, {t, h / 2 - t / 2, w - 2 * t, t}};
    fill(luma, stride, width, height, x - 4, y - 4, w + 8, h + 8, black);
    for (int i = 0; i < 7; ++i) {
        if (on & (1 << i)) fill(luma, stride, width, height, x + bars[i].x, y + bars[i].y, bars[i].w, bars[i].h, white);
    }
}

}  // namespace

// The point is a fraction of the picture, which draw scales by width and height. A dot lasts 2000
// ms, and past 256 the oldest goes.
void PhonePicture::touch(QPointF at) {
    std::lock_guard lock(mutex_);
    dots_.append({at, g_get_monotonic_time() / 1000 + 2000});
    if (dots_.size() > 256) dots_.removeFirst();
}

void PhonePicture::draw(uchar* luma, int stride, int width, int height) {
    const qint64 nowMs = g_get_monotonic_time() / 1000;
    // A grey navigation bar, so that no picture reads as one flat colour wherever it is sampled.
    const int barHeight = height / 20;
    fill(luma, stride, width, height, 0, height - barHeight, width, barHeight, bar);
    {
        std::lock_guard lock(mutex_);
        dots_.removeIf([nowMs](const Dot& dot) { return dot.untilMs < nowMs; });
        for (const Dot& dot : dots_) {
            const int x = qRound(dot.at.x() * width), y = qRound(dot.at.y() * height);
            fill(luma, stride, width, height, x - 10, y - 10, 20, 20, white);
            fill(luma, stride, width, height, x - 5, y - 5, 10, 10, black);
        }
    }
    const QTime time = QTime::currentTime();
    const int values[6] = {time.hour() / 10, time.hour() % 10, time.minute() / 10, time.minute() % 10, time.second() / 10, time.second() % 10};
    // Each pair of digits gets 16 more pixels before it: x runs 16, 64, 128, 176, 240, 288.
    for (int i = 0; i < 6; ++i) digit(luma, stride, width, height, 16 + i * 48 + (i / 2) * 16, stampY + stampBlock + 24, values[i]);

    const auto stamp = static_cast<quint32>(nowMs);
    // The highest bit comes first, at the left. The row is drawn last, so a dot cannot cover it.
    for (int bit = 0; bit < stampBits; ++bit) {
        const bool set = stamp & (1u << (stampBits - 1 - bit));
        fill(luma, stride, width, height, stampX + bit * stampBlock, stampY, stampBlock, stampBlock, set ? white : black);
    }
}
