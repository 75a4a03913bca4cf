#pragma once

#include "models/preference_choices.h"
#include "models/restart_schedule.h"
#include "state/state_area.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// Two settings the service keeps with each phone, changed optimistically: the stream setting
// (quality and requested resolution) and the restart schedule; and, on this computer only,
// the quality the user picked by hand per phone (none picked: automatic).
class StreamSettingsArea final : public StateArea {
public:
    explicit StreamSettingsArea(AppState& state);

    // The manual choices kept on this computer ("stream_quality_manual"); read once at start.
    QCoro::Task<> loadQualityModes();
    const QHash<QString, StreamQualityChoice>& qualityModes() const { return qualityModes_; }
    StreamQualityChoice streamQualityMode(const QString& id) const;
    // Stores the choice, then sends the matching stream setting; the phone must be listed
    // (std::out_of_range otherwise, after the choice was stored).
    QCoro::Task<> setStreamQualityMode(QString id, StreamQualityChoice choice);
    // Shows the change at once and sends it unless the service keeps no stream settings. A
    // refusal shows the previous setting again and is raised; a service without the route
    // turns the setting local-only.
    QCoro::Task<> updateDeviceStream(QString id, std::optional<StreamQualityChoice> quality = std::nullopt,
                                      std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt,
                                      bool clearQuality = false);
    // In automatic mode, drops a quality that the account's own phone still holds.
    QCoro::Task<> releaseQualityCeiling(QString id);
    // Sets (completed with the local offset and, when missing, the next run) or removes the
    // schedule; a refusal restores the previous one and is raised.
    QCoro::Task<> setRestartSchedule(QString id, std::optional<RestartSchedule> schedule);

private:
    QCoro::Task<> writeQualityModes();

    AppState& state_;
    // Kept for the life of the state and across runs: it follows the phone id, not the account.
    QHash<QString, StreamQualityChoice> qualityModes_;
};
