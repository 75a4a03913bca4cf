// The signed-out entry (side by side at a wide size, the welcome alone at a narrow one), and
// the update screen with and without the address shown after nothing could open it.
#include "gallery_screen.h"

#include "app/update_required_screen.h"
#include "models/app_release.h"
#include "platform/launcher.h"
#include "signin/entry_screen.h"
#include "widgets/primary_button.h"

namespace {

AppRelease tooOld() {
    return {.minimum = QStringLiteral("1.14.0"),
            .latest = QStringLiteral("1.14.2"),
            .url = QStringLiteral("https://downloads.orvane.example/windows/OrvaneCloud-Setup-1.14.2.exe"),
            .message = {},
            .sha256 = {},
            .size = {}};
}

bool shows(const QWidget* screen, const QString& name) {
    const QWidget* found = gallery::findNamed(screen, name);
    return found && found->isVisible();
}

GalleryScreen updateScreen(const QString& name, bool fallback) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) -> QWidget* { return new UpdateRequiredScreen(tooOld()); },
            .shown =
                [fallback](QWidget* screen, GalleryContext&) {
                    if (!fallback) return;
                    // Nothing may open a browser from the gallery: the opener refuses.
                    Launcher::setOpener([](const std::string&, std::string& error) {
                        error = "no handler in the gallery";
                        return false;
                    });
                    if (auto* button = screen->findChild<PrimaryButton*>()) button->activate();
                },
            .ready = [fallback](const QWidget* screen) {
                return shows(screen, UpdateRequiredScreen::title) &&
                       shows(screen, UpdateRequiredScreen::fallbackNote) == fallback;
            }};
}

GalleryScreen entryScreen(const QString& name, std::optional<QSize> size) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = false,
            .build = [](GalleryContext&) -> QWidget* { return new EntryScreen(std::nullopt, false); },
            .shown = {},
            .ready = [](const QWidget* screen) {
                const auto* entry = qobject_cast<const EntryScreen*>(screen);
                return entry && entry->layout() == EntryScreen::layoutFor(entry->width(), entry->onboardingSeen());
            },
            .size = size};
}

const bool entryScreensAdded = gallery::add({
    entryScreen(QStringLiteral("entry"), std::nullopt),
    // Below the side-by-side width a first start shows the slides alone.
    entryScreen(QStringLiteral("entry-narrow"), QSize(900, 700)),
    updateScreen(QStringLiteral("update-required"), false),
    updateScreen(QStringLiteral("update-required-address"), true),
});

}  // namespace
