#pragma once

#include "auth/google_desktop_auth.h"
#include "util/shared_completion.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class GoogleAuthFailure;
class LoopbackServer;
class QTcpSocket;

// One Google sign-in in the default browser, from the loopback server to the ID token. It is
// done exactly once, by the first of: a code redirect that exchanges well (the token), an
// "access_denied" redirect or cancel() (none), or a failure (GoogleAuthFailure). Made and
// started by GoogleDesktopAuth::start(), which keeps one at a time; always held by a shared_ptr,
// since its waits keep it alive.
class GoogleBrowserSignIn : public QObject, public std::enable_shared_from_this<GoogleBrowserSignIn> {
    Q_OBJECT
public:
    // Opens an address in the default browser; false when it could not.
    using Opener = std::function<QCoro::Task<bool>(QString address)>;

    static constexpr std::chrono::seconds timeLimit{300};

    // Draws the verifier, state and nonce; nothing runs until start().
    explicit GoogleBrowserSignIn(Opener opener = {});
    ~GoogleBrowserSignIn() override;

    // The ID token, or none when the user stopped the sign-in (in the app or at Google).
    QFuture<std::optional<QString>> result() const { return result_.future(); }
    bool done() const { return result_.isFinished(); }
    bool cancelledByUser() const { return cancelledByUser_; }

    // Ends the sign-in with none unless it is done.
    void cancel();
    // Opens the consent page again; false before it was first opened or once done.
    QCoro::Task<bool> openAgain();

signals:
    // The result is complete.
    void finished();

private:
    friend std::shared_ptr<GoogleBrowserSignIn> GoogleDesktopAuth::start();

    QCoro::Task<> run();
    QCoro::Task<> handle(QPointer<QTcpSocket> socket, QByteArray target);
    QCoro::Task<> exchange(QPointer<QTcpSocket> socket, QString code);
    void finish(std::optional<QString> idToken);
    void fail(const GoogleAuthFailure& failure);
    void close();
    static void answer(QTcpSocket* socket, int status, const QString& page = {});

    Opener opener_;
    const QString verifier_;
    const QString state_;
    const QString nonce_;
    SharedCompletion<std::optional<QString>> result_;
    std::unique_ptr<LoopbackServer> server_;   // while listening, until a redirect takes it
    ClockTimer* timer_ = nullptr;
    QString redirectUri_;
    QUrl authorizationUrl_;   // kept for opening it again; never logged
    bool handled_ = false;
    bool cancelledByUser_ = false;
};
