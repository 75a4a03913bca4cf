#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

// Paints around a widget: a widget clips to its own rect, so what must reach past it (a focus
// ring, a shadow) is painted by a halo that covers the widget's rect grown by a margin, stacked
// just above or just below it, and blind to the mouse. The halo lives in the nearest ancestor
// with room for it, so tight wrappers around the widget do not clip it. Inside a scroll area it
// never paints past the edges its content scrolls out of, but it does reach past the sides that
// do not scroll (a sheet's column is as wide as its viewport) when the area's own
// surroundings have room.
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
    // Where the halo lives, and the part of it that it may paint in (empty: all of it).
    struct Place {
        QWidget* host = nullptr;
        QRect bounds;
    };
    Place findHost() const;
    void watch();
    void follow();
    void restack();

    QPointer<QWidget> target_;
    Layer layer_;
    int margin_;
    Painter painter_;
    QRect bounds_;   // in the host's coordinates
    bool wanted_ = false;
    QList<QPointer<QWidget>> watched_;   // the target and its ancestors, while wanted
};
