// The sign-in form in both of its forms: a page of its own, and beside the welcome panel.
#include "gallery_screen.h"

#include "platform/launcher.h"
#include "signin/login_screen.h"
#include "util/detach.h"

namespace {

bool formShown(const QWidget* screen) {
    return gallery::findNamed(screen, QStringLiteral("Continue with Google")) != nullptr &&
           gallery::findNamed(screen, QStringLiteral("Sign in with a passkey")) != nullptr;
}

const bool signInFormAdded = gallery::add({
    {.name = QStringLiteral("signin-form"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new LoginScreen(false); },
     .shown = {},
     .ready = formShown},
    // "Continue with Google" while the browser is in front: the form under its waiting sheet.
    {.name = QStringLiteral("signin-google-browser"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new LoginScreen(false); },
     .shown =
         [](QWidget* screen, GalleryContext&) {
             // No browser starts from the gallery: the opener takes the address and does nothing.
             Launcher::setOpener([](const std::string&, std::string&) { return true; });
             if (auto* form = qobject_cast<LoginScreen*>(screen)) detach(form->googleSignIn(), QStringLiteral("gallery"));
         },
     .ready =
         [](const QWidget* screen) {
             const QWidget* again = gallery::findNamed(screen->window(), QStringLiteral("Open the page again"));
             return again && again->isVisible();
         }},
    {.name = QStringLiteral("signin-form-beside-welcome"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new LoginScreen(true); },
     .shown = {},
     .ready = formShown},
});

}  // namespace
