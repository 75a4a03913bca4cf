// A phone's captured screen and screenshots, its stream setting and its restart schedule.

#include "phones.h"

#include "request.h"
#include "router.h"
#include "standin_clock.h"
#include "standin_settings.h"
#include "still_picture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

#include <set>

namespace {

// Serves a phone's captures, screenshots, restart schedule and handset profiles, and checks the
// values a change may set. A capture is just a counter and a time on the phone: raising the
// counter changes both the tag clients compare and the picture StillPicture draws. Schedules from
// requests and from the seed go through scheduleFrom, which validates them and works out the next
// run. changeStream and applyProfile take a phone and a change object rather than a request, and
// finish their checks before they write to the phone.
const QStringList qualities = {QStringLiteral("high"), QStringLiteral("balanced"), QStringLiteral("data_saver")};
// The order matters: a name's position plus one is the number QDate::dayOfWeek() uses, from 1 for
// Monday to 7 for Sunday.
const QStringList dayNames = {QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"), QStringLiteral("thu"),
                              QStringLiteral("fri"), QStringLiteral("sat"), QStringLiteral("sun")};

// Carries the name of the offending field beside the message, so a client can tell which value was
// refused.
Refusal unprocessable(const QString& field, const QString& message) {
    return Refusal{422, QStringLiteral("invalid_value"), message, false, {{"field", field}}};
}

// Changes with each capture: for a phone "p1" at its third capture it is "p1-c3". Bare here;
// thumbnail() adds the quotes an HTTP ETag needs.
QString etagOf(const Phone& phone) { return QStringLiteral("%1-c%2").arg(phone.id).arg(phone.capture); }

// The next run strictly after `nowMs`: the schedule's wall time in its own UTC offset, on one
// of its days (none: every day).
qint64 nextRunMs(qint64 nowMs, int hour, int minute, int offsetMinutes, const std::set<int>& days) {
    // QTimeZone takes seconds east of UTC, hence minutes times 60; an offset of 120 gives 7200.
    const QTimeZone zone(offsetMinutes * 60);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, zone);
    // Eight days, today included. With Mondays at 09:00 and a clock at Monday 10:00, today's run
    // is past, Tuesday to Sunday are not in the set, and the eighth step finds next Monday.
    // Stopping at 6 would miss it.
    for (int ahead = 0; ahead <= 7; ++ahead) {
        const QDate date = now.date().addDays(ahead);
        const QDateTime run(date, QTime(hour, minute), zone);
        // A run due at this very millisecond counts as past, so the next one moves on to a later
        // day.
        if (run.toMSecsSinceEpoch() <= nowMs) continue;
        if (days.empty() || days.count(date.dayOfWeek())) return run.toMSecsSinceEpoch();
    }
    return nowMs + 7 * dayMs;
}

// The schedule a request or the seed gives, with its next run; a Refusal (422) for a value
// the service does not take.
QJsonObject scheduleFrom(const Request& request, qint64 nowMs) {
    // Throws before anything is stored, so callers can assign the result to the phone without
    // undoing a half-made schedule.
    const QString time = request.text("time");
    const QTime at = QTime::fromString(time, QStringLiteral("HH:mm"));
    if (!at.isValid()) throw unprocessable("time", QStringLiteral("\"time\" is HH:MM."));
    std::set<int> days;
    QJsonArray dayList;
    for (const QJsonValue& day : request.json.value("days").toArray()) {
        // indexOf() gives -1 for an unknown name, and for a value that is not a string, since
        // toString() is then empty.
        const int index = int(dayNames.indexOf(day.toString()));
        if (index < 0) throw unprocessable("days", QStringLiteral("\"days\" are mon to sun."));
        // The set ignores a day named twice, while "days" in the answer repeats the list as it was
        // sent.
        days.insert(index + 1);
        dayList.append(day);
    }
    const int offset = request.json.value("timezone_offset_minutes").toInt(0);
    // Inclusive, so offsets from -840 to 840 minutes pass; a missing offset means 0, which is UTC.
    if (offset < -14 * 60 || offset > 14 * 60) throw unprocessable("timezone_offset_minutes", QStringLiteral("No such offset."));
    // "last_at" starts as null; setRestartSchedule and loadSettings put a known last run in
    // afterwards.
    return {{"time", time},
            {"days", dayList},
            {"timezone_offset_minutes", offset},
            {"next_at", StandinClock::iso(nextRunMs(nowMs, at.hour(), at.minute(), offset, days))},
            {"last_at", QJsonValue::Null}};
}

