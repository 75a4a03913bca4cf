#include "util/cancellation.h"

#include <utility>

void Cancellation::cancel() {
    cancelled_ = true;
    // Taken first: the abort fails the work, which may clear or replace the member.
    if (auto abort = std::exchange(abortInFlight, nullptr)) abort();
}

bool isCancellation(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const CancellableFailure& error) {
        return error.isCancelled();
    } catch (...) {
    }
    return false;
}
