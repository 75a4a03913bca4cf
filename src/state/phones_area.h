#pragma once

#include "models/billing_term.h"
#include "models/ownership_transfer.h"
#include "models/plan.h"
#include "models/provision_failure.h"
#include "models/region.h"
#include "models/reset_mode.h"
#include "models/rozor_odive.h"
#include "records/api_device_profile.h"
#include "records/api_profile_apply.h"
#include "state/state_area.h"
#include "stream/frame_diagnosis.h"
#include "stream/realtime_event.h"
#include "util/shared_completion.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AppState;
class SessionRoads;
class ApiDevice;
class ApiSubscription;
class ApiTransfer;
class ClockTimer;
class RozorOdiveApi;

// The account's phones: the records, how they are loaded and re-read,
// the actions on one phone, device profiles, and the watch over a phone being set up. Screens
// hold phone ids only; the records live here for the length of the session.
class PhonesArea final : public QObject, public StateArea {
    Q_OBJECT
public:
    PhonesArea(AppState& state, SessionRoads& roads);
    ~PhonesArea() override;

    // ---- Records and loading

    // The account's phones in the order the service first listed them.
    const QList<RozorOdive>& devices() const { return devices_; }
    const QSet<QString>& goneDeviceIds() const { return goneDeviceIds_; }
    const QSet<QString>& handedOverDeviceIds() const { return handedOverDeviceIds_; }
    // Why a listed phone left: handed to a new owner, or gone (vanished or being deleted).
    enum class GoneNotice { none, handedOver, gone };
    // Takes the phone's notice, the handed-over one first, without telling anyone: a page of
    // the phone takes it while it is being built, so that it leaves once per loss.
    GoneNotice consumeGoneNotice(const QString& id);
    bool refreshingDevices() const { return refreshingDevices_; }
    bool modelEditable() const { return modelEditable_; }
    bool streamSettingsStored() const { return streamSettingsStored_; }
    bool restartScheduleSupported() const { return restartScheduleSupported_; }
    // The outgoing ownership offers by phone id, as the records carry them.
    const QHash<QString, OwnershipTransfer>& outgoingOffers() const { return outgoingOffers_; }
    // The offer this client made for one of its phones, kept until called back or settled;
    // neither notifies.
    void keepOutgoingOffer(const QString& id, const OwnershipTransfer& offer) { outgoingOffers_.insert(id, offer); }
    void dropOutgoingOffer(const QString& id) { outgoingOffers_.remove(id); }
    static OwnershipTransfer mapTransfer(const ApiTransfer& transfer);

    // The listed phone; throws std::out_of_range for an id that is not listed.
    const RozorOdive& device(const QString& id) const;
    // Valid until the next change of the list.
    const RozorOdive* deviceOrNull(const QString& id) const;
    // Fetches a phone that is not listed (a link or mail names it); false when the account
    // cannot see it.
    QCoro::Task<bool> ensureDevice(QString id);
    // Reloads the list; a call while one runs returns at once. Drops the service's refusals.
    QCoro::Task<> refreshDevices();
    void markUsed(const QString& id);
    QList<RozorOdive> byRecentlyUsed() const;

    // The service's state text as a status; exact, anything unknown is offline.
    static DeviceStatus statusOf(const QString& state);

    // What other areas do with the records (realtime events, sharing, pictures, renewals).
    //
    // Every page of the list, then every phone's detail; fails with the first error. Applies
    // nothing unless the session that asked is still current.
    QCoro::Task<> loadDevices();
    // Builds the record, keeping what was gathered locally, and puts it into the list. Does
    // not notify. `changed`, when given, says whether a listed record became another.
    const RozorOdive& upsert(const ApiDevice& device, const std::optional<ApiSubscription>& subscription,
                             bool* changed = nullptr);
    // The record of a service device over `previous` (the listed one, or none), put nowhere.
    RozorOdive buildRecord(const ApiDevice& device, const std::optional<ApiSubscription>& subscription,
                           const RozorOdive* previous) const;
    // Re-reads one phone; a phone the service no longer has leaves the list with a notice.
    QCoro::Task<> syncDevice(QString id, bool handedOver = false);
    // The phone and everything every area keeps of it go.
    void forget(const QString& id);
    // The record to change in place; none for an id that is not listed. Valid until the next
    // change of the list.
    RozorOdive* findDevice(const QString& id);
    // A realtime notice that settles an offer, an invitation or a renewal.
    void settledBy(const QString& kind, const QJsonObject& payload);
    // The upgrade rule: the status `phone` shows, possibly clearing its flag.
    DeviceStatus settleUpgrade(RozorOdive& phone, DeviceStatus status, bool serverSays = false) const;

    // ---- Actions and provisioning
    // Every action raises StateDisposed on a disposed state, changing and sending nothing.

    // Power actions show their target status at once; a refusal re-reads the phone and is
    // raised again. start and powerOff drop the outcome.
    QCoro::Task<> startNow(QString id);
    void start(const QString& id);
    QCoro::Task<> powerOffNow(QString id);
    void powerOff(const QString& id);
    // A refusal also puts back the status the phone showed before.
    QCoro::Task<> restart(QString id);
    // Change nothing locally until the service agrees.
    QCoro::Task<> rename(QString id, QString name);
    QCoro::Task<> setModel(QString id, QString model);
    QCoro::Task<std::pair<ProfileApplyOutcome, QString>> applyDeviceProfile(QString id, QString profileId);
    // Fire and forget: a refusal only shows as the re-read phone.
    void setRoot(const QString& id, bool enabled);
    // A factory reset answers once the phone has been re-read.
    QCoro::Task<ResetMode> resetDevice(QString id, ResetMode mode);
    QCoro::Task<> deleteDevice(QString id);
    // Buys a phone; `idempotencyKey` is the caller's, kept across its own retries.
    QCoro::Task<RozorOdive> createDevice(QString androidVersion, QString coupon, QString idempotencyKey, QString name,
                                         Plan plan, Region region, BillingTerm term);

