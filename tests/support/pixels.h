#pragma once

#include <QColor>

#include <cstdlib>

// How far apart two colours are: the sum of their channels' differences.
inline int colorDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}
