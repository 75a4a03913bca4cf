/*
 * Builds a phone window's pages and the step before it closes, which awaits the viewer's last
 * screen.
 */
#include "viewer/viewer_window_pages.h"

#include "viewer/preview_loading.h"
#include "viewer/viewer_screen.h"

ViewerWindowContent::Pages viewerWindowPages() {
    return {.phone = [](const QString& phoneId,
                        std::function<void()> close) -> QWidget* { return new ViewerScreen(phoneId, ViewerChrome::window, std::move(close)); },
            .waiting = []() -> QWidget* { return new PreviewLoading({}); },
            .beforeClosing = [](QWidget* page) -> QCoro::Task<> {
                // findChild looks below `page`, not at `page` itself; with no viewer there,
                // nothing is awaited.
                if (auto* viewer = page->findChild<ViewerScreen*>()) co_await viewer->lastScreen().keepBeforeLeaving();
            }};
}
