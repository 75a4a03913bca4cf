/*
 * Keeps sign-in requests in memory and moves each from "pending" to "approved" or "denied". start
 * creates one and gives its secret to the client that asked; a signed-in account then reads it
 * through lookUp and settles it through decide. The next poll with the right secret opens the
 * session. All but start reach a request through live, which refuses it once its ten minutes are
 * over.
 */
#include "device_logins.h"

#include "random_text.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"
#include "token_book.h"

namespace {

constexpr qint64 requestLifetimeMs = 10 * 60 * 1000;

}  // namespace

DeviceLogins::DeviceLogins(TokenBook& tokens, StandinClock& clock) : tokens_(tokens), clock_(clock) {}

void DeviceLogins::addRoutes(Router& router) {
    using Access = Router::Access;
    // Start and poll are open because the client calling them has no session yet; the device
    // secret stands in for one when polling.
    router.add("POST", "/v1/auth/device/start", Access::open, [this](Request& r) { return start(r); });
    router.add("POST", "/v1/auth/device/poll", Access::open, [this](Request& r) { return poll(r); });
    router.add("GET", "/v1/auth/device/{}", Access::bearer, [this](Request& r) { return lookUp(r); });
    router.add("POST", "/v1/auth/device/{}/approve", Access::bearer, [this](Request& r) { return decide(r, true); });
    router.add("POST", "/v1/auth/device/{}/deny", Access::bearer, [this](Request& r) { return decide(r, false); });
}

Reply DeviceLogins::start(const Request& request) {
    const qint64 now = clock_.nowMs();
    // Expired requests are cleared out only here, when a new one starts. Until then they stay in
    // the hash, which is why live() checks the age again.
    erase_if(requests_, [now](const auto& entry) { return entry.value().createdMs + requestLifetimeMs <= now; });
    const QString id = QStringLiteral("dlr_") + randomText(9);
    Pending pending;
    pending.secret = randomText(24);
    // Three random bytes give 0 to 16,777,215; the remainder plus 100000 is always six digits
    // without a leading zero. For example, 1,000,000 leaves 100000 and gives 200000.
    pending.userCode = QString::number(100000 + randomBytes(3).toHex().toUInt(nullptr, 16) % 900000);
    pending.client = request.json.value("client").toObject();
    pending.ip = request.peer;
    pending.createdMs = now;
    requests_.insert(id, pending);
    return Reply::json({{"request_id", id},
                        {"device_secret", pending.secret},
                        {"user_code", pending.userCode},
                        // The link a signed-in client's scanner accepts, on the product's web site.
                        {"verification_url", QStringLiteral("https://www.orvane.example/open/signin/") + id},
                        {"expires_at", StandinClock::iso(now + requestLifetimeMs)},
                        {"poll_interval_seconds", 2}});
}

Reply DeviceLogins::poll(const Request& request) {
    Pending& pending = live(request.text("request_id"));
    if (pending.secret != request.text("device_secret")) {
        throw Refusal{403, QStringLiteral("invalid_device_secret"),
                      QStringLiteral("This sign-in request is not yours.")};
    }
    QJsonObject answer{{"status", pending.status}};
    if (pending.status == u"approved" && !pending.handedOut) {
        // Later polls still answer "approved", but without a "session".
        pending.handedOut = true;   // one session per approval
        // The session is opened at this poll, not at the approval, with the name and address
        // recorded when the request started.
        const QJsonObject pair = tokens_.open(pending.approvedBy, pending.client.value("name").toString(), pending.ip);
        answer.insert("session", pair);
    }
    return Reply::json(answer);
}

Reply DeviceLogins::lookUp(const Request& request) {
    const Pending& pending = live(request.ids.value(0));
    return Reply::json({{"user_code", pending.userCode},
                        {"status", pending.status},
                        {"requested_at", StandinClock::iso(pending.createdMs)},
                        {"ip", pending.ip},
                        {"client", pending.client}});
}

Reply DeviceLogins::decide(const Request& request, bool approve) {
    Pending& pending = live(request.ids.value(0));
    // An answer is final: a second approve or deny gets a 409, even if it repeats the first.
    if (pending.status != u"pending") {
        throw Refusal{409, QStringLiteral("already_answered"), QStringLiteral("This sign-in request was already answered.")};
    }
    // Only approving needs the code shown on the other device; denying works without it.
    if (approve && request.text("user_code") != pending.userCode) {
        throw Refusal{400, QStringLiteral("invalid_user_code"), QStringLiteral("The code does not match.")};
    }
    pending.status = approve ? QStringLiteral("approved") : QStringLiteral("denied");
    pending.approvedBy = approve ? request.accountId : QString();
    return Reply::json({{"status", pending.status}});
}

DeviceLogins::Pending& DeviceLogins::live(const QString& id) {
    const auto it = requests_.find(id);
    // Unknown and expired ids get the same refusal. A request ends exactly at its "expires_at":
    // started at 0, it is refused from 600,000 ms on.
    if (it == requests_.end() || it->createdMs + requestLifetimeMs <= clock_.nowMs()) {
        throw Refusal{410, QStringLiteral("request_expired"), QStringLiteral("This sign-in request has expired.")};
    }
    // Points into the hash, so a caller must not add or remove requests while it holds this.
    return *it;
}
