#pragma once

#include "theme/single_child_frame.h"

#include <QBrush>

#include <chrono>
#include <optional>

class QVariantAnimation;

// A band of light sweeping left to right across the skeleton blocks inside it every 1600 ms.
// The blocks paint themselves with the band (only their painted parts are lit); with reduced
// motion they stay plain.
class Shimmer : public SingleChildFrame {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds sweep{1600};

    explicit Shimmer(QWidget* child, QWidget* parent = nullptr);

    bool isSweeping() const;
    qreal progress() const;
    // The fill of a block at `offset` from the shimmer's top-left.
    QBrush brushAt(const QPoint& offset) const;

    static Shimmer* of(const QWidget* context) { return nearestAncestor<Shimmer>(context); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    void repaintBlocks();

    QVariantAnimation* band_;
};

// A placeholder box filled surface2, lit by the Shimmer around it.
class SkeletonBlock : public QWidget {
    Q_OBJECT
public:
    // Without a width it is as wide as allowed.
    SkeletonBlock(std::optional<int> width, int height, qreal radius, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<int> width_;
    int height_;
    qreal radius_;
};
