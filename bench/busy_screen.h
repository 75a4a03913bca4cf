#pragma once

#include <QImage>
#include <QRandomGenerator>

// A phone screen for benchmarks: bands of noise over a gradient, which compresses and decodes
// like a screen of text and photos rather than a flat fill.
inline QImage busyScreen(int width = 1080, int height = 2400) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = (y / 40) % 15 == 0 ? noise.generate() : 0xFF202830u + quint32(x / 8);
    }
    return image;
}
