#include "release_desk.h"

#include "request.h"
#include "router.h"
#include "seed.h"

namespace {

QJsonObject defaultRelease() { return {{"min_version", ""}, {"latest_version", "1.12.73"}}; }

Refusal noRelease() { return Refusal{404, QStringLiteral("not_found"), QStringLiteral("No release is published for this platform.")}; }

}  // namespace

void ReleaseDesk::load(const Seed& seed) {
    // A seed without the key publishes the default; "release": null publishes nothing (404).
    const QJsonValue seeded = seed.json.value("release");
    if (seeded.isObject())
        published_ = seeded.toObject();
    else if (seeded.isNull())
        published_.reset();
    else
        published_ = defaultRelease();
}

void ReleaseDesk::addRoutes(Router& router) {
    router.add("GET", "/v1/app/release", Router::Access::open, [this](Request& r) { return release(r); });
}

void ReleaseDesk::addControlRoutes(Router& router) {
    router.add("POST", "/__standin/release", Router::Access::open, [this](Request& r) { return publish(r); });
}

// Only Windows releases are published.
Reply ReleaseDesk::release(const Request& request) const {
    if (request.query.queryItemValue(QStringLiteral("platform")) != u"windows" || !published_) throw noRelease();
    return Reply::json({{"release", *published_}});
}

// {"release": {...}} replaces the published release; {"release": null} withdraws it (404).
Reply ReleaseDesk::publish(const Request& request) {
    const QJsonValue release = request.json.value("release");
    if (release.isNull()) {
        published_.reset();
    } else if (release.isObject()) {
        published_ = release.toObject();
    } else {
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"release\" must be an object or null.")};
    }
    return Reply::json({{"release", published_ ? QJsonValue(*published_) : QJsonValue()}});
}
