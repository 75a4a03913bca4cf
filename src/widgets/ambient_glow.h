#pragma once

#include <QWidget>

// A soft 520 pixel accent glow behind the welcome and sign-in screens; blind to the pointer.
class AmbientGlow : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 520;

    explicit AmbientGlow(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
