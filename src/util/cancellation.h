#pragma once

#include <exception>
#include <functional>

// The owner's word that it no longer wants some work. Shared with the work, which may outlive
// the owner's interest in it: the work asks it before each step and, while a request of its is
// open, leaves the way to end that request here, so a cancel ends it at once instead of letting
// the transfer run to its end. Serves one request at a time: work running several at once takes
// one per request.
class Cancellation {
public:
    virtual ~Cancellation() = default;

    bool isCancelled() const { return cancelled_; }
    // Aborts the request in flight, if any; the work fails "cancelled". For good. A cancel once
    // the work has ended does nothing.
    void cancel();

    // Set by the work while a request is open.
    std::function<void()> abortInFlight;

private:
    bool cancelled_ = false;
};

// A failure that can tell it only ended work whose owner cancelled it. That one is nobody's
// fault: nothing shows it or logs it.
class CancellableFailure : public std::exception {
public:
    virtual bool isCancelled() const { return false; }
};

// Whether `failure` is the end of cancelled work.
bool isCancellation(std::exception_ptr failure);