// The handsets phones can present as; completeness per Android version.
const QJsonArray profiles = {
    QJsonObject{{"id", "pixel-9"}, {"name", "Pixel 9"}, {"complete", QJsonObject{{"14", true}, {"15", true}}}},
    QJsonObject{{"id", "pixel-8-pro"}, {"name", "Pixel 8 Pro"}, {"complete", QJsonObject{{"14", true}, {"15", true}}}},
    QJsonObject{{"id", "galaxy-s24"}, {"name", "Galaxy S24"}, {"complete", QJsonObject{{"14", false}, {"15", true}}}},
    QJsonObject{{"id", "pixel-7a"}, {"name", "Pixel 7a"}, {"complete", QJsonObject{{"14", true}, {"15", true}}}},
};

}  // namespace

void Phones::addSettingsRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/v1/devices/{}/thumbnail", Access::bearer, [this](Request& r) { return thumbnail(r); });
    router.add("POST", "/v1/devices/{}/thumbnail/refresh", Access::bearer, [this](Request& r) { return refreshThumbnail(r); });
    router.add("POST", "/v1/devices/{}/screenshot", Access::bearer, [this](Request& r) { return screenshot(r); });
    router.add("PUT", "/v1/devices/{}/restart-schedule", Access::bearer, [this](Request& r) { return setRestartSchedule(r); });
    router.add("DELETE", "/v1/devices/{}/restart-schedule", Access::bearer,
               [this](Request& r) { return clearRestartSchedule(r); });
    router.add("GET", "/v1/device-profiles", Access::bearer, [this](Request& r) { return deviceProfiles(r); });
}

Reply Phones::deviceProfiles(const Request&) const { return Reply::json({{"profiles", profiles}}); }

// Returns what the caller should add to its answer: nothing when the phone already has the
// profile, otherwise whether it is restarting or the new model is still pending.
QJsonObject Phones::applyProfile(Phone& phone, const QJsonObject& change) {
    const QString id = change.value("model_profile").toString();
    QJsonObject profile;
    for (const QJsonValue& each : profiles)
        if (each.toObject().value("id").toString() == id) profile = each.toObject();
    if (profile.isEmpty())
        throw Refusal{400, QStringLiteral("invalid_model_profile"), QStringLiteral("There is no such profile.")};
    // A version missing from "complete" reads as false, the same as one marked false: "galaxy-s24"
    // is refused on Android 14 and taken on 15.
    if (!profile.value("complete").toObject().value(phone.androidVersion).toBool())
        throw Refusal{409, QStringLiteral("profile_incomplete"),
                      QStringLiteral("That profile is not ready for Android ") + phone.androidVersion + u'.'};
    if (phone.modelProfile.toString() == id) return {};
    phone.modelProfile = id;
    phone.model = profile.value("name").toString();
    // The new profile and model name are stored in both cases. "restarting" needs a request for a
    // restart and a phone that is online.
    if (!change.value("restart").toBool() || phone.state != u"online") return {{"model_pending", true}};
    return {{"restarting", true}};
}

void Phones::loadSettings(Phone& phone, const QJsonObject& seed) {
    // A capture taken before the service started; running phones take more when asked.
    if (seed.value("thumbnail").toBool()) {
        // A capture of 0 means no picture exists, which thumbnail() answers with 204, so a seeded
        // one starts at 1.
        phone.capture = 1;
        phone.capturedMs = clock_.nowMs();
    }
    if (seed.value("storage_used_gb").isDouble()) phone.storageBytes = qint64(seed.value("storage_used_gb").toDouble() * bytesPerGb);
    const QJsonObject stream = seed.value("stream").toObject();
    if (stream.value("quality").isString()) phone.streamQuality = stream.value("quality");
    if (stream.value("resolution").isObject()) phone.resolution = stream.value("resolution");
    if (seed.value("restart_schedule").isObject()) {
        // Wraps the seed's object in a Request so that it meets the same checks as a client's; a
        // bad value throws a Refusal here too.
        Request given;
        given.json = seed.value("restart_schedule").toObject();
        QJsonObject schedule = scheduleFrom(given, clock_.nowMs());
        // "last_ran_days_ago": the run that many days back, at the schedule's time on its clock.
        if (given.json.value("last_ran_days_ago").isDouble()) {
            // The days are counted back on the schedule's clock, not in UTC: at 23:00 UTC with an
            // offset of 120 it is already tomorrow there, and 1 day ago means today's UTC date.
            const QTimeZone zone(schedule.value("timezone_offset_minutes").toInt() * 60);
            const QDate day = QDateTime::fromMSecsSinceEpoch(clock_.nowMs(), zone).date().addDays(
                -given.json.value("last_ran_days_ago").toInt());
            const QDateTime ran(day, QTime::fromString(schedule.value("time").toString(), QStringLiteral("HH:mm")), zone);
            schedule.insert("last_at", StandinClock::iso(ran.toMSecsSinceEpoch()));
        }
        phone.restartSchedule = schedule;
    }
}

