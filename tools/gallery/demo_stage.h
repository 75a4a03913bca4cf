#pragma once

#include "gallery_screen.h"

#include "shell/app_shell.h"
#include "state/app_state.h"
#include "viewer/device_stage.h"
#include "widgets/navigator.h"

#include <QTimer>

namespace gallery {

// The shell in demo mode, for screens that put the demo phone on its stage.
inline QWidget* demoShell(GalleryContext& context) {
    context.state.setDemoMode(true);
    return new AppShell();
}

// Straight onto the pane: the gallery draws window frames but can start no phone window.
inline void pushDemoStage(QWidget* screen) {
    QTimer::singleShot(0, screen, [screen] {
        if (auto* shell = qobject_cast<AppShell*>(screen); shell && shell->pane())
            shell->pane()->push(new DeviceStage(QStringLiteral("ph-1001")));
    });
}

}  // namespace gallery
