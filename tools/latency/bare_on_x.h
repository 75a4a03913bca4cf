#pragma once

#include "screen_reading.h"

#include <QSize>
#include <QString>

#include <chrono>

class ApiStreamSession;

// The yardstick of glass to glass on an X server: the bare receiver's pictures put into a plain
// window and read back from the server exactly as a phone window of ours is read. Shared by
// tools/latency --x-server and bench/main_road_timing.

// The size a phone window of its default size shows the picture at.
inline constexpr QSize defaultPhonePicture{446, 793};

struct BareOnX {
    StampAges read;
    QList<double> showCosts;   // ms each picture spent in the sample handler while `read` was taken
    bool sharedMemory = false;   // whether the pictures went through a shared segment
    QString problem;   // empty when it ran
    // "show cost per picture … (… pictures, through shared memory)"
    QString showCostSummary() const;
};

// Negotiates `stream` with a bare receiver whose window of `size` shows on `display`, waits for
// a picture with a recent stamp, lets `settle` pass (the first key frame and the encoder's start
// are no part of the figure), then reads stamps for `span`. The event loop runs between reads.
BareOnX measureBareOnX(const QString& display, const ApiStreamSession& stream, QSize size, std::chrono::milliseconds settle,
                       std::chrono::milliseconds span);
