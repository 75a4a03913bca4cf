// A phone's captured screen and screenshots, its stream setting and its restart schedule.

#include "phones.h"

#include "request.h"
#include "router.h"
#include "standin_clock.h"
#include "still_picture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

#include <set>

namespace {

const QStringList qualities = {QStringLiteral("high"), QStringLiteral("balanced"), QStringLiteral("data_saver")};
const QStringList dayNames = {QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"), QStringLiteral("thu"),
                              QStringLiteral("fri"), QStringLiteral("sat"), QStringLiteral("sun")};

Refusal unprocessable(const QString& field, const QString& message) {
    return Refusal{422, QStringLiteral("invalid_value"), message, false, {{"field", field}}};
}

QString etagOf(const Phone& phone) { return QStringLiteral("%1-c%2").arg(phone.id).arg(phone.capture); }

// The next run strictly after `nowMs`: the schedule's wall time in its own UTC offset, on one
// of its days (none: every day).
qint64 nextRunMs(qint64 nowMs, int hour, int minute, int offsetMinutes, const std::set<int>& days) {
    const QTimeZone zone(offsetMinutes * 60);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, zone);
    for (int ahead = 0; ahead <= 7; ++ahead) {
        const QDate date = now.date().addDays(ahead);
        const QDateTime run(date, QTime(hour, minute), zone);
        if (run.toMSecsSinceEpoch() <= nowMs) continue;
        if (days.empty() || days.count(date.dayOfWeek())) return run.toMSecsSinceEpoch();
    }
    return nowMs + 7 * dayMs;
}

// The schedule a request or the seed gives, with its next run; a Refusal (422) for a value
// the service does not take.
QJsonObject scheduleFrom(const Request& request, qint64 nowMs) {
    const QString time = request.text("time");
    const QTime at = QTime::fromString(time, QStringLiteral("HH:mm"));
    if (!at.isValid()) throw unprocessable("time", QStringLiteral("\"time\" is HH:MM."));
    std::set<int> days;
    QJsonArray dayList;
    for (const QJsonValue& day : request.json.value("days").toArray()) {
        const int index = int(dayNames.indexOf(day.toString()));
        if (index < 0) throw unprocessable("days", QStringLiteral("\"days\" are mon to sun."));
        days.insert(index + 1);
        dayList.append(day);
    }
    const int offset = request.json.value("timezone_offset_minutes").toInt(0);
    if (offset < -14 * 60 || offset > 14 * 60) throw unprocessable("timezone_offset_minutes", QStringLiteral("No such offset."));
    return {{"time", time},
            {"days", dayList},
            {"timezone_offset_minutes", offset},
            {"next_at", StandinClock::iso(nextRunMs(nowMs, at.hour(), at.minute(), offset, days))},
            {"last_at", QJsonValue::Null}};
}

}  // namespace

void Phones::addSettingsRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/v1/devices/{}/thumbnail", Access::bearer, [this](Request& r) { return thumbnail(r); });
    router.add("POST", "/v1/devices/{}/thumbnail/refresh", Access::bearer, [this](Request& r) { return refreshThumbnail(r); });
    router.add("POST", "/v1/devices/{}/screenshot", Access::bearer, [this](Request& r) { return screenshot(r); });
    router.add("PUT", "/v1/devices/{}/restart-schedule", Access::bearer, [this](Request& r) { return setRestartSchedule(r); });
    router.add("DELETE", "/v1/devices/{}/restart-schedule", Access::bearer,
               [this](Request& r) { return clearRestartSchedule(r); });
}

void Phones::loadSettings(Phone& phone, const QJsonObject& seed) {
    // A capture taken before the service started; running phones take more when asked.
    if (seed.value("thumbnail").toBool()) {
        phone.capture = 1;
        phone.capturedMs = clock_.nowMs();
    }
    if (seed.value("storage_used_gb").isDouble()) phone.storageBytes = qint64(seed.value("storage_used_gb").toDouble() * bytesPerGb);
    const QJsonObject stream = seed.value("stream").toObject();
    if (stream.value("quality").isString()) phone.streamQuality = stream.value("quality");
    if (stream.value("resolution").isObject()) phone.resolution = stream.value("resolution");
    if (seed.value("restart_schedule").isObject()) {
        Request given;
        given.json = seed.value("restart_schedule").toObject();
        phone.restartSchedule = scheduleFrom(given, clock_.nowMs());
    }
}

QJsonObject Phones::thumbnailJson(const Phone& phone) const {
    return {{"etag", etagOf(phone)},
            {"captured_at", StandinClock::iso(phone.capturedMs)},
            {"width", StillPicture::width},
            {"height", StillPicture::height}};
}

Reply Phones::thumbnail(const Request& request) {
    const Phone& phone = owned(request);
    Reply reply;
    if (phone.capture == 0) {
        reply.status = 204;
        return reply;
    }
    const QByteArray etag = '"' + etagOf(phone).toUtf8() + '"';
    reply.headers.append({QByteArray("etag"), etag});
    if (request.header("if-none-match") == etag) {
        reply.status = 304;
        return reply;
    }
    reply.body = StillPicture::png(phone.id, phone.capture);
    reply.contentType = "image/png";
    return reply;
}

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
    const QString path = QStringLiteral("/sdcard/Pictures/Screenshots/Screenshot_%1.png").arg(++phone.screenshots);
    return Reply::json({{"url", QStringLiteral("/v1/devices/%1/files/content?path=%2").arg(phone.id, path)}});
}

void Phones::changeStream(Phone& phone, const QJsonObject& change) {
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
        const int width = size.value("width").toInt(-1), height = size.value("height").toInt(-1);
        if (!resolution.isNull() && (width < 240 || height < 240 || width > 4096 || height > 4096))
            throw unprocessable("resolution", QStringLiteral("A resolution has sides from 240 to 4096."));
    }
    phone.streamQuality = quality;
    phone.resolution = resolution;
}

Reply Phones::setRestartSchedule(const Request& request) {
    Phone& phone = owned(request);
    phone.restartSchedule = scheduleFrom(request, clock_.nowMs());
    return Reply::json({{"restart_schedule", phone.restartSchedule}});
}

Reply Phones::clearRestartSchedule(const Request& request) {
    Phone& phone = owned(request);
    phone.restartSchedule = QJsonValue::Null;
    return Reply::json({{"restart_schedule", QJsonValue::Null}});
}