    const QList<ApiDeviceProfile>& deviceProfiles() const { return deviceProfiles_; }
    bool deviceProfilesLoaded() const { return deviceProfilesLoaded_; }
    bool deviceProfilesSupported() const { return deviceProfilesSupported_; }
    QCoro::Task<> loadDeviceProfiles();
    std::optional<ApiDeviceProfile> profileOf(const RozorOdive& phone) const;

    // Watches a new phone every 400 ms and calls `onReady` once when it is online. The timer
    // is the area's and ends itself (also when the watch is cancelled or replaced): the
    // pointer turns null then.
    QPointer<ClockTimer> provision(const QString& id, std::function<void()> onReady);
    const QHash<QString, ProvisionFailure>& provisionFailures() const { return provisionFailures_; }

    // ---- Realtime events (the state applies them only while signed in and not disposed)

    // The stream frame rates the service last reported per phone; kept when a session ends.
    const QHash<QString, FrameDiagnosis>& frameDiagnoses() const { return frameDiagnoses_; }
    // A listed phone takes the reported status under the upgrade rule and notifies; a phone not
    // listed, or one being set up that reads as offline, is re-read instead.
    void applyState(const DeviceStateEvent& event);
    // A listed phone's set-up progress, notified.
    void applyProgress(const DeviceProgressEvent& event);
    // A listed phone's frame diagnosis and storage in use, notified when either changed.
    void applyMetrics(const DeviceMetricsEvent& event);
    // Raises a listed phone's estimated storage in use by `gb`, within 0 and its plan's storage;
    // notified.
    void addStorageUsed(const QString& id, double gb);
    // An ownership-offer notice naming a phone: its outgoing offer goes, listeners hear of it,
    // and the phone is re-read (handed over when the offer was accepted).
    void offerNoticed(const QString& kind, const QJsonObject& payload);
    // A failed provisioning: recorded by name; a phone the service removed leaves the list,
    // any other is re-read. Does not notify; false when the payload names no phone.
    bool provisionFailed(const QJsonObject& payload);
    // A billing event's part in the records: an upgrade shows at once, a renewal is settled and
    // the named phone re-read. Does not notify.
    void billingNoticed(const BillingEvent& event);

    // ---- The session

    // Wave two: the list.
    QCoro::Task<> loadForSession(LoadWave wave) override;
    // The phones, their watches and outgoing offers go; the gone and handed-over notices stay.
    void resetForSessionEnd() override;
    void forgetPhone(const QString& id) override;
    void dispose() override;

signals:
    // What the pictures area follows: a record carries a service picture the
    // area does not hold yet, and a record was built whose last screen may be in the cache.
    void previewWanted(const QString& id, const QString& etag, const std::optional<QDateTime>& capturedAt);
    void lastScreenWanted(const QString& id);
    // What a realtime notice settled, for the sharing and subscription areas; an id is none
    // when the notice named none.
    void offerSettled(const std::optional<QString>& deviceId, const std::optional<QString>& transferId);
    void invitationSettled(const std::optional<QString>& deviceId, const std::optional<QString>& shareId);
    void renewalSettled(const QString& deviceId);

private:
    // Turns the stream and schedule switches off when the service lacks their routes.
    friend class StreamSettingsArea;

    RozorOdive& listedDevice(const QString& id);
    // The position of the id's record in the list, -1 when none; the index is made again after
    // the list loses records.
    qsizetype indexOf(const QString& id) const;
    // Takes the phone out of the list only; loads in flight will not bring it back. Every
    // removal goes through here or forget(), never straight through devices_, or a load that
    // began earlier puts the phone back.
    bool dropDevice(const QString& id);
    QCoro::Task<> powerAction(QString id, DeviceStatus shown, QCoro::Task<QJsonObject> (RozorOdiveApi::*call)(QString));
    QCoro::Task<> rootRequest(QString id, bool enabled);
    QCoro::Task<> deviceProfilesRound();
    void cancelProvision(const QString& id);
    // Re-reads the phone in the background, dropping the service's refusal.
    void rereadInBackground(const QString& id, bool handedOver = false);
    void cancelProvisionWatches();

    AppState& state_;
    SessionRoads& roads_;
    QList<RozorOdive> devices_;
    mutable QHash<QString, qsizetype> index_;   // id to position in devices_, while indexed_
    mutable bool indexed_ = false;
    QSet<QString> goneDeviceIds_;
    QSet<QString> handedOverDeviceIds_;
    bool refreshingDevices_ = false;
    bool modelEditable_ = true;
    bool streamSettingsStored_ = true;
    bool restartScheduleSupported_ = true;
    QHash<QString, OwnershipTransfer> outgoingOffers_;
    // Each load in flight collects the phones removed meanwhile, so its answer cannot bring
    // them back.
    QList<std::shared_ptr<QSet<QString>>> loadsInFlight_;
    QHash<QString, ClockTimer*> provisionTimers_;
    QHash<QString, ProvisionFailure> provisionFailures_;
    QHash<QString, FrameDiagnosis> frameDiagnoses_;
    QList<ApiDeviceProfile> deviceProfiles_;
    bool deviceProfilesLoaded_ = false;
    bool deviceProfilesSupported_ = true;
    SingleFlight<void> deviceProfilesLoad_;
};
