// The viewer's getting-started tour, one screen per step over a compact main window with the
// floating button and over a phone window, its first and last steps on the shell's stage; and
// the viewer's two sheets: "Switch phone" and "Turn on a proxy".
#include "demo_stage.h"
#include "gallery_renderer.h"
#include "gallery_screen.h"

#include "shell/app_shell.h"
#include "state/app_state.h"
#include "state/preferences_area.h"
#include "state/proxies_area.h"
#include "util/detach.h"
#include "viewer/proxy_pick_sheet.h"
#include "viewer/viewer_panel_rows.h"
#include "viewer/viewer_screen.h"
#include "viewer/viewer_tour.h"
#include "widgets/app_sheet_route.h"
#include "widgets/phone_picker_sheet.h"
#include "widgets/press_scale.h"

#include <QPainter>
#include <QTimer>

namespace {

const ViewerScreen* tourViewerIn(const QWidget* screen) {
    const auto found = screen->findChildren<ViewerScreen*>();
    return found.isEmpty() ? qobject_cast<const ViewerScreen*>(screen) : found.first();
}

// The floating button, and the tour not yet seen (other screens of the run mark it seen).
QCoro::Task<> floatingButton(AppState& state) {
    state.preferences().resetViewerTour();
    auto change = [](Preferences& preferences) {
        preferences.controlStyle = ControlStyle::floating;
        preferences.extras.remove(QStringLiteral("viewer_tour"));
    };
    co_await state.preferences().updatePreferences(change);
}

// Where the tour is drawn: the compact main window with the floating button, a phone window
// with its folded rail, and the shell's stage, where the viewer is wide and keeps its panel.
enum class TourHost { compact, window, stage };

// The demo draws the phone's home screen: the tour needs no stream.
GalleryScreen tourStep(TourHost host, int step) {
    const QString prefix = host == TourHost::window  ? QStringLiteral("viewer-tour-window-")
                           : host == TourHost::stage ? QStringLiteral("viewer-tour-stage-")
                                                     : QStringLiteral("viewer-tour-");
    GalleryScreen screen{
        .name = prefix + QString::number(step + 1),
        .frame = host == TourHost::window ? GalleryScreen::Frame::window : GalleryScreen::Frame::root,
        .signedIn = true,
        .build = [host](GalleryContext& context) -> QWidget* {
            context.state.setDemoMode(true);
            if (GalleryRenderer::runWithin(floatingButton(context.state), std::chrono::seconds(5))) return nullptr;
            // Not the stage's usual shell: that one starts past the tour.
            if (host == TourHost::stage) return new AppShell();
            return new ViewerScreen(QStringLiteral("ph-1001"), host == TourHost::window ? ViewerChrome::window : ViewerChrome::inApp);
        },
        .shown = [host, step](QWidget* screen, GalleryContext&) {
            if (host == TourHost::stage) gallery::pushDemoStage(screen);
            auto* poll = new QTimer(screen);
            QObject::connect(poll, &QTimer::timeout, screen, [screen, poll, step] {
                const ViewerScreen* viewer = tourViewerIn(screen);
                ViewerTour* tour = viewer ? viewer->tour() : nullptr;
                // The controls placed: the orb, or the panel of a wide viewer.
                if (!tour || !(viewer->controlOrb() || viewer->viewerPanel())) return;
                poll->stop();
                while (tour->index() < step) tour->next();
            });
            poll->start(50);
        },
        .ready = [step](const QWidget* screen) {
            const ViewerScreen* viewer = tourViewerIn(screen);
            const ViewerTour* tour = viewer ? viewer->tour() : nullptr;
            if (!tour || tour->index() != step || !tour->card()->isVisible()) return false;
            // The panel's rows settled: its proxy row spins while the phone's proxy is read.
            for (const PanelAction* row : screen->findChildren<PanelAction*>())
                if (row->isVisible() && row->spinning()) return false;
            return true;
        }};
    if (host == TourHost::compact) screen.size = QSize(720, 900);
    if (host == TourHost::window) screen.size = QSize(560, 900);
    return screen;
}

// A plain page under a sheet opened over it once shown.
class SheetPage final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette().window()); }
};

template <typename Sheet>
bool sheetShown(const QWidget* screen) {
    for (const Sheet* sheet : screen->window()->findChildren<Sheet*>()) {
        if (sheet->isVisible()) return true;
    }
    return false;
}

QCoro::Task<> offerSavedProxies(QPointer<QWidget> page, AppState& state) {
    co_await state.proxies().loadSavedProxies();
    if (!page) co_return;
    const QList<SavedProxy> offered = state.proxies().savedProxies();
    co_await showAppSheet(page, [offered](QWidget* scope) { return new ProxyPickSheet(offered, scope); });
}

const bool viewerTourScreensAdded = gallery::add({
    tourStep(TourHost::compact, 0),
    tourStep(TourHost::compact, 1),
    tourStep(TourHost::compact, 2),
    tourStep(TourHost::compact, 3),
    tourStep(TourHost::window, 0),
    tourStep(TourHost::window, 1),
    tourStep(TourHost::window, 2),
    tourStep(TourHost::window, 3),
    tourStep(TourHost::stage, 0),
    tourStep(TourHost::stage, 3),
    {.name = QStringLiteral("viewer-switch-phone"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new SheetPage; },
     .shown = [](QWidget* screen, GalleryContext&) {
         detach([](QPointer<QWidget> page) -> QCoro::Task<> {
             if (page) co_await pickOtherPhone(page, QStringLiteral("ph-1001"));
         }(screen), QStringLiteral("gallery"));
     },
     .ready = [](const QWidget* screen) {
         for (const PhonePickerSheet* sheet : screen->window()->findChildren<PhonePickerSheet*>()) {
             if (sheet->isVisible() && sheet->rows().size() >= 2 && sheet->rows().first()->isVisible()) return true;
         }
         return false;
     }},
    {.name = QStringLiteral("viewer-proxy-pick"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new SheetPage; },
     .shown = [](QWidget* screen, GalleryContext& context) {
         detach(offerSavedProxies(screen, context.state), QStringLiteral("gallery"));
     },
     .ready = [](const QWidget* screen) { return sheetShown<ProxyPickSheet>(screen); }},
});

}  // namespace
