#pragma once

#include "theme/color_ref.h"

#include <QWidget>

#include <optional>

struct IconSpec;

// An icon view: a square of `size` logical pixels painting one IconSpec. It repaints only when
// one of its inputs changes (the IconSpec by identity, colour, stroke width, knockout colour).
class AppIcon : public QWidget {
    Q_OBJECT
public:
    AppIcon(const IconSpec& spec, qreal size, ColorRef color, QWidget* parent = nullptr);

    const IconSpec& spec() const { return *spec_; }
    void setSpec(const IconSpec& spec);
    qreal iconSize() const { return size_; }
    void setIconSize(qreal size);
    ColorRef color() const { return color_; }
    void setColor(ColorRef color);
    std::optional<qreal> strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(std::optional<qreal> width);
    std::optional<ColorRef> knockout() const { return knockout_; }
    void setKnockout(std::optional<ColorRef> color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const IconSpec* spec_;
    qreal size_;
    ColorRef color_;
    std::optional<qreal> strokeWidth_;
    std::optional<ColorRef> knockout_;
};
