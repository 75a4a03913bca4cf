#pragma once

#include "stream/gateway_connection.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QObject>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>

namespace test {

// Moves the clock in steps and lets each ping of the link in hand come back before the clock
// moves on: the gateway's pongs travel in real time, and its silence watchdog takes 5 s of test
// clock without one for a dead link, however slowly a loaded machine answers. A step that sends
// no ping (shorter than the heartbeat) only lets the network turn.
inline void passGatewayTime(TestClock& clock, const std::function<GatewayConnection*()>& link, std::chrono::milliseconds total,
                            std::chrono::milliseconds step = std::chrono::seconds(1)) {
    std::chrono::milliseconds sincePing{0};
    for (std::chrono::milliseconds passed{0}; passed < total; passed += step) {
        const std::chrono::milliseconds now = std::min(step, total - passed);
        sincePing += now;
        GatewayConnection* gateway = link();
        if (!gateway || !gateway->isOpen() || sincePing < GatewayConnection::heartbeatPeriod) {
            clock.advance(now);
            QTest::qWait(10);
            continue;
        }
        sincePing = {};
        int pongs = 0;
        const QMetaObject::Connection heard = QObject::connect(gateway, &GatewayConnection::quality, [&pongs] { ++pongs; });
        clock.advance(now);
        waitUntil([&pongs] { return pongs > 0; }, std::chrono::seconds(2));
        QObject::disconnect(heard);
    }
}

}  // namespace test
