// The viewer's answer to a first Esc on the shell's stage, and the echoes that touches leave on
// the phone's picture.
#include "demo_stage.h"
#include "gallery_screen.h"

#include "shell/app_shell.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "viewer/device_stage.h"
#include "viewer/preview_loading_wave.h"
#include "viewer/touch_layer.h"
#include "viewer/viewer_screen.h"
#include "widgets/mock_android_home.h"
#include "util/detach.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The echoes of three touches as the input layer paints them over the picture: one a third of
// its fade gone, one just released, one held. (An echo is all but gone well before its fade ends.)
class EchoOverlay final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        constexpr qint64 now = 1000;
        constexpr qint64 fading = TouchLayer::echoFade.count() / 3;
        const auto at = [this](qreal x, qreal y) { return QPointF(x * width(), y * height()); };
        const TouchLayer::Echo echoes[] = {
            {at(0.3, 0.35), now - fading, false},
            {at(0.7, 0.5), now - 60, false},
            {at(0.45, 0.72), now - 120, true},
        };
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& echo : echoes) TouchLayer::paintEcho(painter, echo, now, AppColors::gold());
    }
};

// The drawn home screen at the phone's shape in the middle of the viewer's ground, the echoes over it.
class EchoPage final : public QWidget {
public:
    EchoPage() : home_(new MockAndroidHome(this)), echoes_(new EchoOverlay(this)) {}

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSizeF box = QSizeF(9, 16).scaled(QSizeF(size()) * 0.92, Qt::KeepAspectRatio);
        const QRect fitted = QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box).toRect();
        home_->setGeometry(fitted);
        echoes_->setGeometry(fitted);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromRgba(preview_loading::BlocksPainter::ground));
    }

private:
    MockAndroidHome* home_;
    EchoOverlay* echoes_;
};

const ViewerScreen* shownViewer(const QWidget* screen) {
    const auto found = screen->findChildren<ViewerScreen*>();
    return found.isEmpty() ? nullptr : found.first();
}

const bool viewerInputScreensAdded = gallery::add({
    // A first Esc on a bare picture: the tray's flag is up and the toast says how to leave.
    {.name = QStringLiteral("viewer-esc"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = gallery::demoShell,
     .shown = [](QWidget* screen, GalleryContext&) {
         gallery::pushDemoStage(screen);
         // Esc once the viewer holds the keys.
         auto* waiting = new QTimer(screen);
         QObject::connect(waiting, &QTimer::timeout, screen, [screen, waiting] {
             const ViewerScreen* viewer = shownViewer(screen);
             if (!viewer || !viewer->hasFocus()) return;
             waiting->stop();
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(const_cast<ViewerScreen*>(viewer), &esc);
         });
         waiting->start(20);
     },
     .ready = [](const QWidget* screen) {
         const ViewerScreen* viewer = shownViewer(screen);
         return viewer && viewer->trayOpen() && Toast::current() && Toast::current()->isVisible();
     }},
    // An app on the phone opens its camera: the viewer asks before lending the computer's.
    {.name = QStringLiteral("viewer-camera-question"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = gallery::demoShell,
     .shown = [](QWidget* screen, GalleryContext&) {
         gallery::pushDemoStage(screen);
         auto* waiting = new QTimer(screen);
         QObject::connect(waiting, &QTimer::timeout, screen, [screen, waiting] {
             const ViewerScreen* viewer = shownViewer(screen);
             if (!viewer || !viewer->isVisible()) return;
             waiting->stop();
             detach(ViewerCaptures::ask(const_cast<ViewerScreen*>(viewer), ViewerCaptures::Capture::camera, QStringLiteral("Work phone")),
                    QStringLiteral("gallery"));
         });
         waiting->start(20);
     },
     .ready = [](const QWidget* screen) { return screen->window()->findChild<ConfirmationSheet*>() != nullptr; }},
    // The echoes of three touches on the picture: one fading, one just released, one held.
    {.name = QStringLiteral("viewer-touch-echo"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new EchoPage; },
     .shown = {},
     .ready = [](const QWidget* screen) { return screen->isVisible(); }},
});

}  // namespace
