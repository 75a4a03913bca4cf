// The phone viewer's loader (at once, from 10 s and from 15 s), its problem card, a phone on
// the shell's stage, and a streaming phone in a window of its own: its video contained or
// covering the window, and a phone that sends PNG frames.
#include "gallery_renderer.h"
#include "demo_stage.h"
#include "gallery_screen.h"
#include "gallery_standin.h"

#include "state/preferences_area.h"
#include "stream/video_renderer.h"
#include "viewer/picture_box.h"
#include "shell/app_shell.h"
#include "state/app_state.h"
#include "support/test_clock.h"
#include "viewer/device_stage.h"
#include "viewer/preview_loading.h"
#include "viewer/stream_problem_card.h"
#include "viewer/viewer_screen.h"
#include "widgets/mock_android_home.h"
#include "widgets/navigator.h"

#include <QBuffer>
#include <QJsonObject>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A phone's last known screen: the drawn home screen at a phone's size.
QByteArray lastScreen() {
    MockAndroidHome home;
    home.resize(360, 640);
    QImage picture(home.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    home.render(&picture);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The loader where the viewer puts it: at the phone's shape in the middle of the dark ground.
class LoaderPage final : public QWidget {
public:
    explicit LoaderPage(PreviewLoading* loader) : loader_(loader) { loader->setParent(this); }
    PreviewLoading* loader() const { return loader_; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSizeF box = QSizeF(9, 16).scaled(QSizeF(size()) * 0.92, Qt::KeepAspectRatio);
        loader_->setGeometry(QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box).toRect());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromRgba(preview_loading::BlocksPainter::ground));
    }

private:
    PreviewLoading* loader_;
};

GalleryScreen loaderAt(const QString& name, std::chrono::milliseconds after) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = false,
            .build =
                [](GalleryContext&) -> QWidget* {
                    PreviewLoading::Inputs inputs;
                    inputs.picture = lastScreen();
                    inputs.place = QStringLiteral("USA");
                    inputs.retry = [] {};
                    inputs.saver = [] {};
                    return new LoaderPage(new PreviewLoading(inputs));
                },
            .shown = [after](QWidget*, GalleryContext& context) { context.clock.advance(after); },
            .ready = [after](const QWidget* screen) {
                const auto* page = static_cast<const LoaderPage*>(screen);
                const PreviewLoading* loader = page->loader();
                // The last screen is decoded off the UI thread, and handed over once it is.
                return loader->isVisible() && !loader->painter().grid().blocks.isEmpty() && loader->painter().hasPicture() &&
                       loader->noticed() == (after >= PreviewLoading::noticeAfter) &&
                       loader->slow() == (after >= PreviewLoading::slowAfter);
            }};
}

const ViewerScreen* viewerIn(const QWidget* screen) {
    const auto found = screen->findChildren<ViewerScreen*>();
    return found.isEmpty() ? qobject_cast<const ViewerScreen*>(screen) : found.first();
}

// These screens show the viewer past its getting-started tour, which has screens of its own.
QCoro::Task<> chooseFit(AppState& state, StreamFit fit) {
    auto change = [fit](Preferences& preferences) {
        preferences.fit = fit;
        preferences.extras.insert(QStringLiteral("viewer_tour"), 1);
    };
    co_await state.preferences().updatePreferences(change);
}

QCoro::Task<> chooseStyle(AppState& state, ControlStyle style) {
    auto change = [style](Preferences& preferences) {
        preferences.controlStyle = style;
        preferences.fit = StreamFit::contain;
        preferences.extras.insert(QStringLiteral("viewer_tour"), 1);
    };
    co_await state.preferences().updatePreferences(change);
}

// The picture shows and the phone's sound has come, which adds its control to the panel.
bool streamingIn(const QWidget* screen) {
    const ViewerScreen* viewer = viewerIn(screen);
    const PictureBox* box = viewer ? viewer->pictureBox() : nullptr;
    return viewer && viewer->pictureShown() && viewer->audioReady() && box && box->isVisible() && box->renderer() &&
           !box->renderer()->frame().isNull();
}

