#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// The product mark, `size` square, tinted: brand gold in the dark palette, accent in the light.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb brandGold = 0xFFD2B667;

    explicit BrandMark(int size, std::optional<QColor> tint = {}, QWidget* parent = nullptr);

    QColor tint() const;
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    std::optional<QColor> tint_;
};
