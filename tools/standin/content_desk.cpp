/*
 * Serves news posts, live incidents and help guides from the seed's "content" object, and draws
 * the pictures they refer to on request. Stored posts and incidents may carry ages in minutes
 * instead of dates; listed() turns a copy into what the client gets, so an entry keeps its age
 * however long the program runs. load() sets all four lists, and the control route can afterwards
 * replace the live incidents.
 */
#include "content_desk.h"

#include "request.h"
#include "router.h"
#include "seed.h"
#include "standin_clock.h"
#include "still_picture.h"

#include <algorithm>

namespace {

constexpr qint64 minuteMs = 60'000;
constexpr int defaultNewsLimit = 20;
constexpr int maxNewsLimit = 100;
constexpr int pictureWidth = 640;
constexpr int pictureHeight = 360;

Refusal notFound(const QString& what) { return Refusal{404, QStringLiteral("not_found"), what + QStringLiteral(" was not found.")}; }

// An empty object means "not found", which the callers turn into a 404 or, in post(), into a
// second search.
QJsonObject bySlug(const QJsonArray& list, const QString& slug) {
    for (const QJsonValue& value : list)
        if (value.toObject().value("slug").toString() == slug) return value.toObject();
    return {};
}

}  // namespace

void ContentDesk::load(const Seed& seed) {
    // A seed without "content" gives four empty lists, not an error. Loading again also discards
    // incidents set through the control route.
    const QJsonObject content = seed.json.value("content").toObject();
    posts_ = content.value("posts").toArray();
    live_ = content.value("live").toArray();
    kb_ = content.value("kb").toArray();
    guides_ = content.value("guides").toArray();
}

void ContentDesk::addRoutes(Router& router) {
    // "live" before the post pattern, which would take it as a slug.
    router.add("GET", "/v1/news/live", Router::Access::open, [this](Request& r) { return live(r); });
    router.add("GET", "/v1/news", Router::Access::open, [this](Request& r) { return newsList(r); });
    router.add("GET", "/v1/news/{}", Router::Access::open, [this](Request& r) { return post(r); });
    router.add("GET", "/v1/kb", Router::Access::open, [this](Request&) { return kbIndex(); });
    router.add("GET", "/v1/kb/{}", Router::Access::open, [this](Request& r) { return guide(r); });
    router.add("GET", "/img/{}", Router::Access::open, [this](Request& r) { return picture(r); });
    // A second pattern for names with one folder; picture() joins the parts again.
    router.add("GET", "/img/{}/{}", Router::Access::open, [this](Request& r) { return picture(r); });
}

void ContentDesk::addControlRoutes(Router& router) {
    router.add("POST", "/__standin/incidents", Router::Access::open, [this](Request& r) { return replaceLive(r); });
}

// The post is taken by value, so the edits below stay out of the stored lists.
QJsonObject ContentDesk::listed(QJsonObject post, const Request& request) const {
    for (const char* key : {"published", "started"}) {
        const QString ago = QLatin1String(key) + QStringLiteral("_minutes_ago");
        if (!post.contains(ago)) continue;
        // "published_minutes_ago": 90 becomes "published_at", 5,400,000 ms before now. The cast
        // drops fractions, so 1.5 minutes count as 1.
        post.insert(QLatin1String(key) + QStringLiteral("_at"),
                    StandinClock::iso(clock_.nowMs() - qint64(post.value(ago).toDouble()) * minuteMs));
        post.remove(ago);
    }
    QJsonObject thumbnail = post.value("thumbnail").toObject();
    const QString here = QStringLiteral("http://") + QString::fromLatin1(request.header("host"));
    for (const char* theme : {"light", "dark"}) {
        const QString path = thumbnail.value(QLatin1String(theme)).toString();
        if (path.startsWith(QStringLiteral("/img/"))) thumbnail.insert(QLatin1String(theme), here + path);
    }
    // Without this test, a post that has no thumbnail would gain an empty one.
    if (!thumbnail.isEmpty()) post.insert("thumbnail", thumbnail);
    return post;
}

Reply ContentDesk::newsList(const Request& request) const {
    bool given = false;
    int limit = request.queryValue(QStringLiteral("limit")).toInt(&given);
    // A missing, non-numeric, zero or negative limit means 20; a larger one is cut, so 500 gives
    // 100.
    if (!given || limit <= 0) limit = defaultNewsLimit;
    limit = std::min(limit, maxNewsLimit);
    QJsonArray items;
    for (const QJsonValue& value : posts_) {
        if (items.size() >= limit) break;
        QJsonObject item = listed(value.toObject(), request);
        // The list leaves out the article text; post() sends it.
        item.remove("body_html");
        items.append(item);
    }
    return Reply::json({{"items", items}});
}

Reply ContentDesk::live(const Request& request) const {
    QJsonArray items;
    for (const QJsonValue& value : live_) items.append(listed(value.toObject(), request));
    return Reply::json({{"items", items}});
}

// A post seeded with "no_post" answers without its "post", as an older service did. A live
// incident is a post too: its banner opens it.
Reply ContentDesk::post(const Request& request) const {
    QJsonObject found = bySlug(posts_, request.ids.value(0));
    // Posts are searched first, so a post hides an incident that has the same slug.
    if (found.isEmpty()) found = bySlug(live_, request.ids.value(0));
    if (found.isEmpty()) throw notFound(QStringLiteral("That post"));
    if (found.value("no_post").toBool()) return Reply::json({});
    return Reply::json({{"post", listed(found, request)}});
}

Reply ContentDesk::kbIndex() const { return Reply::json({{"categories", kb_}}); }

Reply ContentDesk::guide(const Request& request) const {
    const QJsonObject found = bySlug(guides_, request.ids.value(0));
    if (found.isEmpty()) throw notFound(QStringLiteral("That guide"));
    return Reply::json(found);
}

// Any "<name>.png": a picture drawn from the name, in dark tones when the name says "dark".
Reply ContentDesk::picture(const Request& request) const {
    // For two path parts this gives a name such as "news/launch-dark.png". The whole joined name
    // goes to the drawing, and "dark" counts in the folder part as well.
    const QString name = request.ids.join(u'/');
    if (!name.endsWith(QStringLiteral(".png"))) throw notFound(QStringLiteral("That picture"));
    Reply reply;
    reply.contentType = "image/png";
    reply.body = StillPicture::banner(name, pictureWidth, pictureHeight, name.contains(QStringLiteral("dark")));
    return reply;
}

// {"items": [...]} replaces the live incidents until the next reset.
Reply ContentDesk::replaceLive(const Request& request) {
    const QJsonValue items = request.json.value("items");
    // An empty list is accepted and clears the incidents; a missing "items" is refused, so an
    // empty request cannot clear them by accident.
    if (!items.isArray())
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"items\" must be a list of incidents.")};
    live_ = items.toArray();
    // Echoes the incidents as stored, with ages still in minutes; live() converts them when they
    // are read.
    return Reply::json({{"items", live_}});
}
