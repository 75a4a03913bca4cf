#include "desktop/viewer_window.h"

#include "api/api_config.h"
#include "api/client_identity.h"
#include "api/rozorodive_api.h"
#include "desktop/exit_hold.h"
#include "desktop/viewer_link.h"
#include "desktop/viewer_window_content.h"
#include "desktop/window_channel.h"
#include "desktop/window_frame.h"
#include "models/rozor_odive.h"
#include "platform/platform_appearance.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/previews_area.h"
#include "stream/webrtc_peer.h"
#include "theme/app_fonts.h"
#include "util/app_log.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/shared_completion.h"
#include "util/time_bound.h"
#include "widgets/app_theme.h"
#include "widgets/palette_binding.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace {

const QString windowArea = QStringLiteral("viewer window");

void bootStep(const QString& text) { qInfo().noquote() << QStringLiteral("viewer boot: ") + text; }

// The borrowed session's token source: the main window, over the link while it exists.
QCoro::Task<std::optional<QString>> tokenFromMainWindow(QPointer<ViewerLink> link) {
    if (!link) co_return std::nullopt;
    co_return co_await link->requestToken();
}

QCoro::Task<> awaitFuture(QFuture<void> future) { co_await future; }

// Skips the static teardown (and whatever it would run against threads still going): the log
// goes out first, as the process's own output is all a phone window leaves behind.
[[noreturn]] void endProcessAtOnce(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

ViewerWindow::ViewerWindow(std::unique_ptr<ViewerLink> link, Exit exit, QWidget* parent)
    : QWidget(parent),
      link_(std::move(link)),
      exit_(exit ? exit : Exit([](int code) { QCoreApplication::exit(code); })),
      endAtOnce_(exit ? std::move(exit) : Exit(endProcessAtOnce)),
      exitHold_(std::make_unique<ExitHold>()),
      content_(new ViewerWindowContent([this] { close(); }, *exitHold_)) {
    // Two roads may run at once (the input ends while the user's close is under way).
    const auto told = std::make_shared<bool>(false);
    for (Exit* road : {&exit_, &endAtOnce_}) {
        *road = [told, end = std::move(*road)](int code) {
            if (!std::exchange(*told, true)) end(code);
        };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
}

ViewerWindow::~ViewerWindow() {
    // Roads out still waiting for the keep wake to find the window gone.
    if (pageKept_) pageKept_->complete();
    for (const auto& subscription : subscriptions_) disconnect(subscription);
    // The screens go before the state they read.
    content_->clear();
    if (state_) state_->dispose();
}

void ViewerWindow::start() {
    // Unchanged unless set aside: then it is new from here, as a fresh process's would be.
    content_->set(nullptr, {}, std::nullopt);
    subscriptions_.append(connect(link_.get(), &ViewerLink::themeArrived, this, [this](const QString& theme) {
        const ThemeChoice choice = ThemeChoice::parse(theme);
        themeChoice_ = choice;
        if (state_) state_->setThemeChoice(choice);
        applyTheme(choice);
    }));
    detach(boot(), windowArea);
}

void ViewerWindow::setAside() { content_->clear(); }

void ViewerWindow::applyTheme(ThemeChoice choice) {
    applyPalette(PaletteBinding::paletteFor(choice, PlatformAppearance::current().isLight()));
}

QCoro::Task<> ViewerWindow::boot() {
    const QPointer guard(this);
    try {
        bootStep(QStringLiteral("waiting for the handoff"));
        const auto handed = co_await withinTime(link_->handoff(), handoffWait);
        if (!guard || closing_) co_return;
        if (!handed) throw std::runtime_error("no handoff from the main window within 15 s");
        const ViewerHandoff handoff = *handed;
        bootStep(QStringLiteral("handoff for ") + handoff.deviceId + QStringLiteral(" via ") + handoff.baseUrl);
        if (!handoff.baseUrl.isEmpty()) ApiConfig::setBaseUrlOverride(handoff.baseUrl);
        themeChoice_ = handoff.theme ? ThemeChoice::parse(*handoff.theme) : ThemeChoice(ThemeChoice::dark);
        applyTheme(themeChoice_);
        if (handoff.cascade > 0) detach(WindowChannel::cascade(handoff.cascade), windowArea);
        subscriptions_.append(connect(link_.get(), &ViewerLink::focusRequested, this,
                                      [] { detach(WindowChannel::activate(), windowArea); }));

        auto client = std::make_unique<RozorOdiveApi>();
        client->tokenRequester = [link = QPointer(link_.get())] { return tokenFromMainWindow(link); };
        bootStep(QStringLiteral("adopting the borrowed session"));
        client->adoptBorrowedSession(handoff.accessToken);
        RozorOdiveApi::setInstance(std::move(client));
        RozorOdiveApi& api = RozorOdiveApi::instance();
        co_await ClientIdentity::load();
        if (!guard || closing_) co_return;
        api.refreshUserAgent();

        state_ = std::make_unique<AppState>(api);
        state_->setThemeChoice(themeChoice_);
        AppState* state = state_.get();
        bootStep(QStringLiteral("loading the account"));
        co_await state->bootstrapForViewer();
        if (!guard || closing_) co_return;
        co_await state->previews().loadLastScreen(handoff.deviceId);
        bootStep(QStringLiteral("account loaded"));
        if (!guard || closing_) co_return;

        const RozorOdive* phone = state->phones().deviceOrNull(handoff.deviceId);
        if (!phone) {
            // Said at once: the main window would otherwise wait out its watchdog and report a
            // window that never showed a picture.
            link_->send({{QStringLiteral("type"), QStringLiteral("failed")}, {QStringLiteral("reason"), goneReason}});
            content_->set(nullptr, {}, goneText);
            co_return;
        }
        content_->set(state, handoff.deviceId, std::nullopt);
        bootStep(QStringLiteral("showing ") + phone->name);
        link_->send({{QStringLiteral("type"), QStringLiteral("ready")}});
        detach(WindowChannel::activate(), windowArea);
    } catch (...) {
        qInfo().noquote() << QStringLiteral("viewer window: boot failed: ") + describeException(std::current_exception());
        if (!guard) throw;
        link_->send({{QStringLiteral("type"), QStringLiteral("failed")}, {QStringLiteral("reason"), failedReason}});
        if (!closing_) content_->set(nullptr, {}, failedText);
    }
}

void ViewerWindow::close() {
    if (closing_) return;
    closing_ = true;
    detach(leave(false), windowArea);
}

void ViewerWindow::closeByUser() {
    if (closing_) return;
    closing_ = true;
    detach(leave(true), windowArea);
}

void ViewerWindow::inputEnded() {
    if (inputEnded_) return;
    inputEnded_ = true;
    closing_ = true;
    detach(leaveAtOnce(), windowArea);
}

// Asked by the first road out that wants it; a road that comes later waits for the same keep.
QFuture<void> ViewerWindow::pageKept() {
    if (!pageKept_) {
        pageKept_ = std::make_shared<SharedCompletion<void>>();
        detach(
            [](QCoro::Task<> keeping, std::shared_ptr<SharedCompletion<void>> kept) -> QCoro::Task<> {
                // A keep that failed still lets the roads go on.
                const auto done = qScopeGuard([&kept] { kept->complete(); });
                co_await std::move(keeping);
            }(content_->beforeClosing(), pageKept_),
            windowArea);
    }
    return pageKept_->future();
}

void ViewerWindow::quieten() {
    if (quietened_) return;
    quietened_ = true;
    for (const auto& subscription : subscriptions_) disconnect(subscription);
    subscriptions_.clear();
    // The viewer's dispose registers its session's close with the exit hold.
    content_->clear();
    // The client stays: the held requests go through it.
    if (state_) state_->dispose();
}

QCoro::Task<> ViewerWindow::leave(bool pageFirst) {
    const QPointer guard(this);
    if (pageFirst) {
        co_await pageKept();
        if (!guard) co_return;
    }
    quieten();
    ExitHold* hold = exitHold_.get();
    const Exit exit = exit_;
    const Exit endAtOnce = endAtOnce_;
    co_await hold->settle(exitHoldLimit);
    // Retired connections close only after a while, and a peer whose owner is gone with the
    // loop never would: every pipeline goes to NULL here, before the static teardown that
    // would pull the crypto library from under the element's own thread.
    if (const int live = WebRtcPeer::livePipelineCount(); live > 0) {
        qInfo().noquote() << QStringLiteral("viewer window: taking %1 stream pipeline(s) down before the exit").arg(live);
    }
    const bool stopped = co_await WebRtcPeer::stopAll(pipelineStopLimit);
    // Retirements and watches still waiting out their time wake on the loop's next turn, before
    // the exit, and end with what they hold.
    Clock::endSleeps();
    // Loads the disposed state started end now; their waiters finish on the next turn of the
    // loop, before the exit.
    RozorOdiveApi::instance().closeRequests();
    if (!stopped) {
        qWarning().noquote() << QStringLiteral("viewer window: %1 stream pipeline(s) did not stop within %2 ms; ending at once")
                                    .arg(WebRtcPeer::livePipelineCount())
                                    .arg(pipelineStopLimit.count());
        QTimer::singleShot(0, [endAtOnce] { endAtOnce(0); });
        co_return;
    }
    QTimer::singleShot(0, [exit] { exit(0); });
}

// Nobody waits for this process any more, and nothing of it but its files outlives it: it
// ends without the pipelines' stop and the static teardown, which take seconds. The keep is cut
// short so that the session's close, queued as the viewer quietens, always gets its share.
QCoro::Task<> ViewerWindow::leaveAtOnce() {
    const QPointer guard(this);
    const Exit endAtOnce = endAtOnce_;
    const qint64 deadline = Clock::current().nowMs() + endedInputLimit.count();
    // What was done on the way out, in order, each step with the time it was given: the boot log
    // is all that is left of it once the process has gone.
    QStringList steps;
    const auto given = [](std::chrono::milliseconds budget) { return QStringLiteral(" (given %1 ms)").arg(budget.count()); };
    if (!quietened_) {
        const bool kept = (co_await withinTime(awaitFuture(pageKept()), endedInputKeepLimit)).has_value();
        if (!guard) co_return;
        steps << (kept ? QStringLiteral("kept the last screen") : QStringLiteral("the last screen not kept")) + given(endedInputKeepLimit);
        quieten();
    }
    constexpr auto closeShare = endedInputLimit - endedInputKeepLimit;
    const auto left = std::chrono::milliseconds(std::max<qint64>(closeShare.count(), deadline - Clock::current().nowMs()));
    const int held = exitHold_->pending();
    co_await exitHold_->settle(left);
    if (!guard) co_return;
    steps << (held == 0                     ? QStringLiteral("no session to close")
              : exitHold_->pending() == 0 ? QStringLiteral("closed the session")
                                          : QStringLiteral("the session's close unanswered")) +
                 given(left);
    qInfo().noquote() << QStringLiteral("viewer window: the main window is gone; ending");
    AppLog::breadcrumb(QStringLiteral("viewer"), endedAtOnceText + QStringLiteral(": ") + steps.join(QStringLiteral(", ")));
    endAtOnce(0);
}

void ViewerWindow::closeEvent(QCloseEvent* event) {
    // The process ends by the road out, not with the window.
    event->ignore();
    closeByUser();
}

bool ViewerWindow::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) watchWindow();
    return QWidget::event(event);
}

