#pragma once

#include "stream/realtime_channel.h"

namespace test {

// A realtime channel the test drives: connect() reports connected and runs until dispose()
// or revoke(); events go out through push().
class FakeRealtimeChannel final : public RealtimeChannel {
    Q_OBJECT
public:
    using RealtimeChannel::RealtimeChannel;

    QCoro::Task<> connect() override;
    // Waits for finishDispose() while holdDispose is set.
    QCoro::Task<> dispose() override;

    void push(const RealtimeEvent& event) { emit eventReceived(event); }
    void drop();     // the socket went away
    void revoke();   // the service revoked the session
    void finishDispose();

    const Handlers& handlers() const { return handlers_; }
    bool connected() const { return connected_; }

    int connects = 0;
    int disposals = 0;
    bool holdDispose = false;
    bool disposed = false;

signals:
    void loopEnded();
    void disposeReleased();

private:
    void report(bool connected);
    void endLoop();
    bool connected_ = false;
    bool running_ = false;
    bool ending_ = false;   // loopEnded is on its way to the running connect()
};

}  // namespace test
