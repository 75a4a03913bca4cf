// The main window's start: the splash before and after its spinner shows.
#include "gallery_screen.h"
#include "support/test_clock.h"

#include "app/splash_screen.h"
#include "widgets/spinner.h"

#include <QWidget>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Past the spinner's delay, short of the time a splash leading to the entry stays.
constexpr auto spinnerShown = 800ms;
static_assert(spinnerShown > SplashScreen::spinnerDelay && spinnerShown < SplashScreen::minimumShown);

bool spinnerShowing(const QWidget* screen) {
    const auto* spinner = screen->findChild<Spinner*>();
    return spinner && spinner->isVisible();
}

bool brandShowing(const QWidget* screen) { return gallery::findNamed(screen, SplashScreen::productName) != nullptr; }

const bool appScreensAdded = gallery::add({
    // Nothing is stored, so the restore fails at once and the splash waits out its minimum
    // time, which the still clock never reaches.
    {.name = QStringLiteral("splash"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) { return new SplashScreen; },
     .shown = {},
     .ready = [](const QWidget* screen) { return brandShowing(screen) && !spinnerShowing(screen); }},
    {.name = QStringLiteral("splash-spinner"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) { return new SplashScreen; },
     .shown = [](QWidget*, GalleryContext& context) { context.clock.advance(spinnerShown); },
     .ready = [](const QWidget* screen) { return brandShowing(screen) && spinnerShowing(screen); }},
});

}  // namespace
