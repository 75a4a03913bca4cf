// The stream's part around its attempts: waking a phone that is not running, and the
// application going to the background and coming back.
#include "stream/phone_stream.h"

#include "models/device_filter.h"
#include "models/rozor_odive.h"
#include "stream/stream_reconnector.h"
#include "util/clock.h"
#include "util/shared_completion.h"

namespace {

bool running(const RozorOdive& phone) { return DeviceFilter(DeviceFilter::running).matches(phone.status); }

}  // namespace

// ---- Waking

bool PhoneStream::phoneKnownRunning() const {
    // Without a way to look the phone up nothing is known, hence false, whereas wake() takes the
    // same lack as leave to go on.
    if (!needs_.phone) return false;
    const RozorOdive* phone = needs_.phone();
    return phone && running(*phone);
}

// Gives true once the phone runs, and false if it is missing, expired, suspended for a stated
// reason, or not up within wakeLimit.
QCoro::Task<bool> PhoneStream::wake() {
    if (!needs_.phone) co_return true;
    const RozorOdive* found = needs_.phone();
    if (!found) co_return false;
    if (running(*found)) co_return true;
    if (found->status == DeviceStatus::expired || (found->status == DeviceStatus::suspended && found->suspensionReason))
        co_return false;
    emit waking();
    const std::optional<QString> note =
        found->status == DeviceStatus::provisioning && needs_.notReadyNote ? needs_.notReadyNote() : std::nullopt;
    update([&note](State& s) {
        s.phase = Phase::wake;
        s.loading = true;
        if (note) s.note = note;
    });
    // Only an offline or suspended phone is asked to start; in other states, such as provisioning,
    // the wait alone has to do.
    if ((found->status == DeviceStatus::offline || found->status == DeviceStatus::suspended) && needs_.startPhone)
        needs_.startPhone();

    auto done = std::make_shared<SharedCompletion<bool>>();
    waking_.append(done);
    ClockTimer* limit = timer();
    connect(limit, &ClockTimer::timeout, this, [done] { done->complete(false); });
    limit->start(wakeLimit);
    // The status may have changed already, during the steps above, and no further notice need
    // follow; looking once now keeps the wait from running to its limit.
    phoneChanged();
    QPointer self(this);
    const bool awake = co_await done->future();
    if (self) {
        waking_.removeOne(done);
        delete limit;
    }
    co_return awake;
}

void PhoneStream::phoneChanged() {
    if (waking_.isEmpty()) return;
    const RozorOdive* now = needs_.phone ? needs_.phone() : nullptr;
    // Empty means undecided: the phone is neither running nor lost, so the waiters stay until the
    // next change or their timer.
    const std::optional<bool> outcome = !now || now->status == DeviceStatus::expired ? std::optional(false)
                                        : running(*now)                              ? std::optional(true)
                                                                                     : std::nullopt;
    if (!outcome) return;
    // Walks a copy, since completing one can resume wake(), which removes its entry from waking_.
    for (const auto& done : QList(waking_)) done->complete(*outcome);
}

// ---- Away and back

void PhoneStream::wentAway() {
    // Only the first call counts, so repeated notices do not shorten the time away.
    if (!awaySinceMs_) awaySinceMs_ = clock_.nowMs();
}

void PhoneStream::cameBack() {
    // Taken and cleared together, so a return without a departure before it does nothing.
    const std::optional<qint64> since = std::exchange(awaySinceMs_, std::nullopt);
    if (!since || disposed_ || !canConnect()) return;
    const bool due = std::exchange(reconnectOnReturn_, false);
    if (!due && healthy()) {
        // The link may have died quietly while away: its watchdog looks sooner and a ping goes now.
        checkAlive();
        return;
    }
    // A clock set back meanwhile gives 0 rather than a negative time. Leaving at 10000 ms and
    // returning at 73500 ms gives 63 whole seconds.
    const qint64 away = std::max<qint64>(0, clock_.nowMs() - *since) / 1000;
    log(QStringLiteral("lifecycle"), QStringLiteral("transport dead after %1s away, reconnecting").arg(away));
    reconnector().succeeded();
    dropped(QStringLiteral("back from background, transport dead"));
}

bool PhoneStream::healthy() const {
    // With a connect under way, a message on screen, or no link or session, there is no running
    // transport to judge, and true keeps cameBack() from dropping it.
    if (connecting_ || state_.message || !link() || !session()) return true;
    if (!linkOpen()) return false;
    const std::optional<QString> peer = peerState();
    if (peer && (*peer == u"failed" || *peer == u"closed")) return false;
    // Once loading is over, a known peer must also have its input open: a "connected" peer with
    // input closed counts as dead, but while still loading it passes.
    if (!state_.loading && peer && !inputOpen().value_or(false)) return false;
    return true;
}
