/*
 * Builds the areas that hold the account's data, carries changes to listeners and shuts the state
 * down. Areas and client callbacks report through notifyListeners(), which tells most changes at
 * once but gathers changes to single records until the event loop comes round. The disposed flag
 * is shared by all of this: once it is set, nothing more is emitted. The guards let asynchronous
 * work check, after a wait, that the state and its session are still the ones it started with.
 */
#include "state/app_state.h"

#include "api/rozorodive_api.h"
#include "auth/account_vault.h"
#include "records/wire_rules.h"
#include "state/accounts_area.h"
#include "state/catalogue_area.h"
#include "state/local_flags_area.h"
#include "state/notifications_area.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/previews_area.h"
#include "state/content_area.h"
#include "state/files_area.h"
#include "state/proxies_area.h"
#include "state/sharing_area.h"
#include "state/support_area.h"
#include "state/sign_in_area.h"
#include "state/stream_settings_area.h"
#include "state/subscriptions_area.h"
#include "state/wallet_area.h"
#include "stream/realtime_channel.h"
#include "stream/realtime_socket_channel.h"
#include "stream/screen_cache.h"
#include "stream/webrtc_environment.h"
#include "util/clock.h"
#include "util/detach.h"

namespace {

// The channel may be ending from inside one of its own signals: delete it from the event loop.
QCoro::Task<> disposeChannel(std::unique_ptr<RealtimeChannel> channel) {
    co_await channel->dispose();
    // Ownership is given up only once dispose() has finished, so the channel stays alive through
    // the wait.
    channel.release()->deleteLater();
}

// A detail of the wrong kind reads as absent: the callback must not fail the call it rides on.
QString detailText(const ApiException& error, QString (ApiException::*read)() const) {
    // The getter arrives as a member pointer so that it is called inside this try, where its
    // decoding fault can be caught.
    try {
        return (error.*read)();
    } catch (const DecodingFault&) {
        return {};
    }
}

}  // namespace

// The order of the addArea() calls is also the order in which areas are reset, told to forget a
// phone and disposed. The named pointers stay valid as areas_ grows, because the vector moves the
// owning pointers and not the areas.
AppState::AppState(RozorOdiveApi& api, QObject* parent)
    : ThemeChoiceSource(parent),
      api_(api),
      vault_(std::make_shared<AccountVault>()),
      screenCache_(ScreenCache::forHost()),
      webRtc_(std::make_unique<WebRtcEnvironment>(std::function<bool()>(&WebRtcEnvironment::loopbackForProcess))) {
    // Only the areas that move the session itself are handed its roads.
    SessionRoads& roads = *this;
    // In the order of the first load's waves: the catalogue and the account record first, then the
    // phones; each later area comes after these.
    catalogue_ = &addArea(std::make_unique<CatalogueArea>(*this));
    accounts_ = &addArea(std::make_unique<AccountsArea>(*this, roads));
    phones_ = &addArea(std::make_unique<PhonesArea>(*this, roads));
    signIn_ = &addArea(std::make_unique<SignInArea>(*this, roads));
    // The pictures follow the phone records they fill.
    previews_ = &addArea(std::make_unique<PreviewsArea>(*this));
    streamSettings_ = &addArea(std::make_unique<StreamSettingsArea>(*this));
    preferences_ = &addArea(std::make_unique<PreferencesArea>(*this));
    flags_ = &addArea(std::make_unique<LocalFlagsArea>(*this, roads));
    sharing_ = &addArea(std::make_unique<SharingArea>(*this));
    // Realtime notices about shares and offers reload the incoming lists.
    QObject::connect(this, &AppState::invitationsReloadWanted, this,
                     [this] { detach(sharing_->loadInvitations(), QStringLiteral("sharing")); });
    QObject::connect(this, &AppState::ownershipOffersReloadWanted, this,
                     [this] { detach(sharing_->loadOwnershipOffers(), QStringLiteral("sharing")); });
    content_ = &addArea(std::make_unique<ContentArea>(*this));
    wallet_ = &addArea(std::make_unique<WalletArea>(*this));
    subscriptions_ = &addArea(std::make_unique<SubscriptionsArea>(*this));
    proxies_ = &addArea(std::make_unique<ProxiesArea>(*this));
    files_ = &addArea(std::make_unique<FilesArea>(*this));
    support_ = &addArea(std::make_unique<SupportArea>(*this));
    // Realtime "ticket." notices reload the conversations.
    QObject::connect(this, &AppState::supportTicketsReloadWanted, this,
                     [this] { detach(support_->loadSupportTickets(), QStringLiteral("support")); });
    // The notifications follow what the areas before them settle and make.
    notifications_ = &addArea(std::make_unique<NotificationsArea>(*this));
    makeRealtimeChannel_ = [](RealtimeChannel::Handlers handlers) {
        return std::make_unique<RealtimeSocketChannel>(std::move(handlers), Clock::current());
    };
    // Comes last because the callbacks use accounts_ and flags_, which must be set by then.
    installCallbacks();
}

