/*
 * Loads, edits and saves the account's preferences and notification settings, using a different
 * scheme for each. A preference change is kept as a function: it is shown at once, waits its turn
 * in a chain of futures, and is then applied to a freshly read document that is written back. What
 * is shown is rebuilt from the settled document plus the changes still waiting. Notification saves
 * are not queued; a counter tells whether an answer still belongs to the latest one. After a wait
 * on the service, the code checks the life guard and the session epoch before it touches shared
 * state, because the session may have ended meanwhile.
 */
#include "state/preferences_area.h"

#include "api/rozorodive_api.h"
#include "records/api_notification_settings.h"
#include "state/app_state.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QDebug>
#include <QJsonObject>
#include <qcoro/qcorofuture.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

PreferencesArea::PreferencesArea(AppState& state) : state_(state) {}

// ---- Preferences

QCoro::Task<> PreferencesArea::ensurePreferences() {
    // The completion is stored before the load starts, so callers arriving during the load join
    // it. It stays after finishing, which makes later calls return at once, even after a failed
    // load, until resetForSessionEnd drops it.
    if (!preferencesLoad_) {
        preferencesLoad_ = std::make_shared<SharedCompletion<void>>();
        [[maybe_unused]] auto load = loadQuietly(this, preferencesLoad_);
    }
    // The future is copied out because a session end during the wait can reset the shared pointer.
    const QFuture<void> done = preferencesLoad_->future();
    co_await done;
}

// After its wait this touches only `done`, which it holds by value, so it can still release the
// waiters once the area has let go of the completion.
QCoro::Task<> PreferencesArea::loadQuietly(PreferencesArea* area, std::shared_ptr<SharedCompletion<void>> done) {
    try {
        co_await area->loadPreferences();
    } catch (...) {
        // The first load of a session never fails; a screen that opens reads again.
    }
    done->complete();
}

QCoro::Task<> PreferencesArea::loadPreferences() {
    if (!serverPreferencesAvailable_ || state_.disposed()) co_return;
    const auto alive = state_.lifeGuard();
    const quint64 epoch = state_.sessionEpoch();
    // An answer or a refusal that arrives after the session has changed is dropped without a word,
    // as it concerns the previous session's document.
    const auto current = [&] { return alive && state_.sessionEpoch() == epoch; };
    QJsonObject document;
    try {
        document = co_await state_.api().preferences();
    } catch (const ApiException& error) {
        if (!current()) co_return;
        if (!error.isRouteMissing()) throw;
        serverPreferencesAvailable_ = false;
        state_.notifyListeners(StatePart::preferences);
        co_return;
    }
    if (!current()) co_return;
    // Only the settled document is replaced. Changes still waiting are laid over it again, so a
    // read in the middle of an update does not undo what the user just chose.
    settled_ = Preferences::fromJson(document);
    preferencesLoaded_ = true;
    showUnsettled();
}

