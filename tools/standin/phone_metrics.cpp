#include "phone_metrics.h"

#include "phones.h"
#include "standin_clock.h"
#include "stream_sessions.h"

namespace {

constexpr double cpuPercent = 35;
constexpr double memGb = 2.5;

}  // namespace

PhoneMetrics::PhoneMetrics(StandinClock& clock, const Phones& phones, const StreamSessions& streams, Publish publish)
    : clock_(clock), phones_(phones), streams_(streams), publish_(std::move(publish)) {}

void PhoneMetrics::start() {
    clock_.schedule(intervalMs, [this] { round(); });
}

void PhoneMetrics::round() {
    for (const Phone& phone : phones_.all()) {
        if (phone.state != u"online") continue;
        QJsonObject event{{"type", "device.metrics"},
                          {"device_id", phone.id},
                          {"cpu", cpuPercent},
                          {"mem_gb", memGb},
                          {"storage_bytes", static_cast<double>(phone.storageBytes)}};
        // Without an open stream the two frame rate keys are left out, not sent as zero.
        if (streams_.isOpen(phone.id)) {
            event.insert("fps_produced", fpsProduced);
            event.insert("fps_target", fpsTarget);
        }
        publish_(phone.ownerId, event);
    }
    start();
}
