#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <memory>
#include <utility>

class QTcpSocket;

namespace test {

// What a browser tab got for one request.
struct BrowserPage {
    int status = 0;   // 0 when no answer came
    QList<std::pair<QByteArray, QByteArray>> headers;   // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    QString text() const { return QString::fromUtf8(body); }
};

// A request sent to the app's loopback port whose answer may still be on its way.
class PendingPage {
public:
    PendingPage(PendingPage&&) noexcept;
    ~PendingPage();

    bool answered() const;
    // Runs the event loop until the answer is complete or the connection closed.
    BrowserPage wait();

private:
    friend class BrowserPlayer;
    struct Connection;
    explicit PendingPage(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

// Plays the user's browser in a Google sign-in against the stand-in's Google. It takes the
// addresses the app opens through the Launcher seam (the platform's browser is never started),
// loads pages without following redirects, and sends a redirect to the app's loopback port over
// a raw socket the way a browser does: a second, idle socket connected ahead of time, then the
// request whose head (Host, User-Agent, Accept, keep-alive) arrives in two writes.
class BrowserPlayer {
public:
    BrowserPlayer();    // takes over the Launcher's opener
    ~BrowserPlayer();   // and gives it back
    BrowserPlayer(const BrowserPlayer&) = delete;
    BrowserPlayer& operator=(const BrowserPlayer&) = delete;

    // The opener then answers that no browser could be started.
    void refuseToOpen(bool refuse) { refuse_ = refuse; }
    const QList<QUrl>& opened() const { return opened_; }
    // Runs the event loop until the app has opened `count` addresses; the last one.
    QUrl waitForOpened(int count = 1);

    // A GET, redirects not followed.
    BrowserPage get(const QUrl& url);
    // The Location of the consent step for the opened address: the page's "Continue as <email>"
    // link (or its "Cancel" when `email` is empty) followed, or the 302 a scripted consent gives
    // at once. Fails the test and gives an empty URL when there is none.
    QUrl consent(const QString& email);

    // Sends the request for `location` (an address on the loopback port) as a browser does.
    PendingPage send(const QUrl& location);
    BrowserPage visit(const QUrl& location) { return send(location).wait(); }
    // The whole way for the address the app opened last: the consent as `email`, then the tab's page.
    BrowserPage signInAs(const QString& email);

    // Whether a new connection to the loopback port is refused.
    static bool refused(quint16 port);

private:
    QNetworkAccessManager network_;
    QList<QUrl> opened_;
    bool refuse_ = false;
};

}  // namespace test
