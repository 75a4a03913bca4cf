#pragma once

#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <mutex>

// What the test phone draws into each I420 picture before encoding: a grey navigation bar along
// the bottom, the wall clock in large segment digits, a stamp row (32 black or white blocks: the
// drawing time's monotonic milliseconds, lowest 32 bits, most significant bit first) and the
// touches it received as dots, each for two seconds.
class PhonePicture {
public:
    static constexpr int stampBits = 32;
    static constexpr int stampBlock = 16;   // pixels per side of one block
    static constexpr int stampX = 16;
    static constexpr int stampY = 16;

    // Thread-safe: touches come from the data channel, drawing runs on the streaming thread.
    void touch(QPointF at);
    void draw(uchar* luma, int stride, int width, int height);

private:
    struct Dot {
        QPointF at;
        qint64 untilMs;
    };
    std::mutex mutex_;
    QList<Dot> dots_;
};
