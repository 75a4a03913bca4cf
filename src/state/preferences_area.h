#pragma once

#include "models/notification_settings.h"
#include "models/preferences.h"
#include "models/rozor_odive.h"
#include "state/state_area.h"
#include "util/shared_completion.h"

#include <QFuture>
#include <QList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppState;

// The two settings documents the service keeps for the account: the preferences (viewer,
// appearance, and extras such as groups, the sidebar and the viewer tour) and the
// notification settings. One copy of each per session, changed optimistically and written
// back whole. A service without a document's route leaves the setting working in memory.
class PreferencesArea final : public StateArea {
public:
    using PreferencesChange = std::function<void(Preferences&)>;
    using NotificationChange = std::function<void(NotificationSettings&)>;

    explicit PreferencesArea(AppState& state);

    const Preferences& preferences() const { return preferences_; }
    bool serverPreferencesAvailable() const { return serverPreferencesAvailable_; }
    bool preferencesLoaded() const { return preferencesLoaded_; }

    // The session's first load, shared by every caller; never fails.
    QCoro::Task<> ensurePreferences();
    // Reads the service's document; a refusal other than a missing route is raised.
    QCoro::Task<> loadPreferences();
    // Applies `change` to the held preferences at once; then, after every update asked for
    // before it, to the service's document read afresh, and writes that back whole. A refusal
    // takes back this change alone and is raised; the next queued update still runs.
    // `change` is a named lvalue, which the task copies: a closure built inside a co_await
    // expression was destroyed twice by GCC 12, so temporaries are refused.
    template <typename Change>
    QCoro::Task<> updatePreferences(Change& change) {
        return queuedUpdate(PreferencesChange(change));
    }
    QCoro::Task<> setSidebarCollapsed(bool collapsed);

    // ---- Phone groups, as the screens see them

    // The stored groups in stored order, each narrowed to the phones the account lists (order
    // kept); the document itself is left as it is.
    QList<DeviceGroup> deviceGroups() const;
    // The first of deviceGroups() with that id.
    std::optional<DeviceGroup> deviceGroup(const QString& id) const;
    // The listed phones, in list order, that sit in no group.
    QList<RozorOdive> ungroupedDevices() const;

    // Each write below is one queued preferences update: a refusal restores the groups and is
    // raised; a service without the route keeps the change for the process.

    // Replaces the stored group with the same id in place, else adds it at the front (`first`)
    // or the end.
    QCoro::Task<> saveDeviceGroup(const DeviceGroup& group, bool first = false);
    // Removes every stored group with that id.
    QCoro::Task<> deleteDeviceGroup(const QString& id);
    // Stores the group as listed (phones no longer on the account drop out) with the colour;
    // nothing for an unknown id.
    QCoro::Task<> setDeviceGroupColor(const QString& id, const std::optional<QString>& color);
    // Into `target` (out of `source`, when given and not the target), or out of every group
    // when the target is the ungrouped pseudo group; nothing for a target not stored.
    QCoro::Task<> moveDevicesToGroup(const QStringList& ids, const QString& target,
                                     const std::optional<QString>& source = std::nullopt);
    // Adds the ids one group lacks, or removes them from it; nothing for an unknown id.
    QCoro::Task<> setGroupMembers(const QString& groupId, const QStringList& ids, bool add);

    bool viewerTourSeen() const;
    // Marks the tour seen for the session at once and on the service; never fails with a refusal.
    QCoro::Task<> markViewerTourSeen();
    void resetViewerTour();

    const NotificationSettings& notificationSettings() const { return notificationSettings_; }
    bool notificationSettingsAvailable() const { return notificationSettingsAvailable_; }
    bool notificationSettingsLoaded() const { return notificationSettingsLoaded_; }
    // Once per session; then sends the present time zone when quiet hours keep another.
    QCoro::Task<> loadNotificationSettings();
    // Applies `change` and sends the whole document (a named lvalue, as updatePreferences takes).
    template <typename Change>
    QCoro::Task<> updateNotificationSettings(Change& change) {
        return sendNotificationSettings(NotificationChange(change));
    }

    // Wave three: the session's preferences.
    QCoro::Task<> loadForSession(LoadWave wave) override;
    // Back to defaults; the missing preferences route and the update chain stay.
    void resetForSessionEnd() override;

private:
    QCoro::Task<> queuedUpdate(PreferencesChange change);
    QCoro::Task<> updateRun(quint64 update, quint64 epoch);
    // Settles an update: drops it from the unsettled ones and shows the rest over `settled_`.
    void settle(quint64 update);
    void showUnsettled();
    QCoro::Task<> sendNotificationSettings(NotificationChange change);
    static QCoro::Task<> loadQuietly(PreferencesArea* area, std::shared_ptr<SharedCompletion<void>> done);

    AppState& state_;
    // What is shown: `settled_` (the service's last answer, or kept in memory) with every
    // update not yet answered applied over it in order, so that an answer or a refusal of one
    // update never hides another still waiting.
    Preferences preferences_;
    Preferences settled_;
    struct Unsettled {
        quint64 id;
        PreferencesChange change;
    };
    QList<Unsettled> unsettled_;
    quint64 updatesBegun_ = 0;
    // Once false it stays false for the process.
    bool serverPreferencesAvailable_ = true;
    bool preferencesLoaded_ = false;
    std::shared_ptr<SharedCompletion<void>> preferencesLoad_;
    bool viewerTourSeenHere_ = false;
    // The tail of the serialised updates; it never fails.
    QFuture<void> preferencesChain_;
    int preferencesPending_ = 0;

    NotificationSettings notificationSettings_;
    bool notificationSettingsAvailable_ = true;
    bool notificationSettingsLoaded_ = false;
    // Counts the notification saves begun: saves are not queued, so an answer may come back
    // after a later save sent a newer document.
    quint64 notificationSaves_ = 0;
};
