#include "stream/frame_diagnosis.h"

#include <cmath>

namespace {

// Formatted without converting to an integer type, so that no figure from the wire can
// overflow; adding zero turns a rounded -0 into 0.
QString whole(double rate) { return QString::number(std::round(rate) + 0.0, 'f', 0); }

}  // namespace

FrameDiagnosis FrameDiagnosis::withDecoded(std::optional<double> rate) const {
    FrameDiagnosis copy = *this;
    copy.decoded = rate;
    return copy;
}

FrameVerdict FrameDiagnosis::verdict() const {
    if (produced == 0) {
        // The client still receives frames, so the phone's own figure is not to be trusted.
        return decoded && *decoded >= 1 ? FrameVerdict::unknown : FrameVerdict::frozen;
    }
    if (decoded && *decoded < 0.7 * produced) return FrameVerdict::losingInTransit;
    if (target && *target > 0 && produced < 0.8 * *target) return FrameVerdict::encoderBehind;
    return FrameVerdict::healthy;
}

bool FrameDiagnosis::isNotable() const {
    const FrameVerdict v = verdict();
    return v == FrameVerdict::frozen || v == FrameVerdict::losingInTransit || v == FrameVerdict::encoderBehind;
}

QString FrameDiagnosis::explanation() const {
    switch (verdict()) {
    case FrameVerdict::frozen: return QStringLiteral("Encoder produced no frames");
    case FrameVerdict::losingInTransit: return QStringLiteral("Frames lost in transit");
    case FrameVerdict::encoderBehind: return QStringLiteral("Device behind its frame rate");
    case FrameVerdict::healthy:
    case FrameVerdict::unknown: break;
    }
    return {};
}

QString FrameDiagnosis::label() const {
    return target ? whole(produced) + u'/' + whole(*target) : whole(produced);
}
