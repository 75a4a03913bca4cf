#include "support/fake_realtime_channel.h"

#include <qcoro/qcorosignal.h>

namespace test {

QCoro::Task<> FakeRealtimeChannel::connect() {
    if (running_ || disposed) co_return;
    running_ = true;
    ++connects;
    report(true);
    co_await qCoro(this, &FakeRealtimeChannel::loopEnded);
    running_ = false;
    ending_ = false;
}

QCoro::Task<> FakeRealtimeChannel::dispose() {
    ++disposals;
    disposed = true;
    report(false);
    endLoop();
    if (holdDispose) co_await qCoro(this, &FakeRealtimeChannel::disposeReleased);
    emit eventsClosed();
}

void FakeRealtimeChannel::drop() { report(false); }

void FakeRealtimeChannel::revoke() {
    disposed = true;
    report(false);
    if (handlers_.onRevoked) handlers_.onRevoked();
    endLoop();
}

void FakeRealtimeChannel::endLoop() {
    // qCoro delivers a signal through a queued call: a second emission before the first is
    // delivered (a revoke, then the dispose it leads to) would resume a wait already over.
    if (!running_ || ending_) return;
    ending_ = true;
    emit loopEnded();
}

void FakeRealtimeChannel::finishDispose() {
    holdDispose = false;
    emit disposeReleased();
}

void FakeRealtimeChannel::report(bool connected) {
    if (connected == connected_) return;
    connected_ = connected;
    if (handlers_.onConnectionChanged) handlers_.onConnectionChanged(connected);
}

}  // namespace test
