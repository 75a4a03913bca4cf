#pragma once

#include "theme/surface_styles.h"

#include <QColor>
#include <QWidget>

#include <optional>

// The product mark, `size` square, tinted with the given colour or else the style's tint of the
// current palette.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(int size, std::optional<QColor> tint = {}, QWidget* parent = nullptr,
                       const style::BrandMark& st = style::BrandMark::standard());

    QColor tint() const;
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const style::BrandMark& st_;
    int size_;
    std::optional<QColor> tint_;
};
