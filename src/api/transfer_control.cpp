#include "api/transfer_control.h"

#include <utility>

void TransferControl::cancel() {
    cancelled_ = true;
    // Taken first: the abort fails the transfer, which may clear or replace the member.
    if (auto abort = std::exchange(abortInFlight, nullptr)) abort();
}