// Describes the current capture whether or not there is one, so callers check phone.capture first.
QJsonObject Phones::thumbnailJson(const Phone& phone) const {
    return {{"etag", etagOf(phone)},
            {"captured_at", StandinClock::iso(phone.capturedMs)},
            {"width", StillPicture::width},
            {"height", StillPicture::height}};
}

Reply Phones::thumbnail(const Request& request) {
    const Phone& phone = owned(request);
    Reply reply;
    // No content rather than an error: a phone not captured yet is a normal state.
    if (phone.capture == 0) {
        reply.status = 204;
        return reply;
    }
    const QByteArray etag = '"' + etagOf(phone).toUtf8() + '"';
    // Added before the comparison so that the 304 carries the tag as well as the 200.
    reply.headers.append({QByteArray("etag"), etag});
    // The client's copy has the same counter, so the picture is neither drawn nor sent again.
    if (request.header("if-none-match") == etag) {
        reply.status = 304;
        return reply;
    }
    reply.body = StillPicture::png(phone.id, phone.capture);
    reply.contentType = "image/png";
    return reply;
}

// Succeeds for a stopped phone too, answering with its last capture, or null if it has none.
Reply Phones::refreshThumbnail(const Request& request) {
    Phone& phone = owned(request);
    // Only a running phone has a screen to capture; otherwise the last capture stands.
    if (phone.state == u"online") {
        ++phone.capture;
        phone.capturedMs = clock_.nowMs();
    }
    return Reply::json({{"thumbnail", phone.capture > 0 ? QJsonValue(thumbnailJson(phone)) : QJsonValue(QJsonValue::Null)}});
}

Reply Phones::screenshot(const Request& request) {
    Phone& phone = owned(request);
    if (phone.state != u"online")
        throw Refusal{409, QStringLiteral("device_not_running"), QStringLiteral("The phone is not running.")};
    // The counter is raised first, so the first file is Screenshot_1.png and names do not repeat
    // while it keeps counting.
    const QString path = QStringLiteral("/sdcard/Pictures/Screenshots/Screenshot_%1.png").arg(++phone.screenshots);
    return Reply::json({{"url", QStringLiteral("/v1/devices/%1/files/content?path=%2").arg(phone.id, path)}});
}

void Phones::changeStream(Phone& phone, const QJsonObject& change) {
    // Works on copies and writes both back at the end: a good quality sent with a bad resolution
    // changes neither. A key that is absent keeps the present value, while null clears it.
    QJsonValue quality = phone.streamQuality;
    QJsonValue resolution = phone.resolution;
    if (change.contains("stream_quality")) {
        quality = change.value("stream_quality");
        if (!quality.isNull() && !qualities.contains(quality.toString()))
            throw unprocessable("stream_quality", QStringLiteral("\"stream_quality\" is high, balanced, data_saver or null."));
    }
    if (change.contains("resolution")) {
        resolution = change.value("resolution");
        const QJsonObject size = resolution.toObject();
        // A missing or fractional side becomes -1 and fails the lower bound, so anything but null
        // needs two whole sides.
        const int width = size.value("width").toInt(-1), height = size.value("height").toInt(-1);
        if (!resolution.isNull() && (width < 240 || height < 240 || width > 4096 || height > 4096))
            throw unprocessable("resolution", QStringLiteral("A resolution has sides from 240 to 4096."));
    }
    phone.streamQuality = quality;
    phone.resolution = resolution;
}

Reply Phones::setRestartSchedule(const Request& request) {
    Phone& phone = owned(request);
    // The last run is the service's to keep.
    const QJsonValue lastAt = phone.restartSchedule.toObject().value("last_at");
    QJsonObject schedule = scheduleFrom(request, clock_.nowMs());
    // Restores the last run, which scheduleFrom leaves as null, so editing the schedule does not
    // wipe it.
    if (lastAt.isString()) schedule.insert("last_at", lastAt);
    phone.restartSchedule = schedule;
    return Reply::json({{"restart_schedule", phone.restartSchedule}});
}

Reply Phones::clearRestartSchedule(const Request& request) {
    Phone& phone = owned(request);
    phone.restartSchedule = QJsonValue::Null;
    return Reply::json({{"restart_schedule", QJsonValue::Null}});
}
