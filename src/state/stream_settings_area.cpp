/*
 * Keeps the hand-picked quality per phone in local storage and changes each phone's stream setting
 * and restart schedule on the service. A service-side change is written to the phone record and
 * announced first, then sent; the answer corrects the record, and a refusal puts the remembered
 * value back. Records are looked up again by id after a wait, because the list may have changed
 * meanwhile. setStreamQualityMode() ties both halves together: it stores the choice locally, then
 * passes through updateDeviceStream().
 */
#include "state/stream_settings_area.h"

#include "api/rest_types.h"
#include "api/rozorodive_api.h"
#include "records/api_device.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "storage/local_store.h"
#include "util/clock.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

StreamSettingsArea::StreamSettingsArea(AppState& state) : state_(state) {}

// ---- The manual choices

QCoro::Task<> StreamSettingsArea::loadQualityModes() {
    const auto alive = state_.lifeGuard();
    // Malformed or not a map: every phone stays on auto.
    const std::optional<QJsonObject> map = co_await LocalStore::readObject(LocalStore::streamQualityManual);
    // Tests exists() and not the full guard, so a disposed state still takes in the stored
    // choices; only a deleted one must not be touched.
    if (!map || !alive.exists()) co_return;
    for (auto it = map->begin(); it != map->end(); ++it) {
        // Keys are texts in JSON already; a value that is not a text, or names automatic, is skipped.
        // Entries are added: a choice made before the read finished stays.
        const auto choice = StreamQualityChoice::parse(it.value().isString() ? std::optional(it.value().toString()) : std::nullopt);
        if (choice && *choice != StreamQualityChoice::automatic && !qualityModes_.contains(it.key()))
            qualityModes_.insert(it.key(), *choice);
    }
    state_.notifyListeners(StatePart::streamSettings);
}

