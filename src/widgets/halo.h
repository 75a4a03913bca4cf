#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

// Paints around a widget: a widget clips to its own rect, so what must reach past it (a focus
// ring, a shadow) is painted by a halo that covers the widget's rect grown by a margin, stacked
// just above or just below it, and blind to the mouse. The halo lives in the nearest ancestor
// with room for it, so tight wrappers around the widget do not clip it.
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
    QWidget* findHost() const;
    void watch();
    void follow();
    void restack();

    QPointer<QWidget> target_;
    Layer layer_;
    int margin_;
    Painter painter_;
    bool wanted_ = false;
    QList<QPointer<QWidget>> watched_;   // the target and its ancestors, while wanted
};
