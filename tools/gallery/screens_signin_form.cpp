// The sign-in form in both of its forms: a page of its own, and beside the welcome panel.
#include "gallery_screen.h"

#include "signin/login_screen.h"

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
    {.name = QStringLiteral("signin-form-beside-welcome"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new LoginScreen(true); },
     .shown = {},
     .ready = formShown},
});

}  // namespace