void ViewerWindow::watchWindow() {
    QWidget* top = window();
    if (top == this || top == watchedWindow_) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = top;
    top->installEventFilter(this);
}

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Close) {
        event->ignore();
        closeByUser();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

void showTitle(const QString& title) {
    detach(WindowChannel::setTitle(title), windowArea);
    WindowFrame::setTitle(title);
}

// The root view of a phone-window process over its standard input and output, its log
// forwarded to the main window, its size asked of the runner; `ended` runs when the input ends.
ViewerWindow* makeProcessWindow(std::function<void(ViewerWindow*)> ended) {
    auto* window = new ViewerWindow(std::make_unique<ViewerLink>());
    const QPointer<ViewerLink> link(&window->link());
    AppLog::start(QStringLiteral("viewer"), [link](const QString& text) {
        if (link) link->log(text);
    });
    window->link().listen([root = QPointer(window), ended = std::move(ended)] { ended(root.data()); });
    detach(WindowChannel::setSize(ViewerWindow::windowSize.width(), ViewerWindow::windowSize.height(),
                                  ViewerWindow::minimumWindowSize.width(), ViewerWindow::minimumWindowSize.height()),
           windowArea);
    return window;
}

}  // namespace

QWidget* runViewerWindow(const QStringList& arguments) {
    // Under way while the window waits for its handoff and loads the account. From the loop's
    // first turn: started with the process, its loading held the window's own start back.
    QTimer::singleShot(0, [] { WebRtcPeer::prepareProcess(); });
    ViewerWindow* window = makeProcessWindow([](ViewerWindow* root) {
        if (root) root->inputEnded();
    });
    const qsizetype at = arguments.indexOf(QStringLiteral("--title"));
    if (at >= 0 && at + 1 < arguments.size()) showTitle(arguments.at(at + 1));
    window->start();
    return window;
}

