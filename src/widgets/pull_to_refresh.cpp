/*
 * Filters a scroll area's events, adds up upward wheel travel at the top of the list in pulled_,
 * and starts the refresh coroutine at the threshold. Upward steps restart the letGo_ timer, whose
 * timeout clears the sum. While refreshing_ is set, further pulls don't count. The filter returns
 * false throughout, so the area still gets its events.
 */
#include "widgets/pull_to_refresh.h"

#include "util/clock.h"
#include "util/detach.h"
#include "widgets/spinner.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <exception>

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, Refresh refresh)
    : QObject(area), area_(area), refresh_(std::move(refresh)), spinner_(new Spinner(spinnerSize, &AppColors::accent, std::nullopt, area)),
      letGo_(Clock::current().createTimer()) {
    spinner_->hide();
    letGo_->setSingleShot(true);
    connect(letGo_.get(), &ClockTimer::timeout, this, [this] { pulled_ = 0; });
    areaObject_ = area;
    viewportObject_ = area->viewport();
    // Wheel events are taken from the viewport, but the spinner's place depends on the area's own
    // size, so both are watched.
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
}

PullToRefresh::~PullToRefresh() = default;

void PullToRefresh::place() {
    if (!area_) return;
    spinner_->adjustSize();
    spinner_->move((area_->width() - spinner_->width()) / 2, spinnerTop);
    spinner_->raise();
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    // Only the two events looked at reach the area: others also come while it is being
    // destroyed, when it is a scroll area no more.
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize && watched == areaObject_) place();
    if (type != QEvent::Wheel || watched != viewportObject_ || !area_) return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QScrollBar* bar = area_->verticalScrollBar();
    // Pixel deltas count as they are; a notch of 120 counts as 40, so two notches without a pause
    // reach the threshold of 80.
    const qreal up = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 120.0 * pixelsPerNotch;
    if (up <= 0 || bar->value() > bar->minimum()) {
        pulled_ = 0;   // scrolling down, or a list not at its top, is no pull
        return false;
    }
    if (refreshing_) return false;
    pulled_ += up;
    letGo_->start(letGo);
    if (pulled_ >= threshold) {
        pulled_ = 0;
        detach(run(), QStringLiteral("pull to refresh"));
    }
    return false;
}

QCoro::Task<> PullToRefresh::run() {
    // Tied to life_ because this object may be gone when the await returns; nothing after the
    // await touches a member directly.
    auto ended = life_.guard([this] {
        refreshing_ = false;
        spinner_->hide();
        emit refreshEnded();
    });
    refreshing_ = true;
    place();
    spinner_->show();
    emit refreshStarted();
    std::exception_ptr failure;
    try {
        co_await refresh_();
    } catch (...) {
        // Held back until ended() has run, so a failed refresh also hides the spinner and emits
        // refreshEnded().
        failure = std::current_exception();
    }
    ended();
    if (failure) std::rethrow_exception(failure);
}
