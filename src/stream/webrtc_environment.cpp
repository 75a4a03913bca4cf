/*
 * Keeps what WebRTC connections share: whether loopback is needed, the ICE servers, and the
 * windows still opening. The loopback answer for the process comes from a global flag, the
 * service's host and the machine's interfaces. The servers, counts and windows live in a Books
 * object held by shared_ptr, apart from the environment's own lifetime. addOpening() enters a
 * window there and removes it on completion; waitForOpenings() returns once none is left running.
 */
#include "stream/webrtc_environment.h"

#include "api/api_config.h"
#include "records/api_stream_session.h"

#include <QNetworkInterface>
#include <QUrl>
#include <qcoro/qcorofuture.h>

namespace {

bool machineInterfacesInUse = false;

}  // namespace

WebRtcEnvironment::WebRtcEnvironment(bool loopback) : loopback_(loopback), books_(std::make_shared<Books>()) {}

WebRtcEnvironment::WebRtcEnvironment(std::function<bool()> decideLoopback)
    : decideLoopback_(std::move(decideLoopback)), books_(std::make_shared<Books>()) {}

WebRtcEnvironment::~WebRtcEnvironment() = default;

// False takes one interface that is up, not loopback and has an address; a connected one without
// an address does not count.
bool WebRtcEnvironment::loopbackNeeded(bool machineInterfaces, bool serviceOnThisMachine, const QList<Interface>& interfaces) {
    if (!machineInterfaces || serviceOnThisMachine) return true;
    for (const Interface& candidate : interfaces)
        if (candidate.up && !candidate.loopback && candidate.hasAddress) return false;
    return true;
}

QList<WebRtcEnvironment::Interface> WebRtcEnvironment::interfaces() {
    QList<Interface> list;
    for (const QNetworkInterface& found : QNetworkInterface::allInterfaces()) {
        const auto flags = found.flags();
        list.append(Interface{flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning),
                              flags.testFlag(QNetworkInterface::IsLoopBack) || found.type() == QNetworkInterface::Loopback,
                              !found.addressEntries().isEmpty()});
    }
    return list;
}

void WebRtcEnvironment::useMachineInterfaces(bool use) { machineInterfacesInUse = use; }

bool WebRtcEnvironment::loopbackForProcess() {
    const bool local = ApiStreamSession::isLoopback(QUrl(ApiConfig::baseUrl()).host());
    // The interfaces are listed only when they can decide the answer; otherwise loopbackNeeded()
    // returns true before looking at them.
    return loopbackNeeded(machineInterfacesInUse, local, machineInterfacesInUse && !local ? interfaces() : QList<Interface>{});
}

void WebRtcEnvironment::seedIceServers(const QList<QJsonObject>& servers) {
    // A seed may replace an earlier seed but not supplied servers, even when the supplied list was
    // empty.
    if (books_->iceServersSupplied || servers.isEmpty()) return;
    books_->iceServers = servers;
}

std::optional<QList<QJsonObject>> WebRtcEnvironment::seededIceServers() const { return books_->iceServers; }

void WebRtcEnvironment::supplyIceServers(const QList<QJsonObject>& servers) {
    books_->iceServers = servers;
    books_->iceServersSupplied = true;
}

int WebRtcEnvironment::retiring() const { return books_->retiring; }

int WebRtcEnvironment::closing() const { return books_->closing; }

void WebRtcEnvironment::addOpening(QFuture<void> window) {
    const quint64 id = ++books_->openingIds;
    books_->opening.insert(id, window);
    // The window leaves the books as soon as it completes, whoever completed it.
    auto watch = [](QFuture<void> done, std::weak_ptr<Books> books, quint64 id) -> QCoro::Task<> {
        // A window that ends in an exception is over as well, so the error is swallowed and the
        // removal still happens.
        try {
            co_await done;
        } catch (...) {
        }
        // Only a weak reference is held while waiting, so a window that stays open does not keep
        // the books alive.
        if (auto held = books.lock()) held->opening.remove(id);
    };
    [[maybe_unused]] auto running = watch(std::move(window), books_, id);
}

QCoro::Task<> WebRtcEnvironment::waitForOpenings(std::shared_ptr<Books> books) {
    for (;;) {
        // A finished window may not have left the books yet (its removal is a posted event that
        // can queue behind this resume); awaiting it would not suspend, and the loop would spin.
        QList<QFuture<void>> running;
        for (auto it = books->opening.begin(); it != books->opening.end();) {
            if (it->isFinished()) {
                it = books->opening.erase(it);
            } else {
                // Copied out, since books->opening may change while a window is awaited, which
                // would invalidate iterators into it.
                running.append(*it);
                ++it;
            }
        }
        // Checked afresh after each round, as windows may have been added during the awaits.
        if (running.isEmpty()) co_return;
        for (const QFuture<void>& window : std::as_const(running)) {
            try {
                co_await window;
            } catch (...) {
            }
        }
    }
}
