#pragma once

#include "widgets/modal_route.h"

#include <QImage>
#include <QTransform>
#include <qcoro/qcorotask.h>

#include <memory>

class ClockTimer;
class ModalCloseButton;
class QVariantAnimation;

// A picture on its own over a dark veil: a tap closes it, a double tap zooms 2x about the
// point and back, pinch and Ctrl+wheel zoom, a drag pans.
class PhotoView : public ModalRoute {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds fade{200};
    static constexpr std::chrono::milliseconds zoomDuration{200};
    static constexpr qreal minScale = 0.8;
    static constexpr qreal maxScale = 2.5;
    static constexpr qreal zoomedAbove = 1.05;
    static constexpr qreal sideMarginShare = 0.14;
    static constexpr qreal minSideMargin = 48;
    static constexpr qreal topBottomMargin = 56;

    explicit PhotoView(QImage image);   // decoded already; a null image says it cannot be shown
    ~PhotoView() override;

    // The picture's place inside the view at fit, and the zoom and pan over it.
    QRectF pictureRect() const;
    QTransform transform() const { return matrix_; }
    bool decoded() const { return !image_.isNull(); }

protected:
    void placeContent() override;
    QList<QWidget*> cards() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Canvas;
    void toggleZoom(const QPointF& point);
    void zoomBy(qreal factor, const QPointF& point);
    void applyZoom(const QTransform& matrix);

    QImage image_;
    Canvas* canvas_;
    ModalCloseButton* close_;
    QTransform matrix_;
    QTransform from_;
    QTransform to_;
    QVariantAnimation* zoom_;
    std::unique_ptr<ClockTimer> singleTap_;
    QPointF pressAt_;
    QPointF lastDrag_;
    bool pressed_ = false;
    bool dragged_ = false;
    bool doubled_ = false;   // the release after a double click is no tap
};

// Shows `image` full screen over the window of `context`; completes when the view closes.
QCoro::Task<> showPhoto(QWidget* context, QImage image);
