#pragma once

#include <QWidget>

// The broadcast glyph, a dot under two arcs, in the palette's accent at any square size.
class SignalGlyph : public QWidget {
    Q_OBJECT
public:
    explicit SignalGlyph(qreal size, QWidget* parent = nullptr);

    qreal glyphSize() const { return size_; }
    // Paints the glyph into the square `box`.
    static void paint(QPainter& painter, const QRectF& box);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal size_;
};
