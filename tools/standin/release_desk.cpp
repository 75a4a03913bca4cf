#include "release_desk.h"

#include "request.h"
#include "router.h"
#include "seed.h"

#include <cmath>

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
// Every field of a release may be set ("min_version", "latest_version", "url", "sha256",
// "size", "message"); a field of the wrong kind is refused rather than published, so a test
// never scripts a release the real service could not send.
Reply ReleaseDesk::publish(const Request& request) {
    const QJsonValue release = request.json.value("release");
    if (release.isNull()) {
        published_.reset();
    } else if (release.isObject()) {
        const QJsonObject fields = release.toObject();
        for (const char* text : {"min_version", "latest_version", "url", "sha256", "message"}) {
            const QJsonValue value = fields.value(QLatin1String(text));
            if (!value.isUndefined() && !value.isNull() && !value.isString())
                throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"%1\" must be text.").arg(QLatin1String(text))};
        }
        const QJsonValue size = fields.value("size");
        if (!size.isUndefined() && !size.isNull() &&
            (!size.isDouble() || size.toDouble() < 0 || size.toDouble() != std::floor(size.toDouble())))
            throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"size\" must be a whole number of bytes.")};
        published_ = fields;
    } else {
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"release\" must be an object or null.")};
    }
    return Reply::json({{"release", published_ ? QJsonValue(*published_) : QJsonValue()}});
}
