// The account's phones: loading the list, building each record from the service's device
// and subscription while keeping what was gathered locally, re-reading one phone, and the
// recently-used order.

#include "state/phones_area.h"

#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/content_area.h"

#include "api/rozorodive_api.h"
#include "records/api_device.h"
#include "records/api_device_detail.h"
#include "records/api_shared_from.h"
#include "records/api_subscription.h"
#include "records/api_thumbnail.h"
#include "records/api_transfer.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/shared_completion.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <tuple>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 dayMs = 86'400'000;

// Records share a picture's bytes until it is replaced: the same data is the same picture,
// and only pictures not shared have their bytes compared.
bool samePicture(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->constData() == b->constData() && a->size() == b->size()) || *a == *b;
}

// The record's own comparison would compare the pictures' bytes again: they are put aside for it.
bool sameRecord(RozorOdive& a, RozorOdive& b) {
    // Past this line the pictures are known to be equal, so leaving them out of the comparison
    // below loses nothing.
    if (!samePicture(a.thumbnail, b.thumbnail) || !samePicture(a.lastScreen, b.lastScreen)) return false;
    // Taken out of both records, the pictures compare as absent on either side. They go back
    // whatever the result, because the caller stores the new record next.
    auto aThumbnail = std::exchange(a.thumbnail, std::nullopt);
    auto bThumbnail = std::exchange(b.thumbnail, std::nullopt);
    auto aScreen = std::exchange(a.lastScreen, std::nullopt);
    auto bScreen = std::exchange(b.lastScreen, std::nullopt);
    const bool same = a == b;
    a.thumbnail = std::move(aThumbnail);
    b.thumbnail = std::move(bThumbnail);
    a.lastScreen = std::move(aScreen);
    b.lastScreen = std::move(bScreen);
    return same;
}

// A detail that answers "not_found" is a phone gone since it was listed; anything else fails
// the load.
QCoro::Task<std::optional<ApiDeviceDetail>> detailOrGone(RozorOdiveApi& api, QString id) {
    try {
        co_return co_await api.device(id);
    } catch (const ApiException& error) {
        if (!error.isNotFound()) throw;
    }
    co_return std::nullopt;
}

// The details of one load, requested side by side. It settles when the last one has answered,
// or at the first failure, however long the others still take.
struct DetailRound {
    explicit DetailRound(qsizetype count) : details(count), waiting(count) {
        // With nothing to request, no fetch would ever settle the round, and the load would wait
        // for ever.
        if (count == 0) done.complete();
    }
    // One slot for each requested id, in the order of the ids; a slot left empty by a finished
    // round is a phone that was not found.
    QList<std::optional<ApiDeviceDetail>> details;
    // Counted down by successes only: after a failure it cannot reach 0, so a failed round is not
    // completed later.
    qsizetype waiting;
    SharedCompletion<void> done;
};

// Held by the round, not by the load: a load that failed early no longer waits for the rest.
QCoro::Task<> fetchDetail(RozorOdiveApi& api, QString id, std::shared_ptr<DetailRound> round, qsizetype slot) {
    try {
        // Each fetch fills its own slot, so answers may arrive in any order and the details still
        // follow the listed order.
        round->details[slot] = co_await detailOrGone(api, std::move(id));
        if (--round->waiting == 0) round->done.complete();
    } catch (...) {
        round->done.fail(std::current_exception());
    }
}

bool nonEmptyText(const QJsonObject& o, QLatin1StringView key) {
    const QJsonValue value = o.value(key);
    return value.isString() && !value.toString().isEmpty();
}

