#include "app/rozorodive_app.h"

#include "api/api_exception.h"
#include "app/desktop_updater.h"
#include "app/push_hooks.h"
#include "app/root_frame.h"
#include "app/splash_screen.h"
#include "app/system_push_tray.h"
#include "auth/app_links.h"
#include "desktop/main_window_client.h"
#include "desktop/viewer_host.h"
#include "files/share_invite_sheet.h"
#include "platform/analytics.h"
#include "platform/platform_appearance.h"
#include "shell/app_shell.h"
#include "signin/entry_screen.h"
#include "state/accounts_area.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/local_flags_area.h"
#include "state/notifications_area.h"
#include "storage/local_store.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_theme.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"

#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Background work whose refusal by the service changes nothing.
QCoro::Task<> ignoringRefusal(QCoro::Task<> work) {
    try {
        co_await std::move(work);
    } catch (const ApiException&) {
    }
}

QCoro::Task<> regionLatency(QPointer<AppState> state) {
    if (state) co_await state->catalogue().ensureRegionLatency();
}

}  // namespace

QString homeMessage(const HomeReason& why) {
    switch (why.kind) {
    case HomeReason::Kind::switched:
        return QStringLiteral("Switched to ") + why.label;
    case HomeReason::Kind::backTo:
        return QStringLiteral("Back to ") + why.label;
    case HomeReason::Kind::signedOutNext:
        return QStringLiteral("Signed out of ") + why.previousName + QStringLiteral(". Now ") + why.label;
    }
    return why.label;
}

RozorOdiveApp::RozorOdiveApp(ThemeChoice choice, QWidget* parent)
    : QWidget(parent), state_(makeMainWindowState()) {
    setWindowTitle(title);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The binding then derives the palette start-up chose, so the first frame is not re-coloured.
    state_->setThemeChoice(choice);

    const RootFrame root = buildRootFrame(*state_, new SplashScreen);
    frame_ = root.frame;
    navigator_ = root.navigator;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    applyTextScale();
    subscriptions_.append(connect(&PlatformAppearance::current(), &PlatformAppearance::textScaleChanged, this,
                                  &RozorOdiveApp::applyTextScale));
}

RozorOdiveApp::~RozorOdiveApp() {
    for (const auto& subscription : subscriptions_) disconnect(subscription);
    PushHooks::current() = {};
    state_->flags().setSelfUpdater({});
    // The pages read the state: they go first.
    delete frame_;
    state_->dispose();
    // The window goes with the process: what the state started ends now, its waiters on the
    // next turn of the loop.
    endMainWindowRequests();
}

void RozorOdiveApp::start() {
    subscriptions_.append(
        connect(&LifeCycle::current(), &LifeCycle::stateChanged, this, &RozorOdiveApp::onLifeCycle));
    state_->notificationsArea().setTray(SystemPushTray::forHost());
    state_->flags().startReleaseChecks();
    detach(state_->flags().loadLocalFlags(), QStringLiteral("local flags"));

    subscriptions_.append(connect(state_.get(), &AppState::homeWanted, this, &RozorOdiveApp::toHome));
    subscriptions_.append(connect(state_.get(), &AppState::loginWanted, this, [this](LoginReason) { toLogin(); }));
    // The state never sees the phone windows; these reach them.
    subscriptions_.append(connect(state_.get(), &AppState::viewersCloseWanted, this, [] { ViewerHost::instance().closeAll(); }));
    // Settled (signed in, the first load done): the next phone window's process can load now.
    subscriptions_.append(connect(state_.get(), &AppState::changedIn, this, [this] {
        if (state_->signedIn() && state_->devicesLoaded() && !state_->firstLoadFailed())
            detach(ViewerHost::instance().keepSpare(), QStringLiteral("viewer window"));
    }));
    subscriptions_.append(connect(&state_->flags(), &LocalFlagsArea::themeChosen, this,
                                  [](const QString& theme) { ViewerHost::instance().broadcastTheme(theme); }));
    state_->flags().setSelfUpdater({
        .canInstall = [](const QString& url) { return DesktopUpdater::canInstall(url); },
        .downloadForNextLaunch = [](AppRelease release) -> QCoro::Task<> {
            const QString file = co_await DesktopUpdater::download(release.url, release.sha256, release.size, release.latest);
            co_await DesktopUpdater::keepForLaunch(file, release.sha256, release.size, release.latest);
        },
    });

    const QPointer<AppState> state(state_.get());
    PushHooks::current().newToken = [state](const QString& token) {
        if (state) detach(state->accounts().registerPushToken(token), QStringLiteral("push"));
    };
    PushHooks::current().opened = [this](const QJsonObject& payload) { onPushOpened(payload); };

    detach(startAnalytics(), QStringLiteral("analytics"));
    subscriptions_.append(connect(&AppLinks::instance(), &AppLinks::link, this, &RozorOdiveApp::onLink));
    followInitialLink();
}

