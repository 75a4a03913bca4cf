#pragma once

#include <qcoro/qcorotask.h>

// The Google sign-in component. Desktop sign-in runs in the browser and keeps nothing, so
// signing it out completes at once.
namespace GoogleAuth {

QCoro::Task<> signOut();

}  // namespace GoogleAuth
