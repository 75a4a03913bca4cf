#pragma once

#include <QtGlobal>

// The stamp the test phone draws: 32 blocks of 16 pixels from (16, 16), most significant bit
// first; `luma(x, y)` reads one pixel's brightness in the phone's 720 x 1280 picture.
template <typename Luma>
quint32 readStamp(Luma luma) {
    quint32 stamp = 0;
    for (int bit = 0; bit < 32; ++bit) stamp = (stamp << 1) | (luma(16 + bit * 16 + 8, 24) > 128 ? 1u : 0u);
    return stamp;
}