// Disposing here, while the members still exist, lets the areas and the channel wind down before
// they are destroyed. It does nothing if dispose() has already run.
AppState::~AppState() { dispose(); }

void AppState::notifyListeners() { notifyListeners(StateChange::everything()); }

// Three phones that report in one turn make one pending change, one queued call and one changed().
// If a wider change comes before that call runs, it tells the records first, and the queued call
// then finds nothing to do.
void AppState::notifyListeners(const StateChange& change) {
    if (disposed_) return;
    // A fleet's phones report one by one, often many in one turn: listeners hear of them once.
    if (change.recordsOnly()) {
        // The call queued for the first record will tell this one too, so no second call is
        // posted.
        if (pendingRecords_) {
            *pendingRecords_ |= change;
            return;
        }
        pendingRecords_ = change;
        QMetaObject::invokeMethod(this, &AppState::tellPendingRecords, Qt::QueuedConnection);
        return;
    }
    tellPendingRecords();
    // A listener of the emission just made may have disposed the state, so the flag is tested
    // again before each further signal.
    if (disposed_) return;
    emit changed();
    if (!disposed_) emit changedIn(change);
}

void AppState::tellPendingRecords() {
    if (!pendingRecords_) return;
    // Emptied before emitting, so a record changed by a listener starts a new pending change with
    // its own queued call instead of being lost.
    const StateChange change = *std::exchange(pendingRecords_, std::nullopt);
    if (disposed_) return;
    emit changed();
    if (!disposed_) emit changedIn(change);
}

void AppState::setThemeChoice(ThemeChoice choice) {
    if (themeChoice_ == choice) return;
    themeChoice_ = choice;
    notifyListeners();
}

void AppState::replaceScreenCacheForTests(std::unique_ptr<ScreenCache> cache) { screenCache_ = std::move(cache); }

// The flag goes up first: whatever the steps below set off is no longer told to listeners, and a
// nested call returns at once. The realtime connection is cut before the channel starts its own,
// possibly slow, ending.
void AppState::dispose() {
    if (disposed_) return;
    disposed_ = true;
    QObject::disconnect(realtimeSubscription_);
    if (realtimeChannel_) retire(std::move(realtimeChannel_));
    for (const auto& area : areas_) area->dispose();
}

// The detached task takes the channel with it and uses nothing of the state, so it can finish
// after the state is gone.
void AppState::retire(std::unique_ptr<RealtimeChannel> channel) {
    if (channel) detach(disposeChannel(std::move(channel)), QStringLiteral("realtime"));
}

// One link is kept at a time: a newer one replaces a link not yet taken.
void AppState::openLater(AppLinkTarget target) {
    pendingLink_ = std::move(target);
    notifyListeners();
}

void AppState::setPendingLink(AppLinkTarget target) {
    pendingLink_ = std::move(target);
    notifyListeners(StatePart::links);
}

std::optional<AppLinkTarget> AppState::takePendingLink() { return std::exchange(pendingLink_, std::nullopt); }

void AppState::setVault(std::shared_ptr<AccountVault> vault) {
    // A null vault is ignored, since vault() dereferences the pointer unchecked.
    if (vault) vault_ = std::move(vault);
}

// Clamped at zero so that a stray close cannot cancel a later open: from 0, a close leaves 0 and
// the next open gives 1.
void AppState::viewerOpen(bool open) { openViewers_ = std::max(0, openViewers_ + (open ? 1 : -1)); }

