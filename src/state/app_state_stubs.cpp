#include "state/app_state.h"

QCoro::Task<> AppState::loseSession() {
    ++sessionLosses_;
    co_return;
}

QCoro::Task<> AppState::loadRelease() {
    ++releaseLoads_;
    co_return;
}

QCoro::Task<> AppState::loadWallet() { co_return; }
