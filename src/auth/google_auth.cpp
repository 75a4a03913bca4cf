#include "auth/google_auth.h"

#include "auth/google_browser_sign_in.h"
#include "auth/google_desktop_auth.h"

QCoro::Task<> GoogleAuth::signOut() { co_return; }

std::shared_ptr<GoogleBrowserSignIn> GoogleAuth::startInBrowser() { return GoogleDesktopAuth::start(); }
