#include "app_window.h"

#include "boot_log.h"
#include "native_frame.h"
#include "screen_channel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gst/gst.h>

#include <type_traits>
#include <utility>

static_assert(std::is_same_v<qintptr, long long>, "native results are 64-bit");

namespace {

geometry::Rect toRect(const QRect& rect) {
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

}  // namespace

AppWindow::AppWindow(QStringList arguments, Start start, Timer timer, QWidget* parent)
    : QWidget(parent, Qt::Window), arguments_(std::move(arguments)), start_(std::move(start)), timer_(std::move(timer)) {
    if (!timer_) {
        timer_ = [this](std::chrono::milliseconds delay, std::function<void()> due) {
            QTimer::singleShot(delay, this, std::move(due));
        };
    }
    if (!native::sizesNatively()) setMinimumSize(minimum_);
}

AppWindow::~AppWindow() {
    // The content is the application's; it goes before the window does.
    delete content_.data();
    if (quitOnClose_) QCoreApplication::quit();
}

bool AppWindow::create(const QString& title, QPoint origin, QSize size) {
    const QScopedValueRollback self(resizingSelf_, true);
    setWindowTitle(title);
    move(origin);
    resize(size);
    // The native window exists from here on, still hidden.
    native::windowCreated(reinterpret_cast<void*>(winId()));
    created_ = true;
    if (startApplication()) return true;
    created_ = false;
    return false;
}

bool AppWindow::startApplication() {
    BootLog::write("creating the view controller");
    // The application may use the media framework from its entry on.
    initialiseMedia();
    AppEntryResult started;
    const QPointer<AppWindow> self(this);
    const auto ready = [self](QWidget* content) {
        if (self) {
            self->contentReady(content);
        } else {
            delete content;
        }
    };
    entering_ = true;
    const bool ok = start_ && start_(AppEntryArguments{arguments_, ScreenChannel::handlerFor(this), ready}, started);
    entering_ = false;
    const std::optional<QWidget*> early = std::exchange(earlyContent_, std::nullopt);
    if (!ok || (early && !*early)) {
        if (early) delete *early;
        BootLog::write("view controller has no engine or no view");
        return false;
    }
    // The plug-ins were in place before the entry ran; the lines keep the order a start is read by.
    BootLog::write("view controller created; registering plugins");
    BootLog::write("plugins registered");
    notify_ = std::move(started.notify);
    if (early) takeContent(*early);
    return true;
}

void AppWindow::contentReady(QWidget* content) {
    if (entering_) {
        earlyContent_ = content;
        return;
    }
    takeContent(content);
}

void AppWindow::takeContent(QWidget* content) {
    if (content_) {
        // Handed over once only; a second content has no place.
        delete content;
        return;
    }
    if (!content) {
        BootLog::write("view controller has no engine or no view");
        emit startFailed();
        return;
    }
    attachContent(content);
    BootLog::write("child content attached");
    // A hidden window never paints: the content in place is the first frame.
    QTimer::singleShot(0, this, [this] {
        BootLog::write("first frame; showing the window");
        showWindow();
    });
}

// GStreamer carries the application's WebRTC; it is initialised once, here, for the process.
void AppWindow::initialiseMedia() { gst_init(nullptr, nullptr); }

void AppWindow::attachContent(QWidget* content) {
    content_ = content;
    content->setParent(this);
    content->setGeometry(rect());
    content->installEventFilter(this);
    content->show();
    content->setFocus();
}

void AppWindow::showWindow() {
    // A hidden window's pending resize arrives with show().
    const QScopedValueRollback self(resizingSelf_, true);
    fitIntoWorkArea();
    show();
    ensureContentVisible();
    armViewWatchdog();
}

// Once per showing: whatever hid the content meanwhile without the hook seeing it (a hide while
// the window was minimised, restored without a resize), it comes back.
void AppWindow::armViewWatchdog() {
    if (native::armViewWatchdog(reinterpret_cast<void*>(winId()), unsigned(viewWatchdogDelay.count()))) return;
    timer_(viewWatchdogDelay, [self = QPointer(this)] {
        if (self) self->viewWatchdogDue();
    });
}

void AppWindow::viewWatchdogDue() {
    if (!content_ || !content_->isHidden() || !isVisible() || isMinimized()) return;
    BootLog::write("the view was still not showing one second in; putting it back");
    restoreContent();
}

void AppWindow::fitIntoWorkArea() {
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QScopedValueRollback self(resizingSelf_, true);
    const QRect frame = frameGeometry();
    const auto fitted = geometry::fitIntoWorkArea(toRect(frame), toRect(screen->availableGeometry()));
    if (fitted == toRect(frame)) return;
    resize(size() - QSize(frame.width() - fitted.width(), frame.height() - fitted.height()));
    move(fitted.left, fitted.top);
}

void AppWindow::ensureContentVisible() {
    if (content_ && content_->isHidden()) content_->show();
}

void AppWindow::restoreContent() {
    ensureContentVisible();
    if (content_) content_->update();
}

// The content is a child widget: whatever hides it while the window is shown, it comes back.
bool AppWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Hide && content_->isHidden() && isVisible() && !isMinimized()) {
        BootLog::write("the view was hidden while the window is shown; putting it back");
        QMetaObject::invokeMethod(this, &AppWindow::restoreContent, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void AppWindow::keepAwake(bool on) {
    if (!native::keepAwake(on)) qInfo("window: keep-awake is not available on this platform");
}

bool AppWindow::setFullscreen(bool on) {
    if (on == fullscreen_ || !created_) return fullscreen_;
    const QScopedValueRollback self(resizingSelf_, true);
    if (on) {
        if (!windowHandle() || !windowHandle()->screen()) return false;
        savedState_ = windowState();
        setWindowState(Qt::WindowFullScreen);
    } else {
        setWindowState(savedState_);
    }
    fullscreen_ = on;
    return fullscreen_;
}

void AppWindow::setTitle(const QString& title) {
    if (created_ && !title.isEmpty()) setWindowTitle(title);
}

void AppWindow::cascade(int step) {
    const int offset = geometry::cascadeOffset(step, 1.0);
    if (!created_ || offset == 0) return;
    move(pos() + QPoint(offset, offset));
}

void AppWindow::setSize(int width, int height, std::optional<int> minimumWidth, std::optional<int> minimumHeight) {
    if (minimumWidth) minimum_.setWidth(*minimumWidth);
    if (minimumHeight) minimum_.setHeight(*minimumHeight);
    if (!native::sizesNatively()) setMinimumSize(minimum_);
    if (!created_ || width <= 0 || height <= 0) return;
    const QScopedValueRollback self(resizingSelf_, true);
    resize(width, height);
    fitIntoWorkArea();
}

void AppWindow::resizeBy(int width, int height) {
    if (!created_ || (width == 0 && height == 0)) return;
    const auto grown = geometry::grownBy({this->width(), this->height()}, {width, height}, 1.0);
    const QScopedValueRollback self(resizingSelf_, true);
    resize(grown.width, grown.height);
}

void AppWindow::activate() {
    if (!created_) return;
    const QScopedValueRollback self(resizingSelf_, true);
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void AppWindow::minimize() {
    if (created_) showMinimized();
}

bool AppWindow::toggleMaximize() {
    if (!created_) return false;
    const QScopedValueRollback self(resizingSelf_, true);
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
    }
    return isMaximized();
}

void AppWindow::requestClose() {
    // The call is answered first; the window goes when the request is handled.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void AppWindow::startDrag() {
    if (windowHandle()) windowHandle()->startSystemMove();
}

void AppWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) reportMaximized();
}

void AppWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
    if (isMinimized()) return;
    ensureContentVisible();
    reportMaximized();
    if (!resizingSelf_) keepAspectAfterUserResize(event->oldSize());
}

void AppWindow::reportMaximized() {
    if (notify_ && !isMinimized()) notify_(QStringLiteral("maximized"), isMaximized());
}

// Where the native sizing messages cannot hold the ratio while a border is dragged, the size
// is corrected once the user's resize happened. The dimension the user changed stays and the
// other follows: a changed width (a side or a corner) fits the height, a changed height alone
// (the top or bottom edge) fits the width.
void AppWindow::keepAspectAfterUserResize(QSize before) {
    const auto asked = std::exchange(correction_, std::nullopt);
    if (native::sizesNatively() || !aspect_.active() || fullscreen_ || isMaximized() || !before.isValid()) return;
    // The window manager put the corrected size back: it refused the correction, and asking
    // again would only start a loop.
    if (asked && before == asked->to && size() == asked->from) return;
    const auto edge = before.width() == width() ? geometry::Edge::bottom : geometry::Edge::right;
    const geometry::Rect client{0, 0, width(), height()};
    const auto fitted = geometry::lockAspect(client, edge, client, client, 1.0, aspect_);
    const QSize target(fitted.width(), fitted.height());
    if (target == size()) return;
    correction_ = Correction{size(), target};
    const QScopedValueRollback self(resizingSelf_, true);
    resize(target);
}

void AppWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted()) return;
    native::keepAwake(false);
    // The process lives as long as this window, whatever other windows are open. The content
    // goes first, and the loop turns once more, so that the work it ends is not left waiting
    // past the exit.
    if (quitOnClose_) {
        delete content_.data();
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    }
}

bool AppWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (native::viewWatchdogDue(eventType.constData(), message)) {
        viewWatchdogDue();
        *result = 0;
        return true;
    }
    const native::FrameSettings settings{{minimum_.width(), minimum_.height()}, aspect_, fullscreen_};
    return native::windowMessage(eventType.constData(), message, settings, result);
}