// Rewrites the whole map each time, since all choices share one stored text. The text is built
// before the wait, so a choice made during the write is left to that choice's own write.
QCoro::Task<> StreamSettingsArea::writeQualityModes() {
    QJsonObject map;
    for (auto it = qualityModes_.cbegin(); it != qualityModes_.cend(); ++it) map.insert(it.key(), it.value().wireName());
    co_await LocalStore::write(LocalStore::streamQualityManual,
                               QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
}

StreamQualityChoice StreamSettingsArea::streamQualityMode(const QString& id) const {
    // Automatic is expressed by absence: loading skips it and setting it removes the entry, so a
    // phone without an entry is automatic.
    return qualityModes_.value(id, StreamQualityChoice::automatic);
}

QCoro::Task<> StreamSettingsArea::setStreamQualityMode(QString id, StreamQualityChoice choice) {
    const auto alive = state_.lifeGuard();
    alive.require();
    if (choice == StreamQualityChoice::automatic)
        qualityModes_.remove(id);
    else
        qualityModes_.insert(id, choice);
    state_.notifyListeners(StatePart::streamSettings);
    co_await writeQualityModes();
    alive.require();
    // Read after the write has finished, and copied, so the decision below rests on the phone's
    // current setting.
    const StreamPreference stream = state_.phones().device(id).stream;
    if (choice != StreamQualityChoice::automatic) {
        co_await updateDeviceStream(id, choice);
    } else if (stream.quality && *stream.quality != StreamQualityChoice::automatic) {
        // Going back to automatic is sent as a cleared quality, and only when the phone still
        // holds a fixed one; otherwise there is nothing to send.
        co_await updateDeviceStream(id, std::nullopt, std::nullopt, std::nullopt, true);
    }
}

// ---- The stream setting

QCoro::Task<> StreamSettingsArea::updateDeviceStream(QString id, std::optional<StreamQualityChoice> quality,
                                                     std::optional<int> width, std::optional<int> height,
                                                     bool clearQuality) {
    const auto alive = state_.lifeGuard();
    alive.require();
    PhonesArea& phones = state_.phones();
    RozorOdive* phone = phones.findDevice(id);
    if (!phone) throw std::out_of_range("the phone is not listed");
    // A copy, because the record is overwritten on the next line and may be gone by the time a
    // refusal needs the old value.
    const StreamPreference remembered = phone->stream;
    phone->stream = remembered.copyWith(quality, width, height, clearQuality);
    state_.notifyListeners(StateChange::phones({id}, StatePart::streamSettings));
    // Without storage on the service the local change is the final result, so the call ends here
    // without an error.
    if (!phones.streamSettingsStored()) co_return;

    const DeviceStreamChange change{.clear = clearQuality,
                                    .quality = quality ? std::optional(quality->wireName()) : std::nullopt,
                                    .width = width,
                                    .height = height};
    const auto restore = [this, &id, &remembered] {
        if (RozorOdive* listed = state_.phones().findDevice(id)) listed->stream = remembered;
    };
    try {
        const ApiDevice answer = co_await state_.api().updateDeviceStream(id, change);
        // An answer that carries no stream setting leaves the value shown in advance in place.
        if (!alive || !answer.carriesStream()) co_return;
        if (RozorOdive* listed = phones.findDevice(id)) {
            listed->stream = answer.stream();
            state_.notifyListeners(StateChange::phones({id}, StatePart::streamSettings));
        }
    } catch (const ApiException& error) {
        // Once the state is disposed or deleted, neither the record nor `phones` may be touched;
        // the error still reaches the caller.
        if (!alive) throw;
        restore();
        // Only a service without the route keeps no stream settings. A refused value (422)
        // is a refusal like any other: turning the feature off would make every later change
        // look applied while nothing is sent.
        if (error.isRouteMissing()) {
            // The caller sees no error here, although restore() has already put the previous
            // setting back. The notification names the phones as a whole because this flag belongs
            // to no single record.
            phones.streamSettingsStored_ = false;
            state_.notifyListeners(StatePart::phones | StatePart::streamSettings);
            co_return;
        }
        state_.notifyListeners(StateChange::phones({id}, StatePart::streamSettings));
        throw;
    }
}

// Sends a clear only when three things hold: no manual choice, a listed phone that is not shared
// from someone else, and a fixed quality still on it. Otherwise it ends quietly, so it can be
// called without checking first.
QCoro::Task<> StreamSettingsArea::releaseQualityCeiling(QString id) {
    if (streamQualityMode(id) != StreamQualityChoice::automatic) co_return;
    const RozorOdive* phone = state_.phones().deviceOrNull(id);
    if (!phone || phone->sharedFrom) co_return;
    const auto quality = phone->stream.quality;
    if (!quality || *quality == StreamQualityChoice::automatic) co_return;
    co_await updateDeviceStream(id, std::nullopt, std::nullopt, std::nullopt, true);
}

// ---- The restart schedule

QCoro::Task<> StreamSettingsArea::setRestartSchedule(QString id, std::optional<RestartSchedule> schedule) {
    const auto alive = state_.lifeGuard();
    alive.require();
    PhonesArea& phones = state_.phones();
    RozorOdive* phone = phones.findDevice(id);
    if (!phone) throw std::out_of_range("the phone is not listed");
    const std::optional<RestartSchedule> remembered = phone->restartSchedule;
    if (schedule) {
        const QDateTime now = Clock::current().now();
        // Qt gives the offset in seconds and the schedule takes minutes: two hours ahead of UTC is
        // 7200 / 60 = 120.
        const int offsetMinutes = now.toLocalTime().offsetFromUtc() / 60;
        // A next run supplied by the caller is kept; only a missing one is computed from the
        // current time.
        const std::optional<QDateTime> next = schedule->nextAt() ? schedule->nextAt() : std::optional(schedule->nextAfter(now));
        schedule = RestartSchedule(schedule->time(), schedule->days(), offsetMinutes, next, schedule->lastAt());
    }
    phone->restartSchedule = schedule;
    state_.notifyListeners(StateChange::phones({id}, StatePart::streamSettings));
    try {
        if (!schedule) {
            co_await state_.api().clearRestartSchedule(id);
        } else {
            const ApiDevice answer = co_await state_.api().setRestartSchedule(id, schedule->toJson());
            // The service's next and last runs win; an answer without a schedule keeps ours.
            if (const auto kept = answer.restartSchedule(); kept && alive) {
                if (RozorOdive* listed = phones.findDevice(id)) listed->restartSchedule = RestartSchedule::fromJson(*kept);
            }
        }
    } catch (const ApiException& error) {
        if (!alive) throw;
        if (RozorOdive* listed = phones.findDevice(id)) listed->restartSchedule = remembered;
        // Unlike the stream setting, a missing route is still raised after the flag is cleared, so
        // the caller learns that the schedule was not kept.
        if (error.isRouteMissing()) phones.restartScheduleSupported_ = false;
        state_.notifyListeners(StatePart::phones | StatePart::streamSettings);
        throw;
    }
    // Announces again after success, because the service's answer may have replaced the runs shown
    // at first.
    if (alive) state_.notifyListeners(StateChange::phones({id}, StatePart::streamSettings));
}
