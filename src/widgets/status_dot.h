#pragma once

#include "theme/color_ref.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

class Halo;
class QVariantAnimation;

// A round dot in a colour that glows (unless it is the offline colour) and may pulse: its
// opacity swings from 1 to 0.3 and back, each way taking the period. No pulse while the
// platform asks for reduced motion.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultPeriod{1400};
    static constexpr qreal lowest = 0.3;

    StatusDot(ColorRef color, qreal size, bool pulse = false, std::chrono::milliseconds period = defaultPeriod,
              QWidget* parent = nullptr);

    void setColor(ColorRef color);
    void setPulse(bool pulse, std::chrono::milliseconds period);
    void setPulse(bool pulse) { setPulse(pulse, period_); }

    bool glows() const;
    bool isPulsing() const;
    qreal opacity() const { return opacity_; }
    std::chrono::milliseconds period() const { return period_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    ColorRef color_;
    qreal size_;
    bool pulse_;
    std::chrono::milliseconds period_;
    qreal opacity_ = 1;
    QVariantAnimation* pulseAnimation_ = nullptr;
    QPointer<Halo> glow_;   // a sibling: our parent may delete it first
};
