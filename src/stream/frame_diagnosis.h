#pragma once

#include <QString>

#include <optional>

enum class FrameVerdict { healthy, frozen, losingInTransit, encoderBehind, unknown };

// Where a stream's frames get lost: the phone's own figures from its realtime metrics against
// the rate the client decodes.
struct FrameDiagnosis {
    FrameDiagnosis() = default;
    FrameDiagnosis(double produced, std::optional<double> target) : produced(produced), target(target) {}

    double produced = 0;              // frames per second the phone's encoder produced
    std::optional<double> target;     // the phone's target frame rate
    std::optional<double> decoded;    // frames per second the client decoded

    FrameDiagnosis withDecoded(std::optional<double> rate) const;
    FrameVerdict verdict() const;
    bool isNotable() const;
    QString explanation() const;
    // "58/60", or "58" without a target.
    QString label() const;

    friend bool operator==(const FrameDiagnosis&, const FrameDiagnosis&) = default;
};
