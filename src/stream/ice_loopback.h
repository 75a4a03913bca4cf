#pragma once

// GStreamer and libnice only, so that the stand-in and the tools can share it without the
// client's Qt code.
#include <gst/gst.h>
// GIO's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <nice/agent.h>
#pragma pop_macro("signals")

// libnice skips loopback interfaces when it gathers. Giving it 127.0.0.1 makes loopback
// connections possible, but ends its own interface discovery, so only tests, tools and the
// stand-in (which serve the machine they run on) call this, before the element gathers.
inline void addLoopbackIceAddress(GstElement* webrtcbin) {
    GstObject* ice = nullptr;
    g_object_get(webrtcbin, "ice-agent", &ice, nullptr);
    if (!ice) return;
    NiceAgent* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
        NiceAddress address;
        nice_address_init(&address);
        nice_address_set_from_string(&address, "127.0.0.1");
        nice_agent_add_local_address(agent, &address);
        g_object_unref(agent);
    }
    g_object_set(ice, "ice-tcp", FALSE, nullptr);
    gst_object_unref(ice);
}
