#pragma once

#include <QWidget>

class QPainter;
class QRectF;

// Google's four-colour G, the mark of its sign-in buttons, drawn from paths in a 48 × 48 design
// square. Its colours are the mark's own and do not follow the palette.
class GoogleG : public QWidget {
    Q_OBJECT
public:
    static constexpr int size = 18;

    explicit GoogleG(QWidget* parent = nullptr);

    // Paints the mark scaled into `box` (square).
    static void paint(QPainter& painter, const QRectF& box);

    QSize sizeHint() const override { return {size, size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