QCoro::Task<> PreferencesArea::queuedUpdate(PreferencesChange change) {
    const auto alive = state_.lifeGuard();
    const quint64 epoch = state_.sessionEpoch();
    // Both are read before this update joins the chain; taken later, the update would wait for its
    // own turn and never run.
    const bool queued = preferencesPending_ > 0;
    const QFuture<void> previous = preferencesChain_;
    // This update's turn ends, successfully or not, before the next one starts.
    const auto turn = std::make_shared<SharedCompletion<void>>();
    preferencesChain_ = turn->future();
    ++preferencesPending_;
    const quint64 update = ++updatesBegun_;
    // Everything up to the first wait runs inside the caller's call, so the change is visible when
    // the call returns and updates queue in the order they were asked for.
    change(preferences_);
    unsettled_.append({update, std::move(change)});
    state_.notifyListeners(StatePart::preferences);
    // The failure is held until the turn has ended. Say A and B are queued and A is refused: A is
    // dropped, the screen shows the settled document plus B, A's turn completes normally so B
    // runs, and only then does A's caller get the exception.
    std::exception_ptr failure;
    try {
        if (queued) co_await previous;
        if (alive.exists()) co_await updateRun(update, epoch);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.exists()) --preferencesPending_;
    // Completed even when the state is gone, or an update waiting behind this one would stay
    // suspended.
    turn->complete();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> PreferencesArea::updateRun(quint64 update, quint64 epoch) {
    const auto alive = state_.lifeGuard();
    const auto current = [&] { return alive && state_.sessionEpoch() == epoch; };
    // The session it belonged to ended while it waited for its turn (which dropped it).
    if (!current()) co_return;
    const auto own = std::find_if(unsettled_.cbegin(), unsettled_.cend(), [&](const Unsettled& u) { return u.id == update; });
    if (own == unsettled_.cend()) co_return;
    // Copied, because settle removes the entry and the list may change during the waits below.
    const PreferencesChange change = own->change;
    // The order matters: the change enters settled_ first, so that dropping it from the waiting
    // ones does not make it vanish from what is shown.
    const auto keepInMemory = [&] {
        change(settled_);
        settle(update);
    };
    if (!serverPreferencesAvailable_) {
        keepInMemory();
        co_return;
    }
    try {
        Preferences document;
        try {
            const QJsonObject read = co_await state_.api().preferences();
            if (!current()) co_return;
            preferencesLoaded_ = true;
            document = Preferences::fromJson(read);
        } catch (const ApiException& error) {
            // Once the session has read the document, a failed re-read writes what we hold.
            if (!current() || error.isRouteMissing() || !preferencesLoaded_) throw;
            // settled_ holds the earlier updates but none still waiting; those are written in
            // their own turns.
            document = settled_;
        }
        change(document);
        const QJsonObject written = co_await state_.api().updatePreferences(document.toJson());
        if (!current()) co_return;
        // The service's answer becomes the base, not the document sent, so any value it adjusted
        // is what gets shown.
        settled_ = Preferences::fromJson(written);
        settle(update);
    } catch (const ApiException& error) {
        if (!current()) co_return;
        if (error.isRouteMissing()) {
            // The change stays, in memory only, for the rest of the process.
            serverPreferencesAvailable_ = false;
            keepInMemory();
            co_return;
        }
        // settled_ was never touched by this change, so dropping the entry is all the undoing
        // needed.
        settle(update);
        throw;
    }
}

void PreferencesArea::settle(quint64 update) {
    unsettled_.removeIf([&](const Unsettled& u) { return u.id == update; });
    showUnsettled();
}

// A change runs many times: when it is asked for, on every rebuild while it waits, and on the
// document to be written. It must therefore set values outright; one that toggled or added up
// would come out differently each time.
void PreferencesArea::showUnsettled() {
    preferences_ = settled_;
    for (const Unsettled& u : std::as_const(unsettled_)) u.change(preferences_);
    state_.notifyListeners(StatePart::preferences);
}

QCoro::Task<> PreferencesArea::setSidebarCollapsed(bool collapsed) {
    const PreferencesChange change = [collapsed](Preferences& p) { p.setSidebarCollapsed(collapsed); };
    return updatePreferences(change);
}

bool PreferencesArea::viewerTourSeen() const {
    // Only a number of 1 or more counts as the mark; a JSON true or the text "1" does not.
    const QJsonValue mark = preferences_.extras.value("viewer_tour"_L1);
    return viewerTourSeenHere_ || (mark.isDouble() && mark.toDouble() >= 1);
}

QCoro::Task<> PreferencesArea::markViewerTourSeen() {
    if (viewerTourSeen()) co_return;
    // Set before the write, so a second call returns early. If the service refuses, the mark in
    // extras is taken back but this flag still hides the tour.
    viewerTourSeenHere_ = true;
    state_.notifyListeners(StatePart::preferences);
    const PreferencesChange change = [](Preferences& p) { p.extras.insert(u"viewer_tour"_s, 1); };
    try {
        co_await updatePreferences(change);
    } catch (const ApiException&) {
        // Seen for this session all the same.
    }
}

void PreferencesArea::resetViewerTour() {
    viewerTourSeenHere_ = false;
    // Removed from settled_ because preferences_ is rebuilt from it; removing it there alone would
    // be undone by the next rebuild.
    settled_.extras.remove("viewer_tour"_L1);
    showUnsettled();
}

// ---- Notification settings

QCoro::Task<> PreferencesArea::loadNotificationSettings() {
    if (notificationSettingsLoaded_ || !notificationSettingsAvailable_ || state_.disposed()) co_return;
    const auto alive = state_.lifeGuard();
    const quint64 epoch = state_.sessionEpoch();
    const auto current = [&] { return alive && state_.sessionEpoch() == epoch; };
    std::optional<ApiNotificationSettings> answer;
    try {
        answer = co_await state_.api().notificationSettings();
    } catch (const ApiException& error) {
        if (!current()) co_return;
        if (!error.isRouteMissing()) throw;
        notificationSettingsAvailable_ = false;
        state_.notifyListeners(StatePart::preferences);
        co_return;
    }
    if (!current()) co_return;
    notificationSettings_ = NotificationSettings::fromJson(answer->json());
    // Set before the follow-up below, so a failure to send the time zone does not cause another
    // read. A failed read leaves it false, and the next call tries again.
    notificationSettingsLoaded_ = true;
    state_.notifyListeners(StatePart::preferences);
    // Quiet hours follow the machine's clock: a document kept in another time zone is sent
    // again, which carries the present offset.
    const int machineOffset = Clock::current().now().toLocalTime().offsetFromUtc() / 60;
    const auto stored = notificationSettings_.timezoneOffsetMinutes;
    if (notificationSettings_.quietHours && stored && *stored != machineOffset) {
        const NotificationChange unchanged = [](NotificationSettings&) {};
        try {
            co_await updateNotificationSettings(unchanged);
        } catch (const ApiException&) {
            // The settings as read stay; the next session's load sends the offset again.
        } catch (const std::exception& fault) {
            // An unreadable answer (DecodingFault) fails only this follow-up, not the load.
            qWarning().noquote() << QStringLiteral("notification settings: sending the time zone failed (%1)")
                                        .arg(QString::fromUtf8(fault.what()));
        }
    }
}

QCoro::Task<> PreferencesArea::sendNotificationSettings(NotificationChange change) {
    const auto alive = state_.lifeGuard();
    if (!alive) co_return;
    const NotificationSettings backup = notificationSettings_;
    change(notificationSettings_);
    state_.notifyListeners(StatePart::preferences);
    if (!notificationSettingsAvailable_) co_return;
    const quint64 epoch = state_.sessionEpoch();
    // With saves 1 and 2 both under way the counter stands at 2, so the answer to 1 is ignored and
    // the answer to 2 is stored.
    const quint64 save = ++notificationSaves_;
    const auto current = [&] { return alive && state_.sessionEpoch() == epoch; };
    // A later save carried this change too, in a newer document: its answer decides what is
    // shown, and this one's answer or failure must not bring the older values back.
    const auto overtaken = [&] { return save != notificationSaves_; };
    try {
        const ApiNotificationSettings answer = co_await state_.api().updateNotificationSettings(notificationSettings_.toJson());
        if (!current() || overtaken()) co_return;
        notificationSettings_ = NotificationSettings::fromJson(answer.json());
        state_.notifyListeners(StatePart::preferences);
    } catch (const ApiException& error) {
        if (!current()) co_return;
        if (error.isRouteMissing()) {
            notificationSettingsAvailable_ = false;
            state_.notifyListeners(StatePart::preferences);
            co_return;
        }
        // An overtaken save skips the restore but still raises, so its caller learns of the
        // refusal.
        if (!overtaken()) {
            notificationSettings_ = backup;
            state_.notifyListeners(StatePart::preferences);
        }
        throw;
    }
}

// ---- The session

QCoro::Task<> PreferencesArea::loadForSession(LoadWave wave) {
    if (wave == LoadWave::third) co_await ensurePreferences();
}

// preferencesPending_ is left alone because updates still under way count it down themselves;
// zeroing it here would take it below zero. A waiting update finds its entry gone and ends without
// writing.
void PreferencesArea::resetForSessionEnd() {
    preferences_ = Preferences();
    settled_ = Preferences();
    unsettled_.clear();
    preferencesLoad_.reset();
    preferencesLoaded_ = false;
    viewerTourSeenHere_ = false;
    notificationSettings_ = NotificationSettings();
    notificationSettingsAvailable_ = true;
    notificationSettingsLoaded_ = false;
}
