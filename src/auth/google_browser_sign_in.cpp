#include "auth/google_browser_sign_in.h"

#include "auth/google_auth_failure.h"
#include "auth/loopback_server.h"
#include "platform/analytics.h"
#include "platform/launcher.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QDebug>
#include <QTcpSocket>

#include <variant>

namespace {

const QString startFailure = QStringLiteral("Couldn't start Google sign-in on this computer. Try again.");
const QString browserFailure =
    QStringLiteral("Couldn't open your browser for Google sign-in. Check that a default browser is set, then try again.");
const QString backToApp = QStringLiteral("You can close this tab and go back to the app.");

// The one sign-in under way in this process, if any.
std::weak_ptr<GoogleBrowserSignIn>& currentSignIn() {
    static std::weak_ptr<GoogleBrowserSignIn> slot;
    return slot;
}

// The loopback server goes once the event that reached it has been handled: it may be the
// one emitting.
void retire(std::unique_ptr<LoopbackServer> server) {
    if (!server) return;
    server->close();
    server.release()->deleteLater();
}

QString failurePage(const GoogleAuthFailure& failure) {
    return GoogleDesktopAuth::page(failure.message() + u' ' + backToApp, QStringLiteral("Couldn't sign you in"), false);
}

}  // namespace

std::shared_ptr<GoogleBrowserSignIn> GoogleDesktopAuth::start() {
    if (const auto running = currentSignIn().lock()) running->cancel();
    auto signIn = std::make_shared<GoogleBrowserSignIn>();
    currentSignIn() = signIn;
    detach(signIn->run(), QStringLiteral("google sign-in"));
    return signIn;
}

GoogleBrowserSignIn::GoogleBrowserSignIn(Opener opener)
    : opener_(opener ? std::move(opener) : Opener(&Launcher::open)),
      verifier_(GoogleDesktopAuth::randomToken(GoogleDesktopAuth::verifierBytes)),
      state_(GoogleDesktopAuth::randomToken(GoogleDesktopAuth::stateBytes)),
      nonce_(GoogleDesktopAuth::randomToken(GoogleDesktopAuth::stateBytes)) {}

GoogleBrowserSignIn::~GoogleBrowserSignIn() { retire(std::move(server_)); }

void GoogleBrowserSignIn::cancel() {
    if (done()) return;
    cancelledByUser_ = true;
    finish(std::nullopt);
}

