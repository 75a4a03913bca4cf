#pragma once

#include "models/app_release.h"

#include <QString>
#include <qcoro/qcorotask.h>

// What the areas that move the session itself may do to it beyond the state's public face. The
// state hands it only to those areas (sign-in, accounts, phones, local flags) as it makes them.
class SessionRoads {
public:
    // The common end of every sign-in road: the first load, whose failure after the client
    // holds a session is only logged.
    virtual QCoro::Task<> enterSignedIn() = 0;
    // Signed in from a resumed or restored session, its first load started; a failure of it
    // is logged as "<failureLog> (<error>)".
    virtual void enterResumed(const QString& failureLog) = 0;
    // Closes the session here; `signOut` drops its account card and the client's tokens too.
    virtual QCoro::Task<> endSession(bool signOut) = 0;
    // Another account takes over: every area forgets what named the last one.
    virtual void forgetIdentity() = 0;
    // A phone left the account for good: every area drops what it keeps of it.
    virtual void forgetPhone(const QString& id) = 0;
    // The phone list arrived: the first load is neither loading nor failed. Does not notify.
    virtual void devicesListed() = 0;
    // The service's release; one that blocks this version sets updateRequired for good.
    virtual void setRelease(AppRelease release) = 0;

protected:
    ~SessionRoads() = default;
};
