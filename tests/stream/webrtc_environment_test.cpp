/*
 * Checks when WebRTC connections should use the loopback interface: first the rule itself over
 * made-up interface lists, then that an environment asks its predicate again on each query instead
 * of keeping the first answer.
 */
#include "stream/webrtc_environment.h"

#include <gtest/gtest.h>

namespace {

using Interface = WebRtcEnvironment::Interface;

TEST(LoopbackIce, IsGivenWhenNothingButLoopbackIsUp) {
    const Interface loopback{.up = true, .loopback = true, .hasAddress = true};
    const Interface ethernet{.up = true, .loopback = false, .hasAddress = true};
    // This one and the next each miss one condition, being up or having an address, so neither
    // counts as a network.
    const Interface down{.up = false, .loopback = false, .hasAddress = true};
    const Interface bare{.up = true, .loopback = false, .hasAddress = false};
    struct Case {
        const char* name;
        bool machine;
        bool localService;
        QList<Interface> interfaces;
        bool loopbackNeeded;
    };
    // Without the machine flag, or with a local service, the answer is true even beside a working
    // ethernet. Otherwise one usable interface other than loopback turns it false.
    const Case cases[] = {
        {"tests and tools", false, false, {loopback, ethernet}, true},
        {"a machine with a network", true, false, {loopback, ethernet}, false},
        {"the service on this machine", true, true, {loopback, ethernet}, true},
        {"loopback alone", true, false, {loopback}, true},
        {"others down or without an address", true, false, {loopback, down, bare}, true},
        {"no interface at all", true, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WebRtcEnvironment::loopbackNeeded(c.machine, c.localService, c.interfaces), c.loopbackNeeded);
    }
}

TEST(LoopbackIce, IsDecidedAgainForEverySession) {
    bool onlyLoopbackUp = true;
    // The lambda captures the flag by reference, so the assignment below changes what the next
    // call to loopback() sees.
    const WebRtcEnvironment environment(std::function<bool()>([&] { return onlyLoopbackUp; }));
    EXPECT_TRUE(environment.loopback());
    onlyLoopbackUp = false;   // a network came up since the last session started
    EXPECT_FALSE(environment.loopback());
}

}  // namespace
