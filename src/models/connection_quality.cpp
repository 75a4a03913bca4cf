/*
 * Gives each connection class its text, bar count and colour. The palette colours and the fixed
 * ones follow the same scheme: excellent, fair and bad take a plain colour, while good and poor
 * take the midpoint of their neighbours' colours. Reconnecting shares the colour of fair although
 * it shows no bars, so the two differ by bars and label.
 */
#include "models/connection_quality.h"

#include "models/model_palette.h"

namespace {

constexpr quint32 fixedGreen = 0xFF8CC077;
constexpr quint32 fixedAmber = 0xFFE2914A;
constexpr quint32 fixedRed = 0xFFDE897E;

}  // namespace

quint32 midColor(quint32 a, quint32 b) {
    quint32 out = 0;
    // Each pass handles one 8-bit channel, alpha included, so nothing carries from one channel
    // into the next.
    for (int shift = 0; shift < 32; shift += 8) {
        // Signed, so that a falling channel has a negative difference: 192 to 145 gives 192 - 23.5
        // = 168.5, kept as 168.
        const int from = int((a >> shift) & 0xFF);
        const int to = int((b >> shift) & 0xFF);
        // from + (to − from) × 0.5, truncated toward zero like any channel interpolation.
        out |= quint32(int(from + (to - from) * 0.5)) << shift;
    }
    return out;
}

QString ConnectionQuality::label() const {
    switch (value_) {
    case excellent: return QStringLiteral("Excellent");
    case good: return QStringLiteral("Good");
    case fair: return QStringLiteral("Fair");
    case poor: return QStringLiteral("Poor");
    case bad: return QStringLiteral("Very poor");
    case reconnecting: return QStringLiteral("Reconnecting");
    }
    return {};
}

int ConnectionQuality::bars() const {
    switch (value_) {
    case excellent: return 4;
    case good: return 3;
    case fair: return 2;
    case poor: return 1;
    case bad:
    case reconnecting: return 0;
    }
    return 0;
}

quint32 ConnectionQuality::color() const {
    const ModelPalette p = modelPalette();
    switch (value_) {
    case excellent: return p.online;
    case good: return midColor(p.online, p.warning);
    case fair:
    case reconnecting: return p.warning;
    case poor: return midColor(p.warning, p.error);
    case bad: return p.error;
    }
    return p.warning;
}

quint32 ConnectionQuality::onDeviceColor() const {
    switch (value_) {
    case excellent: return fixedGreen;
    case good: return midColor(fixedGreen, fixedAmber);
    case fair:
    case reconnecting: return fixedAmber;
    case poor: return midColor(fixedAmber, fixedRed);
    case bad: return fixedRed;
    }
    return fixedAmber;
}