// A notice's id: the value's text form; none when absent, null or empty.
std::optional<QString> noticeId(const QJsonObject& payload, QLatin1StringView key) {
    const QJsonValue value = payload.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    QString text = wire::textForm(value);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

PhonesArea::PhonesArea(AppState& state, SessionRoads& roads) : state_(state), roads_(roads) {}

PhonesArea::~PhonesArea() = default;

// ---- Lookups

qsizetype PhonesArea::indexOf(const QString& id) const {
    // Built on the first lookup after indexed_ was cleared. Whatever removes records or shifts
    // their positions must clear the flag, or lookups would land on another phone.
    if (!indexed_) {
        index_.clear();
        index_.reserve(devices_.size());
        // The first record of an id is the one found, as the list's own order has it.
        for (qsizetype i = 0; i < devices_.size(); ++i)
            if (!index_.contains(devices_[i].id)) index_.insert(devices_[i].id, i);
        indexed_ = true;
    }
    return index_.value(id, -1);
}

// The pointer leads into devices_ and holds only until the list is changed; look the phone up
// again after a co_await.
const RozorOdive* PhonesArea::deviceOrNull(const QString& id) const {
    const qsizetype at = indexOf(id);
    return at < 0 ? nullptr : &devices_[at];
}

RozorOdive* PhonesArea::findDevice(const QString& id) {
    const qsizetype at = indexOf(id);
    return at < 0 ? nullptr : &devices_[at];
}

const RozorOdive& PhonesArea::device(const QString& id) const {
    if (const RozorOdive* phone = deviceOrNull(id)) return *phone;
    throw std::out_of_range("no listed phone has the id " + id.toStdString());
}

RozorOdive& PhonesArea::listedDevice(const QString& id) {
    if (RozorOdive* phone = findDevice(id)) return *phone;
    throw std::out_of_range("no listed phone has the id " + id.toStdString());
}

// Reading a notice uses it up, so a second call for the same id normally gives none. An id held in
// both sets reports handedOver first and gone on the next call.
PhonesArea::GoneNotice PhonesArea::consumeGoneNotice(const QString& id) {
    if (handedOverDeviceIds_.remove(id)) return GoneNotice::handedOver;
    if (goneDeviceIds_.remove(id)) return GoneNotice::gone;
    return GoneNotice::none;
}

DeviceStatus PhonesArea::statusOf(const QString& state) {
    // There is no entry for an upgrade, which settleUpgrade tells apart from maintenance.
    // "offline" itself, an empty text and unknown states all take the default below.
    static const QHash<QString, DeviceStatus> known{
        {u"provisioning"_s, DeviceStatus::provisioning}, {u"starting"_s, DeviceStatus::starting},
        {u"online"_s, DeviceStatus::online},             {u"stopping"_s, DeviceStatus::stopping},
        {u"reconnecting"_s, DeviceStatus::reconnecting}, {u"maintenance"_s, DeviceStatus::maintenance},
        {u"suspended"_s, DeviceStatus::suspended},       {u"expired"_s, DeviceStatus::expired},
    };
    return known.value(state, DeviceStatus::offline);
}

// While the record carries the upgrading mark, maintenance is shown as upgrading. A transitional
// status leaves the mark alone; the first settled one removes it unless the service still reports
// the upgrade, and from then on maintenance is shown as plain maintenance again.
DeviceStatus PhonesArea::settleUpgrade(RozorOdive& phone, DeviceStatus status, bool serverSays) const {
    if (!phone.upgrading) return status;
    if (status == DeviceStatus::maintenance) return DeviceStatus::upgrading;
    if (!status.isTransitional() && !serverSays) phone.upgrading = false;
    return status;
}

// ---- Building a record

RozorOdive PhonesArea::buildRecord(const ApiDevice& device, const std::optional<ApiSubscription>& subscription,
                                 const RozorOdive* previous) const {
    const QJsonObject& raw = device.json();
    const QDateTime now = Clock::current().now();
    RozorOdive phone;
    phone.id = device.id();
    phone.name = nonEmptyText(raw, "name"_L1) ? device.name() : u"Cloud Phone"_s;
    phone.model = device.model();
    phone.modelProfile = device.modelProfile();
    phone.androidVersion = device.androidVersion();
    phone.androidLabel = CatalogueArea::androidLabel(phone.androidVersion);
    phone.deviceCode = nonEmptyText(raw, "device_code"_L1) ? device.deviceCode() : device.region().toUpper();
    phone.region = state_.catalogue().phoneRegion(device.region());
    phone.plan = state_.catalogue().phonePlan(device.planId());
    const QString state = device.state();
    phone.status = statusOf(state);
    // The mark is inherited, so an answer without the flag does not end an upgrade by itself;
    // settleUpgrade decides that at the end of this method.
    phone.upgrading = wire::exactlyTrue(raw, "upgrading"_L1) || (previous && previous->upgrading);

    const std::optional<QDateTime> renewsOn = subscription ? subscription->renewsOn() : std::nullopt;
    // The subscription's date first, then the one known before; with neither, now, which makes the
    // days left 0.
    phone.paidUntil = renewsOn ? *renewsOn : previous ? previous->paidUntil : now;
    // Whole days, rounded down and never negative: 36 hours ahead gives 1, 23 hours gives 0, and
    // so does a date that has passed.
    phone.daysLeft = int(std::max<qint64>(0, now.msecsTo(phone.paidUntil) / dayMs));
    if (subscription) {
        phone.term = BillingTerm::fromApiId(subscription->term());
        phone.priceCents = subscription->priceCents();
        phone.couponCode = subscription->couponCode();
        phone.autoRenew = subscription->autoRenew();
        phone.retainedUntil = subscription->retainedUntil();
    } else if (previous) {
        // An answer without a subscription is not read as the end of one: the billing terms known
        // before stay.
        phone.term = previous->term;
        phone.priceCents = previous->priceCents;
        phone.couponCode = previous->couponCode;
        phone.autoRenew = previous->autoRenew;
    }
    // A subscription that lacks the count does not end the search: the device's own value comes
    // next, then the previous record's.
    phone.purchasedDays = subscription && subscription->purchasedDays() ? subscription->purchasedDays()
                          : device.purchasedDays()                      ? device.purchasedDays()
                          : previous                                    ? previous->purchasedDays
                                                                        : std::nullopt;
    phone.suspensionReason = SuspensionReason::fromApiId(device.suspensionReason());
    phone.rootEnabled = device.rootEnabled();
    // Taken from this answer alone, with nothing carried over, so an answer without it clears the
    // sharing.
    if (const auto shared = device.sharedFrom()) {
        const auto expires = shared->expiresAt();
        phone.sharedFrom = SharedFrom{.shareId = shared->shareId(),
                                      .ownerEmail = shared->ownerEmail(),
                                      .fromTransfer = shared->fromTransfer(),
                                      .expiresAt = expires ? std::optional(expires->toLocalTime()) : std::nullopt};
    }
    phone.shareCount = device.shareCount();

    const bool provisioning = raw.value("state"_L1).toString() == u"provisioning";
    // Progress 40 becomes 0.4; in any other state the phone counts as fully set up, whatever
    // progress was sent.
    phone.setUpProgress = provisioning ? double(wire::integer(raw, "state_progress"_L1)) / 100.0 : 1.0;
    // Sticky once reached: 96 followed by 90 stays true for as long as the state is provisioning,
    // while a first answer of 90 gives false.
    phone.settingUp = state == u"provisioning" && (device.stateProgress() >= 95 || (previous && previous->settingUp));

    if (previous) {
        // For a listed phone the local order wins. Taking the service's time on each load would
        // undo what markUsed did.
        phone.recentUse = previous->recentUse;
    } else {
        // A new record starts from its last use, else its creation, else now, so it always gets a
        // place in the recently-used order.
        const auto since = device.lastUsedAt() ? device.lastUsedAt() : device.createdAt();
        phone.recentUse = since ? since->toMSecsSinceEpoch() : now.toMSecsSinceEpoch();
    }
    if (device.carriesStream()) {
        phone.stream = device.stream();
    } else if (previous) {
        phone.stream = previous->stream;
    }
    // Absent and empty differ here: an answer that carries the schedule without a value clears it,
    // one that does not carry it keeps the previous one.
    if (device.carriesRestartSchedule()) {
        const auto schedule = device.restartSchedule();
        phone.restartSchedule = schedule ? std::optional(RestartSchedule::fromJson(*schedule)) : std::nullopt;
    } else if (previous) {
        phone.restartSchedule = previous->restartSchedule;
    }

    if (previous) {
        // Pictures are implicitly shared: carrying them over copies no bytes.
        phone.storageUsedGb = previous->storageUsedGb;
        phone.storageKnown = previous->storageKnown;
        phone.thumbnail = previous->thumbnail;
        phone.thumbnailEtag = previous->thumbnailEtag;
        phone.thumbnailAt = previous->thumbnailAt;
        phone.thumbnailAspect = previous->thumbnailAspect;
        phone.lastScreen = previous->lastScreen;
        phone.lastScreenAt = previous->lastScreenAt;
        phone.lastScreenAspect = previous->lastScreenAspect;
    }
    if (const auto thumbnail = device.thumbnail()) {
        // Replaces the time carried over from the previous record; upsert puts the old time back
        // while the new picture is still to be fetched.
        if (const auto captured = thumbnail->capturedAt()) phone.thumbnailAt = captured;
        const QJsonObject& size = thumbnail->json();
        // Both sides must be at least 1, which rules out a division by zero; otherwise the
        // previous shape stays. 1080 by 1920 gives 0.5625.
        if (wire::integer(size, "width"_L1) >= 1 && wire::integer(size, "height"_L1) >= 1)
            phone.thumbnailAspect = double(thumbnail->width()) / double(thumbnail->height());
    }
    // The service's own flag is passed, not phone.upgrading: that one may only be inherited, and
    // an inherited mark would then keep itself alive for ever.
    phone.status = settleUpgrade(phone, phone.status, wire::exactlyTrue(raw, "upgrading"_L1));
    return phone;
}

// Replaces a listed record in place, so the phone keeps its position, or appends a new one.
// `changed` is written only for a phone that was listed; for a new one it stays as the caller set
// it. The returned reference leads into devices_ and holds only until the list changes.
const RozorOdive& PhonesArea::upsert(const ApiDevice& device, const std::optional<ApiSubscription>& subscription,
                                     bool* changed) {
    const QString id = device.id();
    RozorOdive* previous = findDevice(id);
    RozorOdive phone = buildRecord(device, subscription, previous);

    // Speaks for the whole area, not for this phone: a single answer without a model turns editing
    // off, and this method never turns it on again.
    if (!device.carriesModel()) modelEditable_ = false;
    if (const auto offer = device.pendingTransfer()) {
        outgoingOffers_.insert(id, mapTransfer(*offer));
    } else {
        // An answer without a pending offer ends the one held here, so an offer settled elsewhere
        // goes with the next read of the phone.
        outgoingOffers_.remove(id);
    }
    if (!device.carriesStream()) streamSettingsStored_ = false;
    // Follows the latest answer in both directions, unlike the two flags above.
    restartScheduleSupported_ = device.carriesRestartSchedule();

    if (const auto thumbnail = device.thumbnail()) {
        const QString etag = wire::text(thumbnail->json(), "etag"_L1);
        // A known tag is not enough: without the bytes in memory the picture has to be asked for
        // again.
        if (phone.thumbnailEtag != etag || !phone.thumbnail) {
            // The old picture stays with its own time until the new one arrives.
            if (phone.thumbnail && previous) phone.thumbnailAt = previous->thumbnailAt;
            emit previewWanted(id, thumbnail->etag(), thumbnail->capturedAt());
        }
    } else {
        // buildRecord carried the old picture over; an answer without a thumbnail drops its bytes
        // and tag again.
        phone.thumbnail.reset();
        phone.thumbnailEtag.reset();
    }
    // The signals go out before the record is stored: a directly connected slot still finds the
    // old record, or none for a new phone. It must not alter the list either, since `previous`
    // points into it.
    emit lastScreenWanted(id);

    if (previous) {
        // Compared before the move below, which overwrites the old record and empties the new one.
        if (changed) *changed = !sameRecord(*previous, phone);
        *previous = std::move(phone);
        return *previous;
    }
    devices_.append(std::move(phone));
    // Appending shifts no other record, so a valid index is extended instead of built again.
    if (indexed_) index_.insert(id, devices_.size() - 1);
    return devices_.last();
}

OwnershipTransfer PhonesArea::mapTransfer(const ApiTransfer& wire) {
    const QString name = wire.deviceName();
    const auto expires = wire.expiresAt();
    return OwnershipTransfer{.id = wire.id(),
                             .deviceId = wire.deviceId(),
                             .deviceName = name.isEmpty() ? u"Cloud Phone"_s : name,
                             .fromEmail = wire.fromEmail(),
                             .toEmail = wire.toEmail(),
                             .toAccountNumber = wire.toAccountNumber(),
                             .status = OwnershipStatus::parse(wire.status()),
                             .plan = wire.plan(),
                             .region = wire.region(),
                             .androidVersion = wire.androidVersion(),
                             .message = wire.message(),
                             .expiresAt = expires ? std::optional(expires->toLocalTime()) : std::nullopt,
                             .createdAt = wire.createdAt(),
                             .carry = TransferCarry::fromJson(wire.carry() ? QJsonValue(*wire.carry()) : QJsonValue())};
}

// ---- Loading

QCoro::Task<> PhonesArea::loadDevices() {
    // Gathers the listed ids page by page, requests all their details side by side, and touches
    // the list only after the last wait.
    if (!state_.active()) co_return;
    // Tested after each wait: an answer that arrives once its session is over must not reach the
    // list.
    const auto session = state_.sessionGuard();
    // Only phones listed when the load began may be judged gone by it: one bought meanwhile
    // is not in its answer yet.
    QSet<QString> listedAtStart;
    for (const RozorOdive& phone : devices_) listedAtStart.insert(phone.id);
    // dropDevice adds to this set for each load under way. Without it, a detail requested before
    // the drop would bring the phone back.
    auto removed = std::make_shared<QSet<QString>>();
    loadsInFlight_.append(removed);
    // Takes the set out of loadsInFlight_ on every way out, early returns and exceptions included.
    // The coroutine may outlast the area, so the life guard is tested before the area is touched.
    struct Unregister {
        AppState::Guard alive;
        PhonesArea* area;
        std::shared_ptr<QSet<QString>> removed;
        ~Unregister() {
            if (alive) area->loadsInFlight_.removeOne(removed);
        }
    } unregister{state_.lifeGuard(), this, removed};

    QStringList ids;
    QSet<QString> seenIds;
    QSet<QString> cursors;
    std::optional<QString> cursor;
    RozorOdiveApi& api = state_.api();
    while (true) {
        const Page<ApiDevice> page = co_await api.devices(cursor);
        if (!session) co_return;
        for (const ApiDevice& listed : page.items) {
            const QString id = listed.id();
            // Pages can overlap when the list shifts between two requests; a repeated id is
            // requested once and keeps its first place.
            if (!seenIds.contains(id)) {
                seenIds.insert(id);
                ids.append(id);
            }
        }
        // A cursor seen before would loop for ever.
        if (!page.nextCursor || page.nextCursor->isEmpty() || cursors.contains(*page.nextCursor)) break;
        cursors.insert(*page.nextCursor);
        cursor = page.nextCursor;
    }

    const auto round = std::make_shared<DetailRound>(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Letting go of the task does not stop the coroutine; it reports through the round.
        [[maybe_unused]] auto running = fetchDetail(api, ids[i], round, i);
    }
    // The first failure is thrown from here, before any record was touched, so a failed load
    // leaves the list as it was.
    co_await round->done.future();
    if (!session) co_return;

    // Held to tell what the load changed: the order of the ids, and the records that became others.
    QStringList idsBefore;
    idsBefore.reserve(devices_.size());
    for (const RozorOdive& phone : std::as_const(devices_)) idsBefore << phone.id;
    QSet<QString> changed;
    // Offers and the support flags lie outside the records, so sameRecord cannot notice when they
    // change.
    const QHash<QString, OwnershipTransfer> offersBefore = outgoingOffers_;
    const auto flagsBefore = std::tuple(modelEditable_, streamSettingsStored_, restartScheduleSupported_);
    QSet<QString> seen;
    for (const auto& detail : std::as_const(round->details)) {
        // Not found since it was listed: the id stays out of `seen`, and the sweep below removes
        // the phone.
        if (!detail) continue;
        const ApiDevice device = detail->device();
        if (removed->contains(device.id())) continue;
        bool recordChanged = false;
        // The reference leads into devices_ and is used up before the next upsert can move the
        // records.
        const QString& id = upsert(device, detail->subscription(), &recordChanged).id;
        seen.insert(id);
        if (recordChanged) changed.insert(id);
    }
    // Runs from the back so a removal does not shift the positions still to visit. With A and B
    // listed at the start, C bought meanwhile and only A answered, B goes and C stays.
    for (qsizetype i = devices_.size() - 1; i >= 0; --i) {
        const QString& id = devices_[i].id;
        if (seen.contains(id) || !listedAtStart.contains(id)) continue;
        // Noted first, because `id` refers into the record removed on the next line.
        goneDeviceIds_.insert(id);
        devices_.removeAt(i);
        indexed_ = false;
    }
    // Read ahead of devicesListed, so it describes the time before this load's result was
    // announced.
    const bool listedBefore = state_.devicesLoaded() && !state_.firstLoadFailed();
    roads_.devicesListed();
    // A load that finds the same phones names only the records it changed, often none: the
    // pane's poll reloads the whole list every few seconds.
    bool sameList = listedBefore && idsBefore.size() == devices_.size() && offersBefore == outgoingOffers_ &&
                    flagsBefore == std::tuple(modelEditable_, streamSettingsStored_, restartScheduleSupported_);
    // An equal count is not enough: one phone gone and another added leave the size as it was.
    for (qsizetype i = 0; sameList && i < devices_.size(); ++i) sameList = idsBefore[i] == devices_[i].id;
    state_.notifyListeners(sameList ? StateChange::phones(changed) : StateChange::of(StatePart::phones));
}

QCoro::Task<> PhonesArea::refreshDevices() {
    // A call during a running refresh returns at once; it neither starts a second load nor waits
    // for the first.
    if (!state_.active() || refreshingDevices_) co_return;
    detach(state_.content().loadIncidents(), QStringLiteral("content"));
    refreshingDevices_ = true;
    // The flag changes, no record does.
    state_.notifyListeners(StateChange::phones(QSet<QString>()));
    // The life guard, not the session guard: the flag has to be cleared even when the session
    // ended meanwhile, or every later refresh would be turned away.
    const auto alive = state_.lifeGuard();
    std::exception_ptr failure;
    try {
        co_await loadDevices();
    } catch (const ApiException&) {
        // The service's refusal: the list stays as it was until the next refresh.
    } catch (...) {
        // Held back until the flag is cleared and the listeners are told, then thrown again below.
        failure = std::current_exception();
    }
    if (alive) {
        refreshingDevices_ = false;
        state_.notifyListeners(StateChange::phones(QSet<QString>()));
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> PhonesArea::syncDevice(QString id, bool handedOver) {
    if (!state_.active()) co_return;
    const auto session = state_.sessionGuard();
    bool notFound = false;
    try {
        const ApiDeviceDetail detail = co_await state_.api().device(id);
        if (!session) co_return;
        const ApiDevice device = detail.device();
        if (device.deleting()) {
            // A notice is left only for a phone that was listed; forget then runs in either case,
            // so queued work for the id goes too.
            if (findDevice(id)) goneDeviceIds_.insert(id);
            forget(id);
            co_return;
        }
        // Asked before upsert, after which the phone is listed in any case.
        const bool known = findDevice(id) != nullptr;
        upsert(device, detail.subscription());
        // A phone new to the list is not a change of listed records.
        state_.notifyListeners(known ? StateChange::phones({id}) : StateChange::of(StatePart::phones));
    } catch (const ApiException& error) {
        // Other refusals by the service end here and the record stays as it was; failures of
        // another kind reach the caller.
        notFound = error.isNotFound();
    }
    if (!notFound || !session) co_return;
    // The phone may have left the list during the wait, and its removal must not be announced
    // twice.
    if (!findDevice(id)) co_return;
    (handedOver ? handedOverDeviceIds_ : goneDeviceIds_).insert(id);
    dropDevice(id);
    state_.notifyListeners(StatePart::phones);
}

QCoro::Task<bool> PhonesArea::ensureDevice(QString id) {
    if (findDevice(id)) co_return true;
    if (!state_.active()) co_return false;
    const auto session = state_.sessionGuard();
    std::optional<ApiDeviceDetail> detail;
    try {
        detail = co_await state_.api().device(id);
    } catch (const ApiException& error) {
        // Both answers mean that this account has no such phone. Other failures are thrown, so the
        // caller does not mistake an outage for a missing phone.
        if (error.isNotFound() || error.isForbidden()) co_return false;
        throw;
    }
    if (!session) co_return false;
    const ApiDevice device = detail->device();
    // A phone being deleted counts as absent and is not added to the list.
    if (device.deleting()) co_return false;
    upsert(device, detail->subscription());
    state_.notifyListeners(StatePart::phones);   // a phone new to the list
    co_return true;
}

bool PhonesArea::dropDevice(const QString& id) {
    // Running loads are told even when the phone is not listed, since one of them may be about to
    // add it.
    for (const auto& removed : std::as_const(loadsInFlight_)) removed->insert(id);
    if (devices_.removeIf([&](const RozorOdive& phone) { return phone.id == id; }) == 0) return false;
    indexed_ = false;
    return true;
}

void PhonesArea::resetForSessionEnd() {
    cancelProvisionWatches();
    devices_.clear();
    indexed_ = false;
    outgoingOffers_.clear();
}

void PhonesArea::dispose() { cancelProvisionWatches(); }

QCoro::Task<> PhonesArea::loadForSession(LoadWave wave) {
    if (wave == LoadWave::second) co_await loadDevices();
}

void PhonesArea::forget(const QString& id) {
    // This area's own steps first (forgetPhone), then every later area's queues and notices.
    roads_.forgetPhone(id);
    state_.notifyListeners();
}

void PhonesArea::forgetPhone(const QString& id) {
    cancelProvision(id);
    dropDevice(id);
}

// Turns the kinds that settle something into signals and ignores the others. Offers and
// invitations are passed on even without a device id, as they have an id of their own; a renewal
// without one names no phone and is dropped.
void PhonesArea::settledBy(const QString& kind, const QJsonObject& payload) {
    const auto deviceId = noticeId(payload, "device_id"_L1);
    if (kind == u"device.transfer.accepted" || kind == u"device.transfer.declined" ||
        kind == u"device.transfer.expired" || kind == u"device.transfer.cancelled") {
        emit offerSettled(deviceId, noticeId(payload, "transfer_id"_L1));
    } else if (kind == u"share.revoked" || kind == u"share.expired") {
        emit invitationSettled(deviceId, noticeId(payload, "share_id"_L1));
    } else if (kind == u"subscription.renewed" && deviceId) {
        emit renewalSettled(*deviceId);
    }
}

// ---- Recently used

void PhonesArea::markUsed(const QString& id) {
    RozorOdive* phone = findDevice(id);
    if (!phone) return;
    qint64 top = 0;
    for (const RozorOdive& other : devices_) top = std::max(top, other.recentUse);
    // One above the highest value instead of the current time, so the phone comes first even if
    // this clock runs behind the service's times: with 50, 80 and 70 listed, it gets 81.
    phone->recentUse = top + 1;
    state_.notifyListeners(StateChange::phones({id}));
}

QList<RozorOdive> PhonesArea::byRecentlyUsed() const {
    // Ties keep the list's order. Sorted by position rather than with std::stable_sort, whose
    // libstdc++ 12 buffer is a deprecated call under clang.
    QList<qsizetype> order(devices_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
        const qint64 useA = devices_[a].recentUse;
        const qint64 useB = devices_[b].recentUse;
        // The larger value comes first: uses of 10, 30 and 30 give the positions 1, 2, 0.
        return useA != useB ? useA > useB : a < b;
    });
    QList<RozorOdive> ordered;
    ordered.reserve(order.size());
    for (const qsizetype at : order) ordered.append(devices_[at]);
    return ordered;
}
