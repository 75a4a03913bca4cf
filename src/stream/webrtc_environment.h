#pragma once

#include "stream/media_capture.h"

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// What the WebRTC sessions of one process share, owned by the application (AppState) and
// given to every session it makes:
// - the ICE servers: the region list seeds them so a viewer can start its offer before its
//   stream session exists, and once any session has supplied its own servers the seed is fixed;
// - the opening windows of the sessions being opened, which retirement waits for, so that
//   closing an old connection cannot disturb the one being opened;
// - the retired connections: waiting for their time, then closing.
//
// Retirement outlives the session that began it, and may outlive this object: the books it
// keeps are shared with every retirement in flight.
class WebRtcEnvironment {
public:
    // `loopback` makes 127.0.0.1 the only ICE address (the stand-in and tests on one machine):
    // it ends the ICE agent's own interface discovery.
    explicit WebRtcEnvironment(bool loopback = false);
    // Asks `decideLoopback` afresh whenever a session starts: interfaces come and go while the
    // program runs.
    explicit WebRtcEnvironment(std::function<bool()> decideLoopback);
    ~WebRtcEnvironment();
    WebRtcEnvironment(const WebRtcEnvironment&) = delete;
    WebRtcEnvironment& operator=(const WebRtcEnvironment&) = delete;

    bool loopback() const { return decideLoopback_ ? decideLoopback_() : loopback_; }

    // One network interface as ICE gathering sees it.
    struct Interface {
        bool up = false;
        bool loopback = false;
        bool hasAddress = false;
    };
    // Whether 127.0.0.1 must be given to ICE: always unless the process looks at the machine's
    // interfaces (everything then runs on this machine: tests, tools); otherwise when the
    // service itself is on this machine (a local stand-in, whose phones answer on loopback
    // only), or when no interface but loopback is up with an address, since ICE never gathers
    // on loopback by itself and could then reach nothing at all.
    static bool loopbackNeeded(bool machineInterfaces, bool serviceOnThisMachine, const QList<Interface>& interfaces);
    // The machine's interfaces now.
    static QList<Interface> interfaces();
    // The program looks at the machine's interfaces; tests and tools leave it off.
    static void useMachineInterfaces(bool use);
    // What an application state of this process gives a session starting now.
    static bool loopbackForProcess();

    // Makes `servers` the default of later sessions unless a session already supplied servers
    // or the list is empty.
    void seedIceServers(const QList<QJsonObject>& servers);
    std::optional<QList<QJsonObject>> seededIceServers() const;
    // A session's own servers: they become the seed and fix it.
    void supplyIceServers(const QList<QJsonObject>& servers);

    // Where the sessions' microphones and cameras come from: the computer's devices unless
    // replaced (test patterns under test).
    void setCaptureSources(MediaCapture::SourceFactory sources) { captureSources_ = std::move(sources); }
    const MediaCapture::SourceFactory& captureSources() const { return captureSources_; }

    // An opening window of a session; it leaves the books as soon as it completes.
    void addOpening(QFuture<void> window);
    // Retired connections waiting for their close, and those whose close is under way.
    int retiring() const;
    int closing() const;

private:
    // A session's retirement keeps these after the session (and perhaps this object) is gone.
    friend class WebRtcSession;
    struct Books {
        std::optional<QList<QJsonObject>> iceServers;
        bool iceServersSupplied = false;
        QHash<quint64, QFuture<void>> opening;
        quint64 openingIds = 0;
        int retiring = 0;
        int closing = 0;
    };
    // Until no session of the process is opening.
    static QCoro::Task<> waitForOpenings(std::shared_ptr<Books> books);
    const std::shared_ptr<Books>& books() const { return books_; }

    bool loopback_ = false;
    std::function<bool()> decideLoopback_;
    std::shared_ptr<Books> books_;
    MediaCapture::SourceFactory captureSources_ = MediaCapture::devices();
};
