#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// Paints around a widget: a widget clips to its own rect, so what must reach past it (a focus
// ring, a shadow) is painted by a halo, a sibling that follows the widget's geometry grown by
// a margin, stacked just above or just below it, and blind to the mouse.
class Halo : public QWidget {
    Q_OBJECT
public:
    enum class Layer { above, below };
    // Paints with the target's rect in the halo's coordinates.
    using Painter = std::function<void(QPainter& painter, const QRectF& target)>;

    Halo(QWidget* target, Layer layer, qreal margin, Painter painter);

    // Shown only while wanted and the target is visible.
    void setWanted(bool wanted);
    bool isWanted() const { return wanted_; }
    void setMargin(qreal margin);
    QWidget* target() const { return target_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void restack();

    QPointer<QWidget> target_;
    Layer layer_;
    int margin_;
    Painter painter_;
    bool wanted_ = false;
};
