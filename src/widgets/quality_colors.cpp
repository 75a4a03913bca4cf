/*
 * Maps a connection grade to a ColorRef made from a function, not from a fixed colour.
 */
#include "widgets/quality_colors.h"

namespace {

// The grade is a template argument because a plain function pointer can't carry captured data.
template <ConnectionQuality::Value grade>
QColor gradeColor() {
    return QColor::fromRgba(ConnectionQuality(grade).color());
}

}  // namespace

ColorRef qualityColor(ConnectionQuality quality) {
    switch (ConnectionQuality::Value(quality)) {
    case ConnectionQuality::excellent: return &gradeColor<ConnectionQuality::excellent>;
    case ConnectionQuality::good: return &gradeColor<ConnectionQuality::good>;
    case ConnectionQuality::fair: return &gradeColor<ConnectionQuality::fair>;
    case ConnectionQuality::poor: return &gradeColor<ConnectionQuality::poor>;
    case ConnectionQuality::bad: return &gradeColor<ConnectionQuality::bad>;
    case ConnectionQuality::reconnecting: return &gradeColor<ConnectionQuality::reconnecting>;
    }
    // Reached only by a value outside the listed grades, which then counts as fair.
    return &gradeColor<ConnectionQuality::fair>;
}
