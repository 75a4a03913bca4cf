#pragma once

#include "widgets/press_scale.h"

#include <QColor>
#include <QString>

#include <chrono>

class Tween;
struct IconSpec;

// A round icon button with a one-line caption under it (the wallet's quick actions). Under the
// pointer the circle grows a little and brightens; the caption shrinks to fit rather than wrap
// or be cut.
class CircleAction : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal defaultSize = 52;
    static constexpr qreal iconSize = 20.8;
    static constexpr qreal captionGap = 7;
    static constexpr qreal captionSize = 12.5;
    static constexpr qreal hoverScale = 1.07;
    static constexpr qreal pressShrink = 0.94;
    static constexpr std::chrono::milliseconds hoverDuration{120};

    CircleAction(const IconSpec& icon, const QString& label, Action onTap, qreal size = defaultSize,
                 QWidget* parent = nullptr);

    QString label() const { return label_; }
    QString faceText() const override { return label_; }
    bool hovered() const { return hovered_; }
    // What the circle shows now, part-way through a change.
    qreal circleScale() const;
    QColor circleFill() const;
    QColor circleBorder() const;
    // The caption's size after shrinking to `width`.
    qreal captionSizeFor(qreal width) const;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    QSize faceMinimumSizeHint() const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    qreal headroom() const;

    const IconSpec& icon_;
    QString label_;
    qreal size_;
    bool hovered_ = false;
    Tween* hover_;   // 0 resting, 1 hovered
};
