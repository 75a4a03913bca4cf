#pragma once

#include <QGraphicsEffect>

// Draws a widget's subtree scaled about its centre at an opacity: press feedback, fades and
// entrances for content made of child widgets. At scale 1 and opacity 1 it draws the source
// directly.
class ScaleFadeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit ScaleFadeEffect(QObject* parent = nullptr);

    qreal scale() const { return scale_; }
    void setScale(qreal scale);
    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);

protected:
    void draw(QPainter* painter) override;

private:
    qreal scale_ = 1;
    qreal opacity_ = 1;
};
