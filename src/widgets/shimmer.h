#pragma once

#include "theme/indicator_styles.h"
#include "theme/single_child_frame.h"

#include <QBrush>

#include <chrono>
#include <optional>

class QVariantAnimation;

// A band of light sweeping left to right across the skeleton blocks inside it, once a sweep of
// its style. The blocks paint themselves with the band (only their painted parts are lit); with
// reduced motion they stay plain.
class Shimmer : public SingleChildFrame {
    Q_OBJECT
public:
    explicit Shimmer(QWidget* child, QWidget* parent = nullptr, const style::Shimmer& st = style::Shimmer::standard());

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

    const style::Shimmer& st_;
    QVariantAnimation* band_;
};

// A placeholder box in the style's ground colour, lit by the Shimmer around it.
class SkeletonBlock : public QWidget {
    Q_OBJECT
public:
    // Without a width it is as wide as allowed.
    SkeletonBlock(std::optional<int> width, int height, qreal radius, QWidget* parent = nullptr,
                  const style::Shimmer& st = style::Shimmer::standard());

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const style::Shimmer& st_;
    std::optional<int> width_;
    int height_;
    qreal radius_;
};
