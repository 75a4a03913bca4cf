#pragma once

#include <QtGlobal>
#include <QtNumeric>

#include <cmath>
#include <limits>

// Integer arithmetic that never overflows: converting an out-of-range double, or a signed
// sum beyond the range, is undefined behaviour, and the service's JSON or a user's input
// can hold any number.
namespace saturating {

// Truncates toward zero; NaN gives the fallback, out-of-range values the nearest bound.
inline qint64 truncate(double value, qint64 fallback = 0) {
    if (std::isnan(value)) return fallback;
    // 2^63 is exactly representable; every double below it converts safely.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) return std::numeric_limits<qint64>::max();
    if (value < -limit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// Rounds half away from zero, then saturates as truncate() does.
inline qint64 round(double value, qint64 fallback = 0) { return truncate(std::round(value), fallback); }
inline qint64 floor(double value, qint64 fallback = 0) { return truncate(std::floor(value), fallback); }
inline qint64 ceil(double value, qint64 fallback = 0) { return truncate(std::ceil(value), fallback); }

// a − b, held to the 64-bit range.
inline qint64 difference(qint64 a, qint64 b) {
    qint64 result = 0;
    if (!qSubOverflow(a, b, &result)) return result;
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// Adds without overflow: a sum beyond the range gives the nearest bound.
inline qint64 add(qint64 a, qint64 b) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    if (b > 0 && a > max - b) return max;
    if (b < 0 && a < min - b) return min;
    return a + b;
}

inline int toInt(qint64 value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace saturating
