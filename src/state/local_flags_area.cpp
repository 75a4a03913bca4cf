/*
 * Keeps settings stored on this computer and looks after updates of the app itself. The setters
 * change the value in memory and tell listeners first, then write to LocalStore, so screens need
 * not wait for the disk. startReleaseChecks reads the stored update flags, asks for the current
 * release and sets a timer for later checks. A release that arrives is put into the state through
 * SessionRoads, after which fetchUpdateQuietly decides whether to download its installer.
 * checkForUpdate is the check that reports an outcome, and it starts no download.
 */
#include "state/local_flags_area.h"

#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "records/api_app_release.h"
#include "records/wire_rules.h"
#include "site.h"
#include "state/app_state.h"
#include "state/open_times.h"
#include "state/stream_settings_area.h"
#include "state/subscriptions_area.h"
#include "storage/local_store.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QDebug>
#include <QJsonObject>
#include <QUrl>

namespace {

const QString on = QStringLiteral("1");
const QString off = QStringLiteral("0");

// The "version" of the installer kept for the next launch; none when absent or unreadable.
std::optional<QString> pendingVersionOf(const std::optional<QJsonObject>& stored) {
    if (!stored) return std::nullopt;
    const QJsonValue version = stored->value("version");
    if (!version.isString()) return std::nullopt;
    return version.toString();
}

}  // namespace

LocalFlagsArea::LocalFlagsArea(AppState& state, SessionRoads& roads) : state_(state), roads_(roads) {}

void LocalFlagsArea::dispose() {
    // There is no timer until startReleaseChecks has run.
    if (releaseTimer_) releaseTimer_->stop();
}

// ---- Local flags

QCoro::Task<> LocalFlagsArea::loadLocalFlags() {
    const auto alive = state_.lifeGuard();
    detach(OpenTimes::shared().load(), QStringLiteral("open times"));
    // Only the presence of the entry counts, whatever its text.
    const bool developer = (co_await LocalStore::read(LocalStore::developerUnlocked)).has_value();
    const std::optional<QString> fullscreen = co_await LocalStore::read(LocalStore::appearanceFullscreen);
    const std::optional<QJsonArray> renewalHidden = co_await LocalStore::readArray(LocalStore::renewalHidden);
    // Everything is read before the first member is set, so a state that goes during the reads is
    // not touched.
    if (!alive.exists()) co_return;
    developerUnlocked_ = developer;
    // With no entry the current value stays; any text other than "1" turns it off.
    if (fullscreen) fullscreenPhone_ = *fullscreen == on;
    // A stored list that the subscriptions area refuses is set aside with the reason, and loading
    // goes on.
    if (renewalHidden && !state_.subscriptions().restoreRenewalsHidden(*renewalHidden))
        detach(LocalStore::setAside(LocalStore::renewalHidden, QStringLiteral("not a list of texts")), QStringLiteral("renewals"));
    co_await state_.streamSettings().loadQualityModes();
    if (alive) state_.notifyListeners(StatePart::flags | StatePart::subscriptions | StatePart::streamSettings);
}

QCoro::Task<> LocalFlagsArea::setTheme(ThemeChoice choice) {
    // Choosing the current theme again writes nothing and emits nothing.
    if (choice == state_.themeChoice()) co_return;
    state_.setThemeChoice(choice);
    const QString name = choice.wireName();
    emit themeChosen(name);
    // The choice is in effect already; a failed write costs only the next start's palette.
    detach(LocalStore::write(LocalStore::appearanceTheme, name), QStringLiteral("appearance"));
    co_return;
}

QCoro::Task<> LocalFlagsArea::setFullscreenPhone(bool enabled) {
    fullscreenPhone_ = enabled;
    state_.notifyListeners(StatePart::flags);
    co_await LocalStore::write(LocalStore::appearanceFullscreen, enabled ? on : off);
}

QCoro::Task<> LocalFlagsArea::setDeveloperUnlocked(bool unlocked) {
    developerUnlocked_ = unlocked;
    state_.notifyListeners(StatePart::flags);
    if (unlocked) {
        co_await LocalStore::write(LocalStore::developerUnlocked, on);
    } else {
        // Locked is stored as no entry at all. Writing "0" would read as unlocked at the next
        // start, because loading only looks for the entry.
        co_await LocalStore::remove(LocalStore::developerUnlocked);
    }
}

QCoro::Task<> LocalFlagsArea::setAutoUpdate(bool enabled) {
    const auto alive = state_.lifeGuard();
    autoUpdate_ = enabled;
    state_.notifyListeners(StatePart::flags);
    if (!enabled) {
        co_await LocalStore::write(LocalStore::autoUpdate, off);
        co_return;
    }
    // Automatic updates are on unless "0" is stored, so turning them on just removes the entry.
    co_await LocalStore::remove(LocalStore::autoUpdate);
    // The switch answers at once; the installer comes in the background.
    if (alive) detach(fetchUpdateQuietly(), QStringLiteral("update"));
}

// ---- Release checks

void LocalFlagsArea::startReleaseChecks() {
    if (!state_.lifeGuard()) return;
    detach(loadUpdateFlags(), QStringLiteral("update"));
    detach(loadRelease(), QStringLiteral("update"));
    // A repeated call replaces the earlier timer, so that checks do not run twice as often.
    if (releaseTimer_) {
        releaseTimer_->stop();
        releaseTimer_->deleteLater();
    }
    releaseTimer_ = Clock::current().createTimer(&state_);
    // With the state as context object, Qt drops the connection when the state is destroyed and
    // the captured pointer is no longer used.
    QObject::connect(releaseTimer_, &ClockTimer::timeout, &state_, [this] {
        detach(loadRelease(), QStringLiteral("update"));
    });
    releaseTimer_->start(releaseInterval);
}

