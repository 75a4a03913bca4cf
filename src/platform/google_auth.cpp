#include "platform/google_auth.h"

QCoro::Task<> GoogleAuth::signOut() { co_return; }
