#include "widgets/after_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Watches one view until its next paint, then hands the work to the event loop and goes.
class FrameWatch final : public QObject {
public:
    FrameWatch(QWidget* view, std::function<void()> fn) : QObject(view), view_(view), fn_(std::move(fn)) {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_ && event->type() == QEvent::Paint) {
            view_->removeEventFilter(this);
            // The paint is still under way: the work runs once it has ended.
            QTimer::singleShot(0, view_, std::move(fn_));
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> view_;
    std::function<void()> fn_;
};

}  // namespace

void afterNextFrame(QWidget* view, std::function<void()> fn) {
    if (!view || !fn) return;
    new FrameWatch(view, std::move(fn));
}
