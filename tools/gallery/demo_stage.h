#pragma once

#include "gallery_renderer.h"
#include "gallery_screen.h"

#include "shell/app_shell.h"
#include "state/app_state.h"
#include "state/preferences_area.h"
#include "viewer/device_stage.h"
#include "widgets/navigator.h"

#include <QTimer>

namespace gallery {

// The account in demo mode, past the viewer's getting-started tour, which has screens of its
// own; whether it is.
inline bool demoPastTheTour(GalleryContext& context) {
    context.state.setDemoMode(true);
    return !GalleryRenderer::runWithin(context.state.preferences().markViewerTourSeen(), std::chrono::seconds(5));
}

// The shell in demo mode, for screens that put the demo phone on its stage.
inline QWidget* demoShell(GalleryContext& context) { return demoPastTheTour(context) ? new AppShell() : nullptr; }

// Straight onto the pane: the gallery draws window frames but can start no phone window.
inline void pushDemoStage(QWidget* screen) {
    QTimer::singleShot(0, screen, [screen] {
        if (auto* shell = qobject_cast<AppShell*>(screen); shell && shell->pane())
            shell->pane()->push(new DeviceStage(QStringLiteral("ph-1001")));
    });
}

}  // namespace gallery
