#pragma once

#include "theme/color_ref.h"
#include "theme/indicator_styles.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class Halo;
class QVariantAnimation;

// A round dot in a colour that glows (unless it is the style's unlit colour) and may pulse: its
// opacity swings from 1 to the style's lowest and back, each way taking the period (the
// style's, unless given). No pulse while the platform asks for reduced motion.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    StatusDot(ColorRef color, qreal size, bool pulse = false, std::optional<std::chrono::milliseconds> period = {},
              QWidget* parent = nullptr, const style::StatusDot& st = style::StatusDot::standard());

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

    const style::StatusDot& st_;
    ColorRef color_;
    qreal size_;
    bool pulse_;
    std::chrono::milliseconds period_;
    qreal opacity_ = 1;
    QVariantAnimation* pulseAnimation_ = nullptr;
    QPointer<Halo> glow_;   // a sibling: our parent may delete it first
};