StateGuard::StateGuard(AppState& state, std::optional<quint64> epoch) : state_(&state), epoch_(epoch) {}

StateGuard StateGuard::life(AppState& state) { return StateGuard(state, std::nullopt); }

StateGuard StateGuard::session(AppState& state) { return StateGuard(state, state.sessionEpoch()); }

// A guard without an epoch tests only the state's life. One taken at epoch 4 turns false once the
// epoch is 5, even if someone is signed in again, which keeps an old session's answer out of the
// new one.
StateGuard::operator bool() const {
    if (!state_ || state_->disposed()) return false;
    return !epoch_ || (state_->signedIn() && state_->sessionEpoch() == *epoch_);
}

AppState* StateGuard::operator->() const { return state_.data(); }

void StateGuard::require() const {
    // For a session guard this also throws when the session has ended, although the state itself
    // may not be disposed.
    if (!*this) throw StateDisposed();
}

bool AppState::lessThanAgo(const std::optional<QDateTime>& since, std::chrono::seconds span) {
    // With a span of 30 s, 29,999 ms ago is true and 30,000 ms is false. An unset time gives
    // false, and a time ahead of the clock gives true. The count is widened before the
    // multiplication so that milliseconds are computed in 64 bits.
    return since && Clock::current().nowMs() - since->toMSecsSinceEpoch() < qint64(span.count()) * 1000;
}

// ---- Reaching every area

void AppState::forgetIdentity() {
    for (const auto& area : areas_) area->resetForAccountChange();
}

void AppState::forgetPhone(const QString& id) {
    for (const auto& area : areas_) area->forgetPhone(id);
}

void AppState::devicesListed() {
    // Ends devicesLoading() and clears an earlier failure, but notifies no one itself.
    devicesLoaded_ = true;
    firstLoadFailed_ = false;
}

// Only the running process's state changes: updateRequired, once set, stays.
void AppState::setRelease(AppRelease release) {
    release_ = std::move(release);
    if (release_->blocks()) updateRequired_ = true;
}

// ---- Client callbacks

// The state is the context of every connection: once it is gone the client tells no one.
void AppState::installCallbacks() {
    connect(&api_, &RozorOdiveApi::signedOut, this, [this] { detach(loseSession(), QStringLiteral("session")); });
    connect(&api_, &RozorOdiveApi::sessionReplaced, this, [this] { detach(loseSession(), QStringLiteral("session")); });
    connect(&api_, &RozorOdiveApi::emailNotVerified, this, [this] { accounts_->noteEmailNotVerified(); });
    connect(&api_, &RozorOdiveApi::updateRequired, this, &AppState::handleUpdateRequired);
}

// Acts on the first refusal only. Listeners are told before any release is fetched, so they learn
// of the block without waiting for the network; the fetch is made only when the refusal names no
// download address.
void AppState::handleUpdateRequired(const ApiException& error) {
    if (disposed_ || updateRequired_) return;
    updateRequired_ = true;
    const QString url = detailText(error, &ApiException::updateUrl);
    const QString minimum = detailText(error, &ApiException::updateMinimum);
    if (!url.isEmpty() || !minimum.isEmpty()) release_ = releaseAfterRefusal(error, release_);
    notifyListeners();
    if (url.isEmpty()) detach(flags_->loadRelease(), QStringLiteral("update"));
}

// Each detail missing from the refusal is kept from what was known: minimum 2.0 and latest 2.3,
// met by a refusal naming only minimum 2.1, give 2.1 and 2.3. The message is the exception: it
// comes from the refusal alone, and a blank one becomes empty instead of keeping the old text.
AppRelease AppState::releaseAfterRefusal(const ApiException& error, const std::optional<AppRelease>& known) {
    const QString url = detailText(error, &ApiException::updateUrl);
    const QString minimum = detailText(error, &ApiException::updateMinimum);
    const QString latest = detailText(error, &ApiException::updateLatest);
    const AppRelease before = known.value_or(AppRelease{});
    const QString message = error.message().trimmed().isEmpty() ? QString() : error.message();
    return AppRelease{.minimum = minimum.isEmpty() ? before.minimum : minimum,
                      .latest = latest.isEmpty() ? before.latest : latest,
                      .url = url.isEmpty() ? before.url : url,
                      .message = message};
}