void RozorOdiveApp::applyTextScale() {
    // Shown layouts keep the sizes they measured until they are told.
    if (AppText::setScale(std::clamp(PlatformAppearance::current().textScale(), minTextScale, maxTextScale)))
        refreshTextScale();
}

void RozorOdiveApp::onLifeCycle(LifeCycle::State lifeState) {
    if (lifeState != LifeCycle::State::resumed || !state_->signedIn()) return;
    const QPointer<AppState> state(state_.get());
    detach(ignoringRefusal(state_->ensureFreshAccess()), QStringLiteral("resume"));
    detach(state_->catalogue().ensureCatalogue(), QStringLiteral("catalogue"));
    detach(ignoringRefusal(regionLatency(state)), QStringLiteral("region latency"));
}

QCoro::Task<> RozorOdiveApp::startAnalytics() {
    const std::optional<QString> stored = co_await LocalStore::read(LocalStore::analyticsEnabled);
    co_await Analytics::shared().start(stored);
}

void RozorOdiveApp::toHome(const HomeReason& why) {
    if (!navigator_) return;
    Toast::dismiss();
    auto* shell = new AppShell(0);
    navigator_->replaceAll(shell);
    const QPointer<Navigator> navigator(navigator_);
    afterNextFrame(shell, [navigator, message = homeMessage(why)] {
        if (navigator) Toast::show(navigator, message);
    });
}

void RozorOdiveApp::toLogin() {
    if (!navigator_) return;
    Toast::dismiss();
    // Whoever signed out has seen the welcome: the sign-in form comes first.
    navigator_->replaceAll(new EntryScreen(std::nullopt, true));
}

void RozorOdiveApp::onLink(const QUrl& uri) {
    std::optional<AppLinkTarget> target = AppLinks::target(uri);
    if (!target) return;
    if (const auto* invite = std::get_if<InviteLink>(&*target)) {
        if (state_->signedIn() && navigator_) {
            detach(showShareInviteSheet(navigator_, invite->token), QStringLiteral("links"));
        } else {
            // Opened by the shell once signed in.
            state_->setPendingInviteToken(invite->token);
        }
        return;
    }
    state_->openLater(std::move(*target));
}

void RozorOdiveApp::followInitialLink() {
    life_.start(AppLinks::instance().initial(), QStringLiteral("links"), [this](const std::optional<QUrl>& link) {
        if (!link) return;
        std::optional<AppLinkTarget> target = AppLinks::target(*link);
        if (!target) return;
        // Nothing is shown yet: the shell follows it when it starts.
        if (const auto* invite = std::get_if<InviteLink>(&*target)) {
            state_->setPendingInviteToken(invite->token);
        } else {
            state_->setPendingLink(std::move(*target));
        }
    });
}

void RozorOdiveApp::onPushOpened(const QJsonObject& payload) {
    const QString ticket = payload.value(QLatin1String("ticket_id")).toVariant().toString();
    const std::optional<QString> phone = state_->accounts().deviceIdFromPush(payload);
    std::optional<AppLinkTarget> target;
    if (!ticket.isEmpty()) {
        target = TicketLink{ticket};
    } else if (phone) {
        target = DeviceLink{*phone};
    }
    const QString account = payload.value(QLatin1String("account_id")).toVariant().toString();
    detach(state_->accounts().openFromPush(account, std::move(target)), QStringLiteral("push"));
}

Navigator* RozorOdiveApp::navigator() const { return navigator_; }
