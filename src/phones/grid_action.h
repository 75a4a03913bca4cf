#pragma once

#include "theme/color_ref.h"
#include "widgets/press_scale.h"

#include <QString>

#include <optional>

struct IconSpec;

// One tile of a phone's action grid: an icon, a label and an optional value under it.
class GridAction : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal radius = 12;
    static constexpr qreal padding = 12;
    static constexpr qreal iconSize = 18;
    static constexpr int height = 76;

    GridAction(const IconSpec& icon, const QString& label, Action tap, QWidget* parent = nullptr);

    QString label() const { return label_; }
    // None: no value line.
    std::optional<QString> value() const { return value_; }
    void setValue(std::optional<QString> value, std::optional<ColorRef> color = std::nullopt);
    QColor valueColor() const;

protected:
    QSize faceSizeHint() const override;
    void paintFace(QPainter& painter, const QRectF& face) override;

private:
    const IconSpec& icon_;
    QString label_;
    std::optional<QString> value_;
    std::optional<ColorRef> valueColor_;
};
