#pragma once

#include <QGraphicsEffect>

#include <functional>

// Draws a widget's subtree scaled about its centre at an opacity: press feedback, fades and
// entrances for content made of child widgets. At scale 1 and opacity 1 it draws the source
// directly.
class ScaleFadeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    struct Look {
        qreal scale = 1;
        qreal opacity = 1;
    };
    // With a source, the look is read from it whenever the effect draws, so whatever the
    // source derives it from (a style, say) takes effect on the next paint.
    using Source = std::function<Look()>;

    explicit ScaleFadeEffect(QObject* parent = nullptr, Source source = {});

    qreal scale() const { return scale_; }
    void setScale(qreal scale);
    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);

protected:
    void draw(QPainter* painter) override;

private:
    Source source_;
    qreal scale_ = 1;
    qreal opacity_ = 1;
};