QCoro::Task<bool> GoogleBrowserSignIn::openAgain() {
    if (done() || authorizationUrl_.isEmpty()) co_return false;
    const auto self = shared_from_this();
    try {
        co_return co_await opener_(authorizationUrl_.toString(QUrl::FullyEncoded));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("google sign-in: the browser could not be opened again (%1)")
                                    .arg(describeException(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<> GoogleBrowserSignIn::run() {
    const auto self = shared_from_this();
    auto server = std::make_unique<LoopbackServer>();
    QString error;
    if (!server->listen(error)) {
        fail(GoogleAuthFailure(startFailure, error));
        co_return;
    }
    if (done()) co_return;   // cancelled meanwhile: the server goes with this frame
    connect(server.get(), &LoopbackServer::requested, this, [this](QTcpSocket* socket, const QByteArray& target) {
        detach(handle(socket, target), QStringLiteral("google sign-in"));
    });
    connect(server.get(), &LoopbackServer::failed, this,
            [this](const QString& reason) { fail(GoogleAuthFailure(startFailure, reason)); });
    redirectUri_ = QStringLiteral("http://127.0.0.1:%1").arg(server->port());
    server_ = std::move(server);
    authorizationUrl_ = GoogleDesktopAuth::authorizationUrl(GoogleDesktopAuth::challengeFor(verifier_), nonce_,
                                                            redirectUri_, state_);

    timer_ = Clock::current().createTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &ClockTimer::timeout, this, [this] {
        fail(GoogleAuthFailure(QStringLiteral("Google sign-in timed out. Try again when you are ready."),
                               QStringLiteral("no redirect within the time limit")));
    });
    timer_->start(timeLimit);

    bool opened = false;
    try {
        opened = co_await opener_(authorizationUrl_.toString(QUrl::FullyEncoded));
    } catch (...) {
        fail(GoogleAuthFailure(browserFailure, describeException(std::current_exception())));
        co_return;
    }
    if (!opened) fail(GoogleAuthFailure(browserFailure, QStringLiteral("the browser did not start")));
}

QCoro::Task<> GoogleBrowserSignIn::handle(QPointer<QTcpSocket> socket, QByteArray target) {
    const auto self = shared_from_this();
    const LoopbackAnswer meaning = GoogleDesktopAuth::readRedirect(QUrl(QString::fromLatin1(target)), state_);
    const auto* ignored = std::get_if<LoopbackIgnored>(&meaning);
    if (ignored || handled_ || done()) {
        if (ignored && ignored->stale) {
            answer(socket, 400,
                   GoogleDesktopAuth::page(QStringLiteral("This page belongs to an earlier sign-in. Go back to the app and start again."),
                                           QStringLiteral("This sign-in has ended"), false));
        } else {
            answer(socket, 404);
        }
        co_return;
    }
    handled_ = true;
    // Only this handling closes the server now, once the browser has its page.
    std::unique_ptr<LoopbackServer> server = std::move(server_);
    if (timer_) timer_->stop();

    if (const auto* error = std::get_if<LoopbackError>(&meaning)) {
        if (error->cancelled()) {
            finish(std::nullopt);
            answer(socket, 200, GoogleDesktopAuth::page(backToApp, QStringLiteral("Sign-in cancelled"), false));
        } else {
            const GoogleAuthFailure failure(GoogleDesktopAuth::refusalMessage(error->error),
                                            QStringLiteral("authorization ") + GoogleDesktopAuth::loggableError(error->error));
            fail(failure);
            answer(socket, 200, failurePage(failure));
        }
    } else {
        co_await exchange(socket, std::get<LoopbackCode>(meaning).code);
    }
    retire(std::move(server));
}

QCoro::Task<> GoogleBrowserSignIn::exchange(QPointer<QTcpSocket> socket, QString code) {
    std::optional<GoogleAuthFailure> failure;
    try {
        const QString idToken = co_await GoogleDesktopAuth::exchangeCode(std::move(code), redirectUri_, verifier_);
        if (!GoogleDesktopAuth::nonceMatches(idToken, nonce_)) {
            throw GoogleAuthFailure(QStringLiteral("Google's answer didn't match this sign-in. Try again."),
                                    QStringLiteral("the ID token's nonce is not this sign-in's"));
        }
        // Cancelled or timed out while the exchange ran: the token is dropped, and the tab says so.
        const bool wasDone = done();
        finish(idToken);
        if (wasDone) {
            answer(socket, 200,
                   GoogleDesktopAuth::page(QStringLiteral("The app stopped waiting for this sign-in. Go back to it and start again."),
                                           QStringLiteral("Sign-in cancelled"), false));
        } else {
            answer(socket, 200, GoogleDesktopAuth::page(backToApp, QStringLiteral("Signed in to Orvane Cloud")));
        }
        co_return;
    } catch (const GoogleAuthFailure& known) {
        failure = known;
    } catch (...) {
        failure = GoogleAuthFailure(QStringLiteral("Google sign-in failed. Try again."),
                                    describeException(std::current_exception()));
    }
    fail(*failure);
    answer(socket, 200, failurePage(*failure));
}

void GoogleBrowserSignIn::finish(std::optional<QString> idToken) {
    if (done()) return;
    result_.complete(std::move(idToken));
    close();
    emit finished();
}

void GoogleBrowserSignIn::fail(const GoogleAuthFailure& failure) {
    if (done()) return;
    qWarning().noquote() << QStringLiteral("google sign-in: %1 (%2)").arg(failure.message(), failure.cause());
    CrashReports::shared().record(failure.toString(), QString(),
                                  {{QStringLiteral("google_platform"), QStringLiteral("windows")},
                                   {QStringLiteral("google_cause"), failure.cause()}},
                                  QStringLiteral("google sign-in"));
    result_.fail(std::make_exception_ptr(failure));
    close();
    emit finished();
}

void GoogleBrowserSignIn::close() {
    if (timer_) timer_->stop();
    retire(std::move(server_));
    if (currentSignIn().lock().get() == this) currentSignIn().reset();
}

void GoogleBrowserSignIn::answer(QTcpSocket* socket, int status, const QString& page) {
    const LoopbackServer::Headers headers{{"cache-control", "no-store"}, {"Referrer-Policy", "no-referrer"}};
    LoopbackServer::reply(socket, status, headers, "text/html; charset=utf-8", page.toUtf8());
}
