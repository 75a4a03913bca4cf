#pragma once

#include <QGraphicsEffect>
#include <QPixmap>

// Fades a widget's subtree without drawing the subtree on every frame: while the opacity is
// between 0 and 1 it draws one picture of the subtree, taken when the fade began (or when the
// owner says the content changed), so that a fading card over the video costs one pixmap per
// frame. At opacity 1 the subtree draws itself, live.
class SnapshotFadeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit SnapshotFadeEffect(QObject* parent = nullptr);

    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);
    // The content changed: the next faded frame takes a fresh picture.
    void invalidate();

protected:
    void draw(QPainter* painter) override;

private:
    qreal opacity_ = 1;
    QPixmap snapshot_;
    QPoint offset_;
};
