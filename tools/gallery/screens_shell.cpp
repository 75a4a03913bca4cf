// The signed-in shell: seated beside the sidebar, with the sidebar over the pane in a narrow
// window (at 899 x 700), a toast with an action over it, and the keyboard shortcuts lists.
#include "gallery_screen.h"

#include "shell/app_shell.h"
#include "desktop/window_frame.h"
#include "shell/shell_tab.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "widgets/shortcuts_dialog.h"
#include "widgets/toast.h"

#include <QTimer>
#include <QWidget>

namespace {

const AppShell* shellIn(const QWidget* screen) { return qobject_cast<const AppShell*>(screen); }

bool shellShown(const QWidget* screen) {
    const AppShell* shell = shellIn(screen);
    return shell && shell->isVisible() && shell->sectionPage(ShellTab::devices);
}

bool dialogOpen(const QWidget* screen) {
    const auto* route = screen->window()->findChild<ShortcutsDialogRoute*>();
    return route && route->isVisible() && route->card()->isVisible();
}

GalleryScreen shortcuts(const QString& name, bool phone) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
            .shown = [phone](QWidget* screen, GalleryContext&) {
                detach(showShortcutsDialog(screen, phone), QStringLiteral("gallery"));
            },
            .ready = [](const QWidget* screen) { return shellShown(screen) && dialogOpen(screen); }};
}

const bool shellScreensAdded = gallery::add({
    {.name = QStringLiteral("shell"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
     .shown = {},
     .ready = shellShown},
    // Below 900 wide the sidebar opens over the pane.
    {.name = QStringLiteral("shell-overlay"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
     .shown = [](QWidget* screen, GalleryContext&) {
         // The title bar's sidebar button, once the shell has published it after its first frame.
         QTimer::singleShot(0, screen, [] {
             if (const auto& actions = WindowFrame::actions(); actions && actions->onSidebar) actions->onSidebar();
         });
     },
     .ready = [](const QWidget* screen) { return shellShown(screen) && shellIn(screen)->overlayOpen(); },
     .size = QSize(899, 700)},
    // Held on screen for the picture: a toast leaves after a few seconds.
    {.name = QStringLiteral("shell-toast"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
     .shown = [](QWidget* screen, GalleryContext&) {
         QTimer::singleShot(0, screen, [screen] {
             Toast::Options options;
             options.icon = &AppIcons::clock;
             options.actionLabel = QStringLiteral("Undo");
             options.duration = std::chrono::minutes(5);
             Toast::show(screen, QStringLiteral("Shop is hidden until tomorrow"), std::move(options));
         });
     },
     .ready = [](const QWidget* screen) { return shellShown(screen) && Toast::current() && Toast::current()->isVisible(); }},
    shortcuts(QStringLiteral("shortcuts"), false),
    shortcuts(QStringLiteral("shortcuts-phone"), true),
});

}  // namespace
