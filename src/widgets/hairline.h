#pragma once

#include "theme/surface_styles.h"

#include <QWidget>

// A thin divider line across the width, without margins. The insets keep it off the sides.
class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(int leftInset = 0, int rightInset = 0, QWidget* parent = nullptr,
                      const style::Hairline& st = style::Hairline::standard());

    int leftInset() const { return left_; }
    int rightInset() const { return right_; }
    QSize sizeHint() const override { return {0, st_.thickness}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const style::Hairline& st_;
    int left_;
    int right_;
};
