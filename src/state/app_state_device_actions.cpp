// What the phone screens do to one phone: power, restart, name and model, profiles, root,
// reset and delete. Power, restart and root show their outcome at once; the others wait for
// the service.

#include "state/app_state.h"

#include "api/rozorodive_api.h"
#include "records/api_device.h"
#include "records/api_device_profile.h"
#include "records/api_profile_apply.h"
#include "records/api_subscription.h"
#include "util/detach.h"

using namespace Qt::Literals::StringLiterals;

// A refusal re-reads the phone, whose own state replaces the one shown, and is raised again.
QCoro::Task<> AppState::powerAction(QString id, DeviceStatus shown,
                                    QCoro::Task<QJsonObject> (RozorOdiveApi::*call)(QString)) {
    const auto change = [&] { listedDevice(id).status = shown; };
    const auto send = [&] { return (api_.*call)(id); };
    const auto keep = [] {};
    const auto reread = [&] { return syncDevice(id); };
    co_await optimistic(change, send, keep, reread);
}

QCoro::Task<> AppState::startNow(QString id) { co_await powerAction(id, DeviceStatus::starting, &RozorOdiveApi::startDevice); }

QCoro::Task<> AppState::powerOffNow(QString id) {
    co_await powerAction(id, DeviceStatus::stopping, &RozorOdiveApi::stopDevice);
}

void AppState::start(const QString& id) { detach(startNow(id), u"devices"_s); }

void AppState::powerOff(const QString& id) { detach(powerOffNow(id), u"devices"_s); }

QCoro::Task<> AppState::restart(QString id) {
    DeviceStatus before{};
    const auto change = [&] {
        RozorOdive& phone = listedDevice(id);
        before = phone.status;
        phone.status = DeviceStatus::stopping;
    };
    const auto send = [&] { return api_.restartDevice(id); };
    // Over whatever state arrived meanwhile, on the record as it is now.
    const auto restore = [&] {
        if (RozorOdive* now = findDevice(id)) now->status = before;
    };
    const auto reread = [&] { return syncDevice(id); };
    co_await optimistic(change, send, restore, reread);
}

// Once the service has agreed, the answer only concerns the session that asked, and a phone
// that is still listed: anything else ends quietly.
QCoro::Task<> AppState::rename(QString id, QString name) {
    const auto session = sessionGuard();
    co_await api_.renameDevice(id, name);
    RozorOdive* phone = session ? findDevice(id) : nullptr;
    if (!phone) co_return;
    phone->name = name;
    notifyListeners();
}

QCoro::Task<> AppState::setModel(QString id, QString model) {
    const auto alive = lifeGuard();
    const auto session = sessionGuard();
    try {
        co_await api_.setDeviceModel(id, model);
    } catch (const ApiException& error) {
        if (alive && error.isUnsupportedField() &&
            (error.unsupportedFields().contains(u"model"_s) || !error.supportedFields().contains(u"model"_s))) {
            alive->modelEditable_ = false;
            alive->notifyListeners();
        }
        throw;
    }
    RozorOdive* phone = session ? findDevice(id) : nullptr;
    if (!phone) co_return;
    phone->model = model;
    notifyListeners();
}

QCoro::Task<std::pair<ProfileApplyOutcome, QString>> AppState::applyDeviceProfile(QString id, QString profileId) {
    const auto session = sessionGuard();
    const ApiProfileApply answer = co_await api_.applyDeviceProfile(id, profileId);
    std::pair result{answer.outcome(), answer.restartError()};
    // The answered record must not bring back a phone removed meanwhile.
    RozorOdive* phone = session ? findDevice(id) : nullptr;
    if (!phone) co_return result;
    if (const auto device = answer.device()) {
        upsert(*device, std::nullopt);
    } else {
        phone->modelProfile = profileId;
        detach(syncDevice(id), u"devices"_s);
    }
    notifyListeners();
    co_return result;
}

QCoro::Task<> AppState::loadDeviceProfiles() {
    if (disposed_ || deviceProfilesLoaded_ || !deviceProfilesSupported_) co_return;
    const auto alive = lifeGuard();
    const bool starting = !deviceProfilesLoad_.running();
    std::exception_ptr failure;
    try {
        co_await deviceProfilesLoad_.run([this] { return deviceProfilesRound(); });
    } catch (...) {
        failure = std::current_exception();
    }
    // The starter tells listeners once the load is cleared, so one that asks again starts anew.
    if (starting && alive) alive->notifyListeners();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AppState::deviceProfilesRound() {
    const auto alive = lifeGuard();
    try {
        QList<ApiDeviceProfile> profiles = co_await api_.deviceProfiles();
        if (alive) {
            deviceProfiles_ = std::move(profiles);
            deviceProfilesLoaded_ = true;
        }
    } catch (const ApiException& error) {
        // Any other refusal leaves the list unloaded, so the next call tries again.
        if (alive && error.isRouteMissing()) {
            deviceProfilesSupported_ = false;
            deviceProfilesLoaded_ = true;
        }
    }
}

std::optional<ApiDeviceProfile> AppState::profileOf(const RozorOdive& phone) const {
    const QString wanted = phone.modelProfile.value_or(u"pixel-9"_s);
    for (const ApiDeviceProfile& profile : deviceProfiles_)
        if (profile.id() == wanted) return profile;
    return std::nullopt;
}

void AppState::setRoot(const QString& id, bool enabled) {
    RozorOdive& phone = listedDevice(id);
    phone.rootEnabled = enabled;
    // Switching root restarts the phone.
    phone.status = DeviceStatus::stopping;
    detach(rootRequest(id, enabled), u"devices"_s);
    notifyListeners();
}

QCoro::Task<> AppState::rootRequest(QString id, bool enabled) {
    const auto alive = lifeGuard();
    bool refused = false;
    try {
        co_await api_.setRoot(id, enabled);
    } catch (const ApiException&) {
        refused = true;
    }
    if (refused && alive) co_await syncDevice(id);
}

QCoro::Task<ResetMode> AppState::resetDevice(QString id, ResetMode mode) {
    const auto alive = lifeGuard();
    const ResetMode done = co_await api_.resetDevice(id, mode);
    if (done == ResetMode::factory && alive) co_await syncDevice(id);
    co_return done;
}

QCoro::Task<> AppState::deleteDevice(QString id) {
    const auto alive = lifeGuard();
    co_await api_.deleteDevice(id);
    if (alive) forget(id);
}