QCoro::Task<> LocalFlagsArea::loadUpdateFlags() {
    const auto alive = state_.lifeGuard();
    const std::optional<QString> automatic = co_await LocalStore::read(LocalStore::autoUpdate);
    const std::optional<QJsonObject> pending = co_await LocalStore::readObject(LocalStore::pendingUpdate);
    if (!alive) co_return;
    // No entry compares unequal to "0" and so means on, as does any other text; only "0" means
    // off.
    autoUpdate_ = automatic != off;
    downloadedUpdateVersion_ = pendingVersionOf(pending);
    state_.notifyListeners(StatePart::flags);
}

AppRelease LocalFlagsArea::releaseFrom(const ApiAppRelease& answer) {
    // Texts missing from the answer become empty strings, which is what selfUpdating tests the
    // address for.
    return AppRelease{.minimum = answer.minimum(),
                      .latest = answer.latest(),
                      .url = answer.url().value_or(QString()),
                      .message = answer.message().value_or(QString()),
                      .sha256 = answer.sha256().value_or(QString()),
                      .size = answer.size()};
}

void LocalFlagsArea::applyRelease(const ApiAppRelease& answer) {
    roads_.setRelease(releaseFrom(answer));
}

QCoro::Task<> LocalFlagsArea::loadRelease() {
    const auto alive = state_.lifeGuard();
    if (!alive) co_return;
    try {
        const ApiAppRelease answer = co_await state_.api().appRelease();
        if (!alive) co_return;
        applyRelease(answer);
    } catch (const ApiException&) {
        co_return;   // the next check asks again; only the manual check reports it
    }
    state_.notifyListeners();
    // Tried after each successful check, so a download that failed earlier gets another chance.
    detach(fetchUpdateQuietly(), QStringLiteral("update"));
}

QCoro::Task<UpdateCheck> LocalFlagsArea::checkForUpdate() {
    const auto alive = state_.lifeGuard();
    // Stays true until the answer or an error has been dealt with; each way out with a living
    // state clears it again.
    checkingForUpdate_ = true;
    state_.notifyListeners(StatePart::flags);
    UpdateCheck outcome = UpdateCheck::unreachable;
    try {
        const ApiAppRelease answer = co_await state_.api().appRelease();
        if (!alive) co_return UpdateCheck::unreachable;
        applyRelease(answer);
        // An empty latest version is tested first, as it leaves nothing to compare. This relies on
        // applyRelease having just put the release into the state.
        outcome = state_.release()->latest.isEmpty() ? UpdateCheck::unpublished
                  : updateAvailable()              ? UpdateCheck::available
                                                   : UpdateCheck::current;
    } catch (const ApiException& error) {
        if (!alive) co_return UpdateCheck::unreachable;
        // A missing release means that none is published; other service errors count as
        // unreachable.
        outcome = error.isMissing() ? UpdateCheck::unpublished : UpdateCheck::unreachable;
    } catch (...) {
        if (alive) {
            // Cleared before the exception goes on, or the screens would show a check that never
            // ends.
            checkingForUpdate_ = false;
            state_.notifyListeners(StatePart::flags);
        }
        throw;
    }
    lastUpdateCheck_ = outcome;
    checkingForUpdate_ = false;
    // The release read is session data (the update gate follows it).
    state_.notifyListeners(StatePart::flags | StatePart::session);
    co_return outcome;
}

QCoro::Task<> LocalFlagsArea::fetchUpdateQuietly() {
    const auto& release = state_.release();
    if (!release || !autoUpdate_ || !updateAvailable() || updateDownloading_) co_return;
    // Both functions are tested before use, since an updater may come without them; only then is
    // canInstall asked about this address.
    if (!updater_.canInstall || !updater_.downloadForNextLaunch || !updater_.canInstall(release->url)) co_return;
    // The installer of this version is already held. With 1.4 held and 1.5 published, the download
    // goes ahead.
    if (downloadedUpdateVersion_ == release->latest) co_return;
    const auto alive = state_.lifeGuard();
    // A copy, because another check can replace the state's release while the download is awaited.
    const AppRelease wanted = *release;
    // No wait lies between the test above and this line, so a second call cannot slip in and start
    // the same download.
    updateDownloading_ = true;
    try {
        co_await updater_.downloadForNextLaunch(wanted);
        if (!alive) {
            if (alive.exists()) updateDownloading_ = false;
            co_return;
        }
        // Set only after success; after a failure the version stays as it was and a later check
        // tries again.
        downloadedUpdateVersion_ = wanted.latest;
        state_.notifyListeners();
    } catch (const std::exception& error) {
        // A failure is only logged: nobody asked for this download, so no screen has to report it.
        qWarning().noquote() << QStringLiteral("update: background download failed (%1)").arg(QString::fromUtf8(error.what()));
    } catch (...) {
        qWarning("update: background download failed (unknown error)");
    }
    if (alive.exists()) updateDownloading_ = false;
}

// False as long as no release has been read.
bool LocalFlagsArea::updateAvailable() const { return state_.release() && state_.release()->isNewerThan(); }

bool LocalFlagsArea::selfUpdating() const {
    if (!updater_.canInstall) return false;
    const auto& release = state_.release();
    if (release && !release->url.isEmpty()) return updater_.canInstall(release->url);
    // With no release address known, canInstall is asked about a sample address on the site's own
    // host. Nothing is fetched from it here.
    return updater_.canInstall(QStringLiteral("https://") + QUrl(Site::webBase()).host() + QStringLiteral("/downloads/windows/x.exe"));
}
