// The viewer's figures and side column: a streaming phone with its statistics box, the side
// panel's Files and Settings pages in a phone window and in the main window, and the
// connection indicator in each of its states.
#include "demo_stage.h"
#include "gallery_renderer.h"
#include "gallery_screen.h"
#include "gallery_standin.h"

#include "files/files_screen.h"
#include "phones/device_settings.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "support/test_clock.h"
#include "viewer/connection_indicator.h"
#include "viewer/preview_loading.h"
#include "viewer/stats_box.h"
#include "viewer/viewer_screen.h"
#include "viewer/viewer_side_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

const ViewerScreen* viewerOf(const QWidget* screen) {
    const auto found = screen->findChildren<ViewerScreen*>();
    return found.isEmpty() ? qobject_cast<const ViewerScreen*>(screen) : found.first();
}

QCoro::Task<> showStatistics(AppState& state) {
    auto change = [](Preferences& preferences) { preferences.showStats = true; };
    co_await state.preferences().updatePreferences(change);
}

// The seed's running phone, live with the statistics box on. The stream's figures need real
// time to pass; the viewer's tick needs its clock to, so the clock follows the wall.
GalleryScreen withStatistics() {
    return {.name = QStringLiteral("viewer-stats"),
            .frame = GalleryScreen::Frame::window,
            .signedIn = true,
            .build = [](GalleryContext& context) -> QWidget* {
                if (!gallery::phoneAnswers({{"media", "video"}})) return nullptr;
                if (GalleryRenderer::runWithin(showStatistics(context.state), 5s)) return nullptr;
                // The first live stream starts the getting-started tour, whose scrim would hide the box.
                if (GalleryRenderer::runWithin(context.state.preferences().markViewerTourSeen(), 5s)) return nullptr;
                return new ViewerScreen(QStringLiteral("ph-1001"), ViewerChrome::window);
            },
            .shown = [](QWidget* screen, GalleryContext& context) {
                auto* pace = new QTimer(screen);
                QObject::connect(pace, &QTimer::timeout, screen, [&clock = context.clock] { clock.advance(1s); });
                pace->start(1000);
            },
            .ready = [](const QWidget* screen) {
                const ViewerScreen* viewer = viewerOf(screen);
                const StatsBox* box = viewer ? viewer->statsBox() : nullptr;
                // Two readings after the first: the interval's rates are known.
                return box && box->isVisible() && viewer->pictureShown() && viewer->audioReady() && box->lines().size() >= 2 &&
                       box->lines().at(1).contains(QStringLiteral(" kbps")) && box->lines().at(1).contains(QStringLiteral(" fps"));
            },
            .size = std::nullopt,
            .fits = {},
            .liveFigures = true};
}

// The demo's phone with a page of the side panel open.
GalleryScreen sidePage(const QString& name, ViewerChrome chrome, ViewerSide side) {
    return {.name = name,
            .frame = chrome == ViewerChrome::window ? GalleryScreen::Frame::window : GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [chrome](GalleryContext& context) -> QWidget* {
                return gallery::demoPastTheTour(context) ? new ViewerScreen(QStringLiteral("ph-1001"), chrome) : nullptr;
            },
            .shown = [side](QWidget* screen, GalleryContext&) {
                QTimer::singleShot(0, screen, [screen, side] {
                    if (auto* viewer = const_cast<ViewerScreen*>(viewerOf(screen))) {
                        if (side == ViewerSide::files) viewer->openFiles(QStringLiteral("/sdcard/DCIM/Screenshots"));
                        else viewer->openSide(side);
                    }
                });
            },
            .ready = [side](const QWidget* screen) {
                const ViewerScreen* viewer = viewerOf(screen);
                const ViewerSidePanel* panel = viewer ? viewer->sidePanel() : nullptr;
                const SidePanelPages* pages = panel ? panel->pages(side) : nullptr;
                if (!pages || !pages->isVisible() || !viewer->demo()) return false;
                // The settings page reads the phone's proxy and the device profiles as it opens;
                // either palette must show them read.
                return side != ViewerSide::settings ||
                       (gallery::proxiesRead(screen->window()) && AppScope::read(viewer).phones().deviceProfilesLoaded());
            }};
}

// Every state of the indicator on the viewer's dark ground.
class IndicatorSheet final : public QWidget {
public:
    IndicatorSheet() {
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(32, 32, 32, 32);
        grid->setHorizontalSpacing(24);
        grid->setVerticalSpacing(16);
        const std::pair<ConnectionQuality::Value, int> states[] = {
            {ConnectionQuality::excellent, 24}, {ConnectionQuality::good, 96}, {ConnectionQuality::fair, 240},
            {ConnectionQuality::poor, 420},     {ConnectionQuality::bad, 860}, {ConnectionQuality::reconnecting, 1240},
        };
        int row = 0;
        for (const auto& [quality, ms] : states) grid->addWidget(new ConnectionIndicator(quality, ms, this), row++, 0, Qt::AlignLeft);
        auto* box = new StatsBox(this);
        box->setLines({QStringLiteral("~57 ms · rtt 40 · buf 12 · dec 3 · a/v +21 · direct"),
                       QStringLiteral("got 30 fps · made 58/60 · 1800 kbps · of 5000"), QStringLiteral("connecting…")},
                      ConnectionQuality::good);
        grid->addWidget(box, 0, 1, 3, 1, Qt::AlignLeft | Qt::AlignTop);
        grid->setColumnStretch(2, 1);
        grid->setRowStretch(row, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromRgba(preview_loading::BlocksPainter::ground));
    }
};

const bool viewerStatsScreensAdded = gallery::add({
    withStatistics(),
    sidePage(QStringLiteral("viewer-side-files-window"), ViewerChrome::window, ViewerSide::files),
    sidePage(QStringLiteral("viewer-side-settings-window"), ViewerChrome::window, ViewerSide::settings),
    sidePage(QStringLiteral("viewer-side-files"), ViewerChrome::inApp, ViewerSide::files),
    sidePage(QStringLiteral("viewer-side-settings"), ViewerChrome::inApp, ViewerSide::settings),
    {.name = QStringLiteral("viewer-connection-indicator"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new IndicatorSheet(); },
     .shown = {},
     .ready = [](const QWidget* screen) { return screen->isVisible(); }},
});

}  // namespace
