#include "platform/google_auth.h"

namespace {
int signOuts = 0;
}

QCoro::Task<> GoogleAuth::signOut() {
    ++signOuts;
    co_return;
}

int GoogleAuth::signOutCount() { return signOuts; }