// Only right after "--viewer": a phone may well be named "--spare".
bool isSpareViewerProcess(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--viewer"));
    return at >= 0 && at + 1 < arguments.size() && arguments.at(at + 1) == u"--spare";
}

QCoro::Task<QWidget*> runSpareViewerWindow() {
    // Nobody waits for a spare: what a window loads between its start and its handoff (the
    // media stack, the fonts, the waiting page laid out and drawn once off screen) is done now.
    QFuture<void> media = WebRtcPeer::prepareProcess();
    const auto handed = std::make_shared<bool>(false);
    ViewerWindow* window = makeProcessWindow([handed](ViewerWindow* root) {
        // Unused, it has no page to keep and no session to close.
        if (!*handed) endProcessAtOnce(0);
        if (root) root->inputEnded();
    });
    const QPointer<ViewerWindow> root(window);
    AppFonts::load();
    window->resize(ViewerWindow::windowSize);
    window->grab();
    window->setAside();
    co_await media;
    if (!root) co_return nullptr;
    qInfo().noquote() << QStringLiteral("viewer spare: %1 ready for a phone").arg(QCoreApplication::applicationPid());
    // The runner shows the window once it has its root view: not before the handoff.
    const ViewerHandoff handoff = co_await root->link().handoff();
    if (!root) co_return nullptr;
    // The host counts what comes after this as the window's.
    root->link().send({{QStringLiteral("type"), QStringLiteral("taken")}});
    *handed = true;
    if (handoff.title) showTitle(*handoff.title);
    root->start();
    co_return root.data();
}
