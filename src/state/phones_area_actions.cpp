// What the phone screens do to one phone: power, restart, name and model, profiles, root,
// reset and delete. Power, restart and root show their outcome at once; the others wait for
// the service.

#include "state/phones_area.h"

#include "state/app_state.h"
#include "state/catalogue_area.h"

#include "api/rozorodive_api.h"
#include "records/api_device.h"
#include "records/api_device_profile.h"
#include "records/api_profile_apply.h"
#include "records/api_subscription.h"
#include "util/detach.h"

using namespace Qt::Literals::StringLiterals;

// A refusal re-reads the phone, whose own state replaces the one shown, and is raised again.
QCoro::Task<> PhonesArea::powerAction(QString id, DeviceStatus shown,
                                    QCoro::Task<QJsonObject> (RozorOdiveApi::*call)(QString)) {
    const auto change = [&] { listedDevice(id).status = shown; };
    const auto send = [&] { return (state_.api().*call)(id); };
    const auto keep = [] {};
    const auto reread = [&] { return syncDevice(id); };
    co_await state_.optimistic(StateChange::phones({id}), change, send, keep, reread);
}

QCoro::Task<> PhonesArea::startNow(QString id) { co_await powerAction(id, DeviceStatus::starting, &RozorOdiveApi::startDevice); }

QCoro::Task<> PhonesArea::powerOffNow(QString id) {
    co_await powerAction(id, DeviceStatus::stopping, &RozorOdiveApi::stopDevice);
}

void PhonesArea::start(const QString& id) { detach(startNow(id), u"devices"_s); }

void PhonesArea::powerOff(const QString& id) { detach(powerOffNow(id), u"devices"_s); }

QCoro::Task<> PhonesArea::restart(QString id) {
    DeviceStatus before{};
    const auto change = [&] {
        RozorOdive& phone = listedDevice(id);
        before = phone.status;
        phone.status = DeviceStatus::stopping;
    };
    const auto send = [&] { return state_.api().restartDevice(id); };
    // Over whatever state arrived meanwhile, on the record as it is now.
    const auto restore = [&] {
        if (RozorOdive* now = findDevice(id)) now->status = before;
    };
    const auto reread = [&] { return syncDevice(id); };
    co_await state_.optimistic(StateChange::phones({id}), change, send, restore, reread);
}

// A disposed state refuses every action at once (StateDisposed), sending nothing.
// Once the service has agreed, the answer only concerns the session that asked, and a phone
// that is still listed: anything else ends quietly.
QCoro::Task<> PhonesArea::rename(QString id, QString name) {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    co_await state_.api().renameDevice(id, name);
    RozorOdive* phone = session ? findDevice(id) : nullptr;
    if (!phone) co_return;
    phone->name = name;
    state_.notifyListeners(StateChange::phones({id}));
}

QCoro::Task<> PhonesArea::setModel(QString id, QString model) {
    const auto alive = state_.lifeGuard();
    alive.require();
    const auto session = state_.sessionGuard();
    try {
        co_await state_.api().setDeviceModel(id, model);
    } catch (const ApiException& error) {
        if (alive && error.isUnsupportedField() &&
            (error.unsupportedFields().contains(u"model"_s) || !error.supportedFields().contains(u"model"_s))) {
            modelEditable_ = false;
            alive->notifyListeners(StatePart::phones);
        }
        throw;
    }
    RozorOdive* phone = session ? findDevice(id) : nullptr;
    if (!phone) co_return;
    phone->model = model;
    state_.notifyListeners(StateChange::phones({id}));
}

QCoro::Task<std::pair<ProfileApplyOutcome, QString>> PhonesArea::applyDeviceProfile(QString id, QString profileId) {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    const ApiProfileApply answer = co_await state_.api().applyDeviceProfile(id, profileId);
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
    state_.notifyListeners(StateChange::phones({id}));
    co_return result;
}

QCoro::Task<> PhonesArea::loadDeviceProfiles() {
    if (state_.disposed() || deviceProfilesLoaded_ || !deviceProfilesSupported_) co_return;
    const auto alive = state_.lifeGuard();
    const bool starting = !deviceProfilesLoad_.running();
    std::exception_ptr failure;
    try {
        co_await deviceProfilesLoad_.run([this] { return deviceProfilesRound(); });
    } catch (...) {
        failure = std::current_exception();
    }
    // The starter tells listeners once the load is cleared, so one that asks again starts anew.
    if (starting && alive) alive->notifyListeners(StatePart::phones);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> PhonesArea::deviceProfilesRound() {
    const auto alive = state_.lifeGuard();
    try {
        QList<ApiDeviceProfile> profiles = co_await state_.api().deviceProfiles();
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

std::optional<ApiDeviceProfile> PhonesArea::profileOf(const RozorOdive& phone) const {
    const QString wanted = phone.modelProfile.value_or(u"pixel-9"_s);
    for (const ApiDeviceProfile& profile : deviceProfiles_)
        if (profile.id() == wanted) return profile;
    return std::nullopt;
}

void PhonesArea::setRoot(const QString& id, bool enabled) {
    state_.lifeGuard().require();
    RozorOdive& phone = listedDevice(id);
    phone.rootEnabled = enabled;
    // Switching root restarts the phone.
    phone.status = DeviceStatus::stopping;
    detach(rootRequest(id, enabled), u"devices"_s);
    state_.notifyListeners(StateChange::phones({id}));
}

QCoro::Task<> PhonesArea::rootRequest(QString id, bool enabled) {
    const auto alive = state_.lifeGuard();
    bool refused = false;
    try {
        co_await state_.api().setRoot(id, enabled);
    } catch (const ApiException&) {
        refused = true;
    }
    if (refused && alive) co_await syncDevice(id);
}

QCoro::Task<ResetMode> PhonesArea::resetDevice(QString id, ResetMode mode) {
    const auto alive = state_.lifeGuard();
    alive.require();
    const ResetMode done = co_await state_.api().resetDevice(id, mode);
    if (done == ResetMode::factory && alive) co_await syncDevice(id);
    co_return done;
}

QCoro::Task<> PhonesArea::deleteDevice(QString id) {
    const auto alive = state_.lifeGuard();
    alive.require();
    co_await state_.api().deleteDevice(id);
    if (alive) forget(id);
}
