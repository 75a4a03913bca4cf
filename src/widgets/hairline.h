#pragma once

#include <QWidget>

// A 1 pixel divider line across the width, without margins. `inset` keeps it off the sides.
class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(int leftInset = 0, int rightInset = 0, QWidget* parent = nullptr);

    int leftInset() const { return left_; }
    int rightInset() const { return right_; }
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int left_;
    int right_;
};
