/*
 * Shows one picture over a dark veil and lets the user zoom, pan and dismiss it. A canvas widget
 * covers the whole view, and the view filters the canvas's events, turning drags, double taps,
 * Ctrl+wheel and pinches into changes of one matrix. The fit of the picture is worked out apart
 * from that matrix, which is laid over it when painting, so a resize changes the fit and leaves
 * zoom and pan alone. Gestures and animation steps alike end in applyZoom(), which stores the
 * matrix and repaints. A tap waits out the double-click interval before it closes the view.
 */
#include "support/photo_view.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "util/clock.h"
#include "widgets/modal_close_button.h"

#include <QGestureEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QStyleHints>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// QRgb keeps alpha in the top byte: 0xE6 is 230 of 255, so the veil is black at about 90%.
constexpr QRgb veil = 0xE6000000;
constexpr qreal dragSlop = 6;
constexpr qreal wheelStep = 1.0015;   // per eighth of a degree
constexpr int closeInset = 16;

// Measures how long each unit axis becomes and takes the longer one: 1 at fit, 2 after a double
// tap. The shift plays no part in it.
qreal largestScale(const QTransform& m) {
    return std::max(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
}

// Mixes entry by entry, which is enough for matrices that only scale and shift. Halfway from the
// identity to 2x about (100, 50) the scale is 1.5 and the shift (-50, -25), so (100, 50) still
// maps to itself and the tapped point stays put throughout.
QTransform lerp(const QTransform& a, const QTransform& b, qreal t) {
    auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return QTransform(mix(a.m11(), b.m11()), mix(a.m12(), b.m12()), mix(a.m21(), b.m21()), mix(a.m22(), b.m22()),
                      mix(a.dx(), b.dx()), mix(a.dy(), b.dy()));
}

// Qt applies the leftmost matrix first: the point moves to the origin, the scale happens there,
// and the point moves back. With factor 2 about (100, 50), (110, 50) lands on (120, 50).
QTransform scaledAbout(const QPointF& point, qreal factor) {
    return QTransform::fromTranslate(-point.x(), -point.y()) * QTransform::fromScale(factor, factor) *
           QTransform::fromTranslate(point.x(), point.y());
}

}  // namespace

// The whole page: it paints the picture under the view's matrix and takes every gesture.
class PhotoView::Canvas final : public QWidget {
public:
    explicit Canvas(PhotoView* view) : QWidget(view), view_(view) {
        setObjectName(QStringLiteral("photoCanvas"));
        setAccessibleName(QStringLiteral("Picture"));
        setFocusPolicy(Qt::StrongFocus);
        grabGesture(Qt::PinchGesture);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!view_->decoded()) {
            AppText::interfaceStyle(400, 14, 20, ColorRef(&AppColors::textMuted))
                .drawLine(painter, rect(), QStringLiteral("This picture cannot be shown here"), Qt::AlignCenter);
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(view_->matrix_);
        painter.drawImage(view_->pictureRect(), view_->image_);
    }

private:
    PhotoView* view_;
};

PhotoView::PhotoView(QImage image)
    : ModalRoute(fade, Curves::easeOutCubic()), image_(std::move(image)), canvas_(new Canvas(this)),
      zoom_(new QVariantAnimation(this)), singleTap_(Clock::current().createTimer()) {
    setBarrier([] { return QColor::fromRgba(veil); });
    setBarrierLabel(QStringLiteral("Close the picture"));
    // The button is a child of the canvas, so it sits above the picture, while the filter below
    // watches the canvas alone.
    close_ = new ModalCloseButton(QStringLiteral("Close the picture"), [this] { close(); }, canvas_);
    canvas_->installEventFilter(this);
    zoom_->setDuration(int(zoomDuration.count()));
    zoom_->setEasingCurve(Curves::easeOutCubic());
    // The animation carries only progress from 0 to 1; the matrix is mixed from from_ and to_, so
    // each zoom just sets those two.
    zoom_->setStartValue(0.0);
    zoom_->setEndValue(1.0);
    connect(zoom_, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) { applyZoom(lerp(from_, to_, t.toReal())); });
    singleTap_->setSingleShot(true);
    connect(singleTap_.get(), &ClockTimer::timeout, this, [this] { close(); });
}

// The header only forward-declares ClockTimer, and the unique_ptr needs the full type to delete
// it, so the destructor has to be defined here.
PhotoView::~PhotoView() = default;

QList<QWidget*> PhotoView::cards() const { return {canvas_}; }

void PhotoView::placeContent() {
    canvas_->setGeometry(rect());
    const QSize side = close_->sizeHint();
    close_->setGeometry(QRect(QPoint(width() - closeInset - side.width(), closeInset), side));
}

