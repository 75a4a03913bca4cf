#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

class GoogleBrowserSignIn;

// The Google sign-in component of this platform: sign-in runs in the default browser
// (GoogleBrowserSignIn) and keeps nothing, so signing it out completes at once.
namespace GoogleAuth {

inline constexpr bool supported = true;

QCoro::Task<> signOut();
// Starts a sign-in in the browser, ending the one under way, if any.
std::shared_ptr<GoogleBrowserSignIn> startInBrowser();

}  // namespace GoogleAuth
