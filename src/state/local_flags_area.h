#pragma once

#include "models/app_release.h"
#include "models/preference_choices.h"
#include "models/update_check.h"
#include "state/state_area.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class ApiAppRelease;
class AppState;
class SessionRoads;
class ClockTimer;

// The flags kept on this computer rather than by the service (appearance, developer settings,
// manual stream qualities, automatic updates), and the release checks that learn whether a
// newer version exists or this one is no longer accepted. The main window runs both; phone
// windows run neither. The release itself and updateRequired live on AppState, which the
// service's update-required refusal sets too.
class LocalFlagsArea final : public QObject, public StateArea {
    Q_OBJECT
public:
    // Every six hours for the life of the state.
    static constexpr std::chrono::seconds releaseInterval{21600};

    LocalFlagsArea(AppState& state, SessionRoads& roads);

    // Reads the flags at start, and starts reading the phones' open times; never fails.
    QCoro::Task<> loadLocalFlags();

    bool developerUnlocked() const { return developerUnlocked_; }
    bool fullscreenPhone() const { return fullscreenPhone_.value_or(false); }
    const std::optional<bool>& fullscreenPhoneSetting() const { return fullscreenPhone_; }
    bool autoUpdate() const { return autoUpdate_; }
    const std::optional<QString>& downloadedUpdateVersion() const { return downloadedUpdateVersion_; }
    bool checkingForUpdate() const { return checkingForUpdate_; }
    const std::optional<UpdateCheck>& lastUpdateCheck() const { return lastUpdateCheck_; }
    bool updateDownloading() const { return updateDownloading_; }

    // Each notifies first, then writes; a choice equal to the current theme writes and sends nothing.
    QCoro::Task<> setTheme(ThemeChoice choice);
    QCoro::Task<> setFullscreenPhone(bool on);
    QCoro::Task<> setDeveloperUnlocked(bool on);
    QCoro::Task<> setAutoUpdate(bool on);

    // The first quiet check and the six-hourly timer; the update flags are read too.
    void startReleaseChecks();
    // One quiet check: a refusal or a missing network changes nothing.
    QCoro::Task<> loadRelease();
    // The manual check; its outcome is kept in lastUpdateCheck. Never starts a download.
    QCoro::Task<UpdateCheck> checkForUpdate();
    QCoro::Task<> loadUpdateFlags();
    // Downloads the newer installer once, in the background, when automatic updates are on.
    QCoro::Task<> fetchUpdateQuietly();
    static AppRelease releaseFrom(const ApiAppRelease& answer);

    bool updateAvailable() const;
    // Whether this installation can update itself.
    bool selfUpdating() const;

    // What the main window lends from its self-updater: whether an installer address is one
    // this installation may run, and the download that keeps the installer for the next
    // launch (it raises on any failure). Without both nothing is downloaded.
    struct SelfUpdater {
        std::function<bool(const QString& url)> canInstall;
        std::function<QCoro::Task<>(AppRelease release)> downloadForNextLaunch;
    };
    // An empty one takes the lent one back.
    void setSelfUpdater(SelfUpdater updater) { updater_ = std::move(updater); }

    void dispose() override;

signals:
    // A new theme was chosen: the main window sends its stored name to every open phone window.
    void themeChosen(const QString& themeName);

private:
    void applyRelease(const ApiAppRelease& answer);

    AppState& state_;
    SessionRoads& roads_;
    SelfUpdater updater_;
    bool developerUnlocked_ = false;
    std::optional<bool> fullscreenPhone_;
    bool autoUpdate_ = true;
    std::optional<QString> downloadedUpdateVersion_;
    bool checkingForUpdate_ = false;
    std::optional<UpdateCheck> lastUpdateCheck_;
    bool updateDownloading_ = false;
    QPointer<ClockTimer> releaseTimer_;
};
