#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QUrl;
template <typename T>
class SharedCompletion;

// Pre-warming of socket hosts, shared by every socket of the process. A plain GET to the host
// does the TCP and TLS handshakes while the caller is busy with other requests; a websocket
// opened to the same host and port soon after resumes that TLS session. Qt's websocket cannot
// take over the HTTP client's kept-alive connection, so the TLS session is what is carried over.
class SocketWarmer {
public:
    static constexpr std::chrono::seconds idleTimeout{15};   // a warm entry older than this is stale
    static constexpr std::chrono::seconds stepLimit{5};      // each of: open, response, body
    static constexpr std::chrono::seconds connectWait{2};    // a connect waits this long for a running pre-warm

    static SocketWarmer& shared();

    // "host:port", the port defaulting to 443 for wss and https and to 80 otherwise.
    static QString key(const QUrl& url);

    // Starts a pre-warm of the URL's host and returns at once; nothing while warming is off.
    void prewarm(const QString& url);

    // Off until the program's start-up turns it on, so a process that never asked for it
    // (a test, a tool) sends no requests of its own to the hosts it talks to.
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // How a connect to `url` may open: with the TLS session of a pre-warm of its host that
    // started less than 15 s ago and succeeded (empty for plain ws), waiting at most 2 s for
    // one still running; none for the default path.
    QCoro::Task<std::optional<QByteArray>> warmSession(const QUrl& url);

private:
    struct Warm;

    SocketWarmer() = default;
    QNetworkAccessManager& client();
    static QCoro::Task<> run(QNetworkAccessManager& client, QUrl target, std::shared_ptr<Warm> warm);

    QNetworkAccessManager* client_ = nullptr;   // created on first use, never released
    QHash<QString, std::shared_ptr<Warm>> warmed_;
    bool enabled_ = false;
};
