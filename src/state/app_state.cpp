#include "state/app_state.h"

#include "api/rozorodive_api.h"
#include "auth/account_vault.h"
#include "platform/passkey_authenticator.h"
#include "platform/push_tray.h"
#include "records/decoding_fault.h"
#include "stream/latency_probe.h"
#include "stream/realtime_channel.h"
#include "stream/screen_cache.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QDebug>

namespace {

QList<Plan> builtInPlans() {
    const QStringList current{QStringLiteral("Android 15"), QStringLiteral("Android 14")};
    return {
        Plan{.id = QStringLiteral("lite"), .name = QStringLiteral("Lite"), .vcpu = 2, .ramGb = 2, .storageGb = 16,
             .monthlyCents = 599, .popular = false, .androidVersions = {QStringLiteral("Android 14")},
             .rootAvailable = false, .streamFps = 30},
        Plan{.id = QStringLiteral("cloud"), .name = QStringLiteral("Cloud"), .vcpu = 3, .ramGb = 4, .storageGb = 32,
             .monthlyCents = 999, .popular = true, .androidVersions = current, .rootAvailable = true, .streamFps = 30},
        Plan{.id = QStringLiteral("pro"), .name = QStringLiteral("Pro"), .vcpu = 6, .ramGb = 8, .storageGb = 64,
             .monthlyCents = 1799, .popular = false, .androidVersions = current, .rootAvailable = true, .streamFps = 30},
        Plan{.id = QStringLiteral("gaming"), .name = QStringLiteral("Gaming"), .vcpu = 8, .ramGb = 12,
             .storageGb = 128, .monthlyCents = 3199, .popular = false, .androidVersions = current,
             .rootAvailable = true, .streamFps = 60},
    };
}

QList<Region> builtInRegions() {
    const QString closed = QStringLiteral("Servers aren't available in this region right now.");
    return {
        Region{.code = QStringLiteral("US"), .name = QStringLiteral("USA"), .zone = QStringLiteral("US-EAST"),
               .available = true, .probeUrl = QStringLiteral("demo")},
        Region{.code = QStringLiteral("EU"), .name = QStringLiteral("Europe"), .zone = QStringLiteral("EU-CENTRAL"),
               .available = false, .unavailableMessage = closed},
        Region{.code = QStringLiteral("SG"), .name = QStringLiteral("Singapore"),
               .zone = QStringLiteral("AP-SOUTHEAST"), .available = false, .unavailableMessage = closed},
    };
}

// The channel may be ending from inside one of its own signals: delete it from the event loop.
QCoro::Task<> disposeChannel(std::unique_ptr<RealtimeChannel> channel) {
    co_await channel->dispose();
    channel.release()->deleteLater();
}

// A detail of the wrong kind reads as absent: the callback must not fail the call it rides on.
QString detailText(const ApiException& error, QString (ApiException::*read)() const) {
    try {
        return (error.*read)();
    } catch (const DecodingFault&) {
        return {};
    }
}

}  // namespace

AppState::AppState(RozorOdiveApi& api, QObject* parent)
    : QObject(parent),
      makeProbe([] { return std::make_unique<LatencyProbe>(LatencyProbe::Options{.samples = 5, .timeout = std::chrono::seconds(2)}); }),
      makeAuthenticator([](const QString& email) { return PasskeyAuthenticator::choose(email); }),
      api_(api),
      vault_(std::make_shared<AccountVault>()),
      screenCache_(ScreenCache::forHost()),
      tray_(std::make_unique<PushTray>()),
      plans_(builtInPlans()),
      regions_(builtInRegions()) {
    installCallbacks();
}

AppState::~AppState() { dispose(); }

void AppState::notifyListeners() {
    if (!disposed_) emit changed();
}

void AppState::dispose() {
    if (disposed_) return;
    if (releaseTimer_) releaseTimer_->stop();
    disposed_ = true;
    QObject::disconnect(realtimeSubscription_);
    if (realtimeChannel_) retire(std::move(realtimeChannel_));
    cancelProvisionWatches();
}

void AppState::retire(std::unique_ptr<RealtimeChannel> channel) {
    if (channel) detach(disposeChannel(std::move(channel)), QStringLiteral("realtime"));
}

void AppState::openLater(AppLinkTarget target) {
    pendingLink_ = std::move(target);
    notifyListeners();
}

void AppState::setVault(std::shared_ptr<AccountVault> vault) {
    if (vault) vault_ = std::move(vault);
}

AppState::Guard::operator bool() const {
    if (!state_ || state_->disposed_) return false;
    return !epoch_ || (state_->signedIn_ && state_->sessionEpoch_ == *epoch_);
}

void AppState::Guard::require() const {
    if (!*this) throw StateDisposed();
}

bool AppState::lessThanAgo(const std::optional<QDateTime>& since, std::chrono::seconds span) {
    return since && Clock::current().nowMs() - since->toMSecsSinceEpoch() < qint64(span.count()) * 1000;
}

// ---- Session and identity

QString AppState::displayName() const {
    return accountName_.trimmed().isEmpty() ? accountEmail_ : accountName_;
}

QString AppState::initials() const {
    const QString source = accountName_.trimmed().isEmpty() ? accountEmail_ : accountName_;
    QString letters;
    int taken = 0;
    for (const QString& word : source.split(u' ', Qt::SkipEmptyParts)) {
        // A whole character: an emoji or another astral one is two UTF-16 units.
        letters += word.first(word.front().isHighSurrogate() && word.size() > 1 ? 2 : 1);
        if (++taken == 2) break;
    }
    return letters.isEmpty() ? QStringLiteral("?") : letters.toUpper();
}

// ---- Client callbacks

// The state is the context of every connection: once it is gone the client tells no one.
void AppState::installCallbacks() {
    connect(&api_, &RozorOdiveApi::signedOut, this, [this] { detach(loseSession(), QStringLiteral("session")); });
    connect(&api_, &RozorOdiveApi::sessionReplaced, this, [this] { detach(loseSession(), QStringLiteral("session")); });
    connect(&api_, &RozorOdiveApi::emailNotVerified, this, &AppState::handleEmailNotVerified);
    connect(&api_, &RozorOdiveApi::updateRequired, this, &AppState::handleUpdateRequired);
}

void AppState::handleEmailNotVerified() {
    if (disposed_ || !emailVerified_) return;
    emailVerified_ = false;
    notifyListeners();
}

void AppState::handleUpdateRequired(const ApiException& error) {
    if (disposed_ || updateRequired_) return;
    updateRequired_ = true;
    const QString url = detailText(error, &ApiException::updateUrl);
    const QString minimum = detailText(error, &ApiException::updateMinimum);
    const QString latest = detailText(error, &ApiException::updateLatest);
    if (!url.isEmpty() || !minimum.isEmpty()) {
        const AppRelease known = release_.value_or(AppRelease{});
        const QString message = error.message().trimmed().isEmpty() ? QString() : error.message();
        release_ = AppRelease{.minimum = minimum.isEmpty() ? known.minimum : minimum,
                              .latest = latest.isEmpty() ? known.latest : latest,
                              .url = url.isEmpty() ? known.url : url,
                              .message = message};
    }
    notifyListeners();
    if (url.isEmpty()) detach(loadRelease(), QStringLiteral("update"));
}

// ---- Previews and last screen

void AppState::viewerOpen(bool open) { openViewers_ = std::max(0, openViewers_ + (open ? 1 : -1)); }