// The seed's running phone inside the main window: wide with the panel's column, or compact
// with the handle of `style`, and with the tray open.
GalleryScreen inApp(const QString& name, ControlStyle style, std::optional<QSize> size, bool tray) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [style](GalleryContext& context) -> QWidget* {
                if (!gallery::phoneAnswers({{"media", "video"}})) return nullptr;
                if (GalleryRenderer::runWithin(chooseStyle(context.state, style), std::chrono::seconds(5))) return nullptr;
                return new ViewerScreen(QStringLiteral("ph-1001"), ViewerChrome::inApp);
            },
            // Once the picture shows, back opens the tray and the clock runs it to its end.
            .shown = [tray](QWidget* screen, GalleryContext& context) {
                if (!tray) return;
                auto* poll = new QTimer(screen);
                TestClock* clock = &context.clock;
                QObject::connect(poll, &QTimer::timeout, screen, [screen, poll, clock] {
                    if (!streamingIn(screen)) return;
                    poll->stop();
                    const_cast<ViewerScreen*>(viewerIn(screen))->holdBack();
                    clock->advance(ViewerScreen::trayOpenTime + std::chrono::milliseconds(50));
                });
                poll->start(50);
            },
            .ready = [style, tray](const QWidget* screen) {
                if (!streamingIn(screen)) return false;
                const ViewerScreen* viewer = viewerIn(screen);
                if (tray) return viewer->controlTray() && viewer->trayValue() == 1.0;
                if (viewer->chromeLayout().wide) return viewer->panelSlot() != nullptr;
                return style == ControlStyle::floating ? viewer->controlOrb() != nullptr : viewer->edgeTab() != nullptr;
            },
            .size = size};
}

// The seed's running phone, live in a phone window: video fitted by `fit`, or PNG frames.
GalleryScreen streaming(const QString& name, StreamFit fit, bool pngFrames) {
    return {.name = name,
            .frame = GalleryScreen::Frame::window,
            .signedIn = true,
            .build = [fit, pngFrames](GalleryContext& context) -> QWidget* {
                if (!gallery::phoneAnswers({{"media", pngFrames ? "png" : "video"}})) return nullptr;
                if (GalleryRenderer::runWithin(chooseFit(context.state, fit), std::chrono::seconds(5))) return nullptr;
                return new ViewerScreen(QStringLiteral("ph-1001"), ViewerChrome::window);
            },
            .shown = {},
            .ready = [pngFrames](const QWidget* screen) {
                const ViewerScreen* viewer = viewerIn(screen);
                const PictureBox* box = viewer ? viewer->pictureBox() : nullptr;
                if (!viewer || !viewer->pictureShown() || !viewer->audioReady() || !box || !box->isVisible()) return false;
                if (pngFrames) return !box->pngImage().isNull();
                return box->renderer() && !box->renderer()->frame().isNull();
            }};
}

const bool viewerScreensAdded = gallery::add({
    loaderAt(QStringLiteral("viewer-loader"), 0ms),
    loaderAt(QStringLiteral("viewer-loader-10s"), PreviewLoading::noticeAfter),
    loaderAt(QStringLiteral("viewer-loader-15s"), PreviewLoading::slowAfter),
    // A phone that is not on the account does not come up: the problem card over the loader.
    {.name = QStringLiteral("viewer-problem"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext& context) -> QWidget* {
         if (GalleryRenderer::runWithin(context.state.preferences().markViewerTourSeen(), std::chrono::seconds(5))) return nullptr;
         return new ViewerScreen(QStringLiteral("ph-gone"));
     },
     .shown = {},
     .ready = [](const QWidget* screen) {
         const ViewerScreen* viewer = viewerIn(screen);
         return viewer && viewer->problemCard() && viewer->problemCard()->isVisible();
     }},
    // The shell's stage with a phone on it; the demo draws the phone's home screen.
    {.name = QStringLiteral("viewer-stage"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = gallery::demoShell,
     .shown = [](QWidget* screen, GalleryContext&) { gallery::pushDemoStage(screen); },
     .ready = [](const QWidget* screen) {
         const auto* stage = screen->findChild<DeviceStage*>();
         const auto homes = stage ? stage->findChildren<MockAndroidHome*>() : QList<MockAndroidHome*>();
         return stage && stage->isVisible() && stage->bar() && !homes.isEmpty() && homes.first()->isVisible();
     }},
    streaming(QStringLiteral("viewer-contain"), StreamFit::contain, false),
    streaming(QStringLiteral("viewer-cover"), StreamFit::cover, false),
    streaming(QStringLiteral("viewer-png"), StreamFit::contain, true),
    inApp(QStringLiteral("viewer-wide"), ControlStyle::floating, std::nullopt, false),
    inApp(QStringLiteral("viewer-compact-orb"), ControlStyle::floating, QSize(720, 900), false),
    inApp(QStringLiteral("viewer-compact-tab"), ControlStyle::edgeTab, QSize(720, 900), false),
    inApp(QStringLiteral("viewer-compact-tray"), ControlStyle::floating, QSize(720, 900), true),
});

}  // namespace