// Below a width of about 343 the 48 minimum margin wins over the 14% share. In a 1000 by 800 view
// the room is 720 by 688, so a 1440 by 960 picture shows at 720 by 480 from (140, 160). Smaller
// pictures are enlarged to fit, and a null image or no room gives an empty rectangle.
QRectF PhotoView::pictureRect() const {
    const qreal side = std::max(minSideMargin, sideMarginShare * width());
    const QRectF room = QRectF(rect()).adjusted(side, topBottomMargin, -side, -topBottomMargin);
    if (image_.isNull() || room.width() <= 0 || room.height() <= 0) return {};
    const QSizeF shown = QSizeF(image_.size()).scaled(room.size(), Qt::KeepAspectRatio);
    return {room.center() - QPointF(shown.width(), shown.height()) / 2, shown};
}

void PhotoView::applyZoom(const QTransform& matrix) {
    matrix_ = matrix;
    canvas_->update();
}

// Starts from the matrix as it is now, even in the middle of an earlier animation, so nothing
// jumps. Above 1.05 the target is the plain fit, which also drops any pan; otherwise it is exactly
// 2x about the point, whatever the scale was.
void PhotoView::toggleZoom(const QPointF& point) {
    zoom_->stop();
    from_ = matrix_;
    to_ = largestScale(matrix_) > zoomedAbove ? QTransform() : scaledAbout(point, 2);
    zoom_->setCurrentTime(0);
    zoom_->start();
}

// Stops a running animation first, as its next step would overwrite the result. The limit is put
// on the total scale, not on the factor: at scale 2 a factor of 1.5 asks for 3, is held at 2.5,
// and so multiplies by 1.25.
void PhotoView::zoomBy(qreal factor, const QPointF& point) {
    zoom_->stop();
    const qreal now = largestScale(matrix_);
    const qreal wanted = std::clamp(now * factor, minScale, maxScale);
    applyZoom(matrix_ * scaledAbout(point, wanted / now));
}

bool PhotoView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != canvas_) return ModalRoute::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) return false;
        pressed_ = true;
        dragged_ = false;
        doubled_ = false;
        pressAt_ = lastDrag_ = press->position();
        return true;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (!pressed_) return false;
        // Under 6 pixels of movement the press can still become a tap. lastDrag_ stays at the
        // press until then, so the first step of the pan includes the distance already covered.
        if (!dragged_ && QLineF(pressAt_, move->position()).length() < dragSlop) return true;
        dragged_ = true;
        QPointF by = move->position() - lastDrag_;
        lastDrag_ = move->position();
        // The picture's middle stays in the view, so a drag never loses it.
        const QPointF middle = matrix_.map(pictureRect().center()) + by;
        // The middle already counts the new step, so adding the clamped middle minus the middle
        // takes off just the excess: in a view 800 wide, a middle landing at 830 loses 30.
        const QRectF room(rect());
        by += QPointF(std::clamp(middle.x(), room.left(), room.right()), std::clamp(middle.y(), room.top(), room.bottom())) - middle;
        applyZoom(matrix_ * QTransform::fromTranslate(by.x(), by.y()));
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) return false;
        // Qt sends this event in place of the second press, so the timer from the first tap must
        // stop here or the view would close during the zoom. With pressed_ cleared, moving while
        // the button is still held does not pan.
        singleTap_->stop();
        doubled_ = true;
        pressed_ = false;
        toggleZoom(press->position());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        const bool tap = pressed_ && !dragged_ && !doubled_;
        pressed_ = false;
        doubled_ = false;
        // A single tap closes only once no second tap can follow.
        if (tap) singleTap_->start(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
        // Raising the step to the angle makes equal turns there and back cancel out, as long as no
        // limit is hit: a usual notch of 120 gives about 1.2, and -120 about 0.84.
        zoomBy(std::pow(wheelStep, wheel->angleDelta().y()), wheel->position());
        return true;
    }
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture) return false;
        // The gesture's value is a relative change, so 0.1 means a factor of 1.1.
        zoomBy(1 + gesture->value(), gesture->position());
        return true;
    }
    case QEvent::Gesture: {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            // scaleFactor() is the change since the previous event, not the total, so it can be
            // multiplied onto the current matrix each time.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor(), canvas_->mapFromGlobal(pinch->centerPoint().toPoint()));
            gestures->accept(pinch);
            return true;
        }
        return false;
    }
    default: return false;
    }
}

QCoro::Task<> showPhoto(QWidget* context, QImage image) {
    co_await ModalRoute::open(context, new PhotoView(std::move(image)));
}
