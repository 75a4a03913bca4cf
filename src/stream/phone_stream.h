#pragma once

#include "models/connection_quality.h"
#include "models/preference_choices.h"
#include "records/api_stream_session.h"
#include "stream/camera_request.h"
#include "stream/gateway_end.h"
#include "stream/ime_state.h"
#include "stream/stream_timing.h"
#include "stream/video_renderer.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Clock;
class ClockTimer;
class GatewayConnection;
class PhoneCapture;
class QJsonObject;
class StreamInput;
class StreamReconnector;
class StreamService;
class StreamStats;
class StreamTicketKeeper;
struct RozorOdive;
template <typename T>
class SharedCompletion;
class WebRtcEnvironment;
class WebRtcSession;

// One phone's connection life as the user sees it: the phase it is in, what the screen says
// about it and the picture's shape, told through one `changed` signal; its attempts, each run
// from `start` (wake, session or ticket, dial, offer and answer, the first picture) with what a
// failure, a hold, the link's end or a drop leads to; the waits of its attempts (the
// reconnector's, the first picture's, a phone not ready's, ICE's grace), all on the clock it was
// made with, which tell their holder when a retry is due; and the link objects of the current
// attempt (the gateway link, the WebRTC session) with what lives beside them (the ticket
// keeper, the session id, the gateway host, how the link ended, the connect count). What the
// current attempt's link and session tell the screen it passes on as its own signals, and the
// screen asks the attempt's objects through it. What it needs from above it is given as
// `Needs` when it is made.
//
// The phase moves only along allowed edges: forward through wake, session, dial, negotiate,
// media and live; into retrying, reconnecting, held or failed when an attempt stops; and back
// to wake or session when a new attempt starts. An edge not allowed is a programming error.
class PhoneStream : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        wake,           // waiting for the phone to run
        session,        // asking the service for a stream session or a ticket
        dial,           // opening the gateway link
        negotiate,      // the WebRTC offer and answer
        media,          // negotiated, waiting for the first picture
        live,           // a picture came
        held,           // stopped for good until the user retries
        retrying,       // a failed attempt waits for its next try
        reconnecting,   // a dropped stream waits for the reconnect
        failed,         // stopped with a message; the user may retry
    };
    static QString name(Phase phase);
    static bool allowed(Phase from, Phase to);

    // The latency pill: the median round trip of the last 10 s in whole ms, and its class.
    struct Pill {
        int ms = 24;
        ConnectionQuality quality = ConnectionQuality::excellent;
        friend bool operator==(const Pill&, const Pill&) = default;
    };
    // The ticket the current attempt dials with: the one in hand, one renewed for the same
    // session, or a new session's.
    enum class Ticket { none, inHand, renewed, fresh };

    struct State {
        Phase phase = Phase::wake;
        Ticket ticket = Ticket::none;
        bool loading = false;
        // An automatic reconnect, shown as such.
        bool reconnecting = false;
        bool phoneBusy = false;
        std::optional<QString> message;
        std::optional<QString> note;
        // The picture's width over its height, once the stream told it.
        std::optional<double> aspect;
        Pill pill;
        // Stopped for good until the user retries: the phase says so, and nothing else.
        bool held() const { return phase == Phase::held; }
        friend bool operator==(const State&, const State&) = default;
    };

    // The waits of an attempt: for the first picture (longer once a silent stream was retried,
    // and for a busy phone), and before trying a phone that is not ready again.
    static constexpr std::chrono::seconds firstMediaWait{8};
    static constexpr std::chrono::seconds laterMediaWait{20};
    static constexpr std::chrono::seconds busyMediaWait{135};
    static constexpr std::chrono::seconds notReadyWait{5};

    static inline const QString noPictureText = QStringLiteral("The stream connected but sent no picture");
    static inline const QString stillBusyText = QStringLiteral("The phone is still busy. Try again in a moment");
    static inline const QString busyNote = QStringLiteral("Phone is busy, retrying…");
    static inline const QString ticketExpiredText = QStringLiteral("Stream ticket expired");
    static inline const QString didNotComeUp = QStringLiteral("The phone did not come up");
    static constexpr int causeLimit = 120;

    // What a failed connect attempt leads to.
    struct Verdict {
        enum class Kind {
            hold,            // the link ended for good: hold with `message`
            ticketExpired,   // the gateway refused the ticket: one more connect with a fresh one
            notReady,        // the phone is not ready yet: try again shortly
            inUse,           // the phone is in use (likely by our own last session): a few retries, then hold
            transient,       // the service could not answer: retry while reconnecting, else fail
            refused,         // the service said no: fail with `message`
            broken,          // the dial or handshake broke: retry while reconnecting, else fail
        };
        Kind kind = Kind::broken;
        QString message;   // the user's text should it come to a hold or a failure
        QString reason;    // the retry's reason
        QString logText;   // the cause for the log, without the stage
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };
    // `stage` is "session", "dial" or "webrtc"; `linkEnd` how the attempt's link ended, if it did:
    // a link that ends before the offer goes out fails the negotiation without saying why.
    static Verdict judge(std::exception_ptr error, const std::optional<GatewayEnd>& linkEnd, const QString& stage,
                         const QString& gatewayHost);

    // The first line of an error's text, trimmed and cut to 120 characters (119 and "…").
    static QString cause(const QString& text);
    static QString cause(std::exception_ptr error);
    // Text with every URL's query taken out: socket errors can echo the gateway URL with its
    // ticket.
    static QString withoutQueries(QString text);

    // What an attempt needs from above the stream, filled by its holder.
    struct Needs {
        // The service's stream calls: none in the demo, or before the holder has the state.
        std::function<std::shared_ptr<StreamService>()> service;
        // Done before a new session is asked for (the phone's default stream size).
        std::function<QCoro::Task<>()> beforeSession;
        // Where a socket is warmed up when no gateway of the phone is known: its region's probe.
        std::function<QString()> probeUrl;
        // The note shown while the phone is not ready yet.
        std::function<std::optional<QString>()> notReadyNote;
        // The phone as the holder knows it now, none once it is gone; without it the phone is
        // taken to run. `phoneChanged` tells the stream when the record changed.
        std::function<const RozorOdive*()> phone;
        // Asks the service to start the phone.
        std::function<void()> startPhone;
        std::function<WebRtcEnvironment&()> webRtc;
        // The user's choices of low-latency sound and the lowest latency.
        std::function<bool()> lowLatencyAudio;
        std::function<bool()> lowestLatency;
        // A picture shows already: no wait for the first one.
        std::function<bool()> pictureShown;
        // The phone's stored quality, where each attempt's automatic quality starts; none when
        // it has none or is not known.
        std::function<std::optional<StreamQualityChoice>()> storedQuality;
        // The automatic quality may change the phone's quality: the user left it automatic, the
        // phone is the user's own and the service keeps its stream settings.
        std::function<bool()> autoQualityAllowed;
        // Stores the quality the automatic quality picked; throws ApiException when refused.
        std::function<QCoro::Task<>(StreamQualityChoice)> setQuality;
        // Lifts the phone's quality ceiling, best effort: the gateway picks the quality now.
        std::function<void()> releaseQualityCeiling;
        // A smoothed round trip, kept for the phone's region.
        std::function<void(int)> latencySeen;
    };

    explicit PhoneStream(Clock& clock, QObject* parent = nullptr);
    PhoneStream(QString deviceId, Clock& clock, Needs needs, QObject* parent = nullptr);
    ~PhoneStream() override;

    // "viewer[<area>]: <text>" in the app log, queries taken out.
    static void log(const QString& area, const QString& text);
    // The holder went: nothing the stream awaits goes on, its waits end, the ticket is
    // forgotten and the attempt's events reach nobody.
    void dispose();
    // After dispose: the attempt's link and session go, and the stream session is closed through
    // `service`, as is one still being asked for once it arrives; `hold` runs each close (a phone
    // window lets them leave before it ends).
    void leave(const std::shared_ptr<StreamService>& service, const std::function<void(QCoro::Task<>)>& hold);
    bool disposed() const { return disposed_; }

    // The clock of every timer and reading of the connection, taken when the stream is made.
    Clock& clock() const { return clock_; }
    const Needs& needs() const { return needs_; }
    // The figures of the stream's attempts, with the latency pill and the automatic quality.
    StreamStats& stats() { return *stats_; }
    const StreamStats& stats() const { return *stats_; }
    const State& state() const { return state_; }
    Phase phase() const { return state_.phase; }
    // Edits the state in one step. A move of the phase along an edge not allowed asserts in a
    // debug build; a release build logs it and keeps the phase, taking the rest of the edit.
    void update(const std::function<void(State&)>& edit);
    // Moves refused for want of an edge: none in a sound program.
    int strayMoves() const { return strayMoves_; }

    // Decides when a dropped stream reconnects; `reconnectDue` tells when one comes due.
    StreamReconnector& reconnector();
    // Stops a reconnect that is due, if one was ever asked for.
    void cancelReconnect();
    // The live stream dropped: handed to the reconnector, and reconnecting unless held.
    void dropped(const QString& reason, const std::optional<GatewayEnd>& end = std::nullopt);
    // An attempt of an automatic reconnect failed: true when another try is scheduled, and the
    // stream waits for it (retrying).
    bool retryAfterFailure(const QString& reason);
    // Stops the attempt with `message`; a held stream keeps its phase.
    void fail(const QString& message);

    // Waits for the attempt's first picture: 8 s, 20 s once a silent stream was retried, 135 s
    // for a busy phone. A silent stream is retried once (`retryDue`, reconnecting); after that,
    // or for a busy phone, the stream fails (`mediaFailed`). Armed only while no picture shows.
    void awaitMedia();
    // The picture came, or the attempt ended.
    void stopAwaitingMedia();
    bool awaitingMedia() const;
    // The phone said it is busy: its note, and a wait already running is given 135 s.
    void phoneBusy();
    // The phone is not ready yet: the stream waits 5 s with `note`, then a retry is due.
    void waitForReady(const std::optional<QString>& note);
    // Stops every wait of the stream: its timers and a reconnect that is due.
    void stopWaits();

    // ---- The attempt's link
    // The current attempt's gateway link and WebRTC session; none between attempts.
    GatewayConnection* link() const { return link_.get(); }
    WebRtcSession* session() const { return session_.get(); }
    // A new attempt's link, replacing any still held; the connect count goes up with it and
    // how the link ended is forgotten until it ends.
    GatewayConnection& openLink();
    // The attempt's WebRTC session over its link.
    WebRtcSession& openSession(WebRtcEnvironment& environment, bool lowLatencyAudio);
    // Counts the links opened, so that an answer arriving late knows whether its attempt still holds.
    int connectCount() const { return connectCount_; }
    // How the current link ended, once it has.
    const std::optional<GatewayEnd>& linkEnd() const { return linkEnd_; }
    // The stream session the link was dialled for, and the gateway's host once dialled.
    const std::optional<QString>& sessionId() const { return sessionId_; }
    const QString& gatewayHost() const { return gatewayHost_; }

    // ---- Waking the phone, and the application away and back (phone_stream_wake.cpp)
    // How long a phone that was started is given to come up.
    static constexpr std::chrono::seconds wakeLimit{180};
    // Waits for the phone to run, starting it when it is off: false when it does not come up
    // within the limit, ends or goes, or the holder leaves meanwhile.
    QCoro::Task<bool> wake();
    // The holder's record of the phone changed: a wake waiting for it looks again.
    void phoneChanged();
    // The holder knows the phone runs now: a retry picks its ticket at once, before waking it.
    bool phoneKnownRunning() const;
    // The application went to the background: a reconnect that comes due meanwhile waits for
    // the return, since a socket may be frozen rather than dead.
    void wentAway();
    bool away() const { return awaySinceMs_.has_value(); }
    // Back from the background: a reconnect that came due meanwhile, or a link that died
    // quietly, reconnects now; a healthy link is pinged and watched sooner.
    void cameBack();
    // Nothing says the current attempt is broken: it is still connecting, shows a problem
    // already, or its link, peer connection and input channel are up.
    bool healthy() const;

    // ---- The road to the first picture (phone_stream_connect.cpp)
    // Runs one attempt: the phone woken, a session (or `ticket`, the one picked already), the
    // dial, the offer and answer, then the wait for the first picture; a failure on the way
    // leads where `attemptFailed` says. `retried`: the attempt is the one more connect after a
    // refused ticket. Ends once the attempt is negotiated or stopped.
    QCoro::Task<> start(bool retried = false, std::optional<QFuture<ApiStreamSession>> ticket = std::nullopt);
    // Tears the attempt down and starts another. `asked`: the user asked, which also ends a
    // hold; `reconnecting`: an automatic reconnect, shown as such. An attempt still loading
    // is left to go on. `retrying` tells the holder before the old attempt goes.
    QCoro::Task<> retry(QString reason, bool asked = false, bool reconnecting = false) {
        return attemptAgain(std::move(reason), asked, reconnecting, false);
    }

    // ---- The attempt's course (phone_stream_attempt.cpp)
    static constexpr int inUseRetryLimit = 4;
    static constexpr std::chrono::seconds iceGraceTime{1};
    static constexpr std::chrono::milliseconds viewersWait{1500};
    // The step the attempt is at, for the words of its failure: "session", "dial" or "webrtc";
    // empty until the first attempt.
    const QString& stage() const { return stage_; }
    // An attempt is under way, up to the end of its handshake: a drop meanwhile is its failure's.
    bool connecting() const { return connecting_; }
    // A connect attempt failed: held, waiting for a phone not ready, a reconnect's next try, or
    // failed with its words. True when one more connect with a fresh ticket is due: the ticket
    // was refused on the first try.
    bool attemptFailed(std::exception_ptr error, bool retried);
    // Stops for good with `message` until the user retries; no session is left live.
    void hold(const QString& message);
    // The link ended: held for good (a final end, or 1008), else a drop once connected.
    void linkEnded(const GatewayEnd& end);
    // The peer connection failed or closed: a drop once connected.
    void peerStateChanged(const QString& state);
    // A moment of "disconnected" is common on a changing network and mends itself; only one
    // that lasts a second counts as a drop, and "failed" at once.
    void iceStateChanged(const QString& state);
    // Whether the gateway told how many watch the phone: from the link at the handshake's end,
    // its first count, or after 1.5 s without one.
    bool viewersKnown() const { return viewersKnown_; }
    void awaitViewers();
    // A PNG frame of the attempt's session: each makes the attempt live and ends the wait for a
    // picture, the first one tells the picture's shape when none is known yet.
    void pngFrame(const QByteArray& png);
    // The attempt's video renderer: its first frame shown makes the attempt live.
    void watchFirstFrame(QPointer<VideoRenderer> renderer);

    // ---- Sessions and tickets (phone_stream_session.cpp)
    using SessionFuture = QFuture<ApiStreamSession>;
    // The session an attempt dials with: the ticket in hand or a renewed one for the same
    // session unless the user asked, else a new session. Started at once; a failure nobody
    // waits for goes unreported.
    SessionFuture ticketFor(bool asked);
    // A new session: a live old one is closed first (never holding the new one up for long).
    SessionFuture newSession();
    // The session being asked for: what is closed when it arrives after the holder went.
    const std::optional<SessionFuture>& pendingSession() const { return pendingSession_; }
    // Hands the session being asked for to whoever closes it.
    std::optional<SessionFuture> takePendingSession() { return std::exchange(pendingSession_, std::nullopt); }
    // Closes the session once it arrives, unless it is `alreadyClosed`; nothing when none comes.
    static QCoro::Task<> closeWhenArrives(std::shared_ptr<StreamService> service, SessionFuture session,
                                          QString alreadyClosed);
    // The gateway the phone's session named, kept for the life of the process to warm up the
    // next connect's socket; tests start from none.
    void keepGateway(const QString& url);
    static void forgetGateways();
    static constexpr std::chrono::milliseconds oldSessionCloseLimit{1500};

    // The keeper of the session's ticket, made on first need with the service that renews it.
    StreamTicketKeeper& tickets(const std::shared_ptr<StreamService>& service);
    StreamTicketKeeper* ticketKeeper() const { return ticketKeeper_; }
    // The ticket in hand was used up.
    void spendTicket();

    // What listens to the attempt: its link's and its session's events, cancelled when the
    // attempt is retired; and the link's end, viewers and busy phone, which stay until the
    // next link replaces them.
    void addAttemptSubscription(QMetaObject::Connection subscription);
    void addSessionSubscription(QMetaObject::Connection subscription);
    void addLinkSubscription(QMetaObject::Connection subscription);
    void cancelAttemptSubscriptions();
    void cancelLinkSubscriptions();
    // The attempt's session and link leave the stream at once, so their late events find
    // nothing, and are disposed of in the background.
    void retire(const QString& reason, bool handOver);
    void retireSession();

    // ---- What goes to the phone over the current attempt's link and session: input, the
    // keyboard link, the clipboard, captures; and the session's statistics.
    // The one path of input to the phone, dropped while no session is up. Touches are never
    // logged, other input only by its type and key.
    void sendInput(const StreamInput& input);
    // Asks the gateway for the phone's keyboard state, on every link until it says it does not
    // know the message.
    void setKeyboardSync();
    bool keyboardSyncWanted() const { return keyboardSyncWanted_; }
    void dropKeyboardSync() { keyboardSyncWanted_ = false; }
    // Tells the phone the share of the view the computer's keyboard covers; false without a link.
    bool sendKeyboardInset(double fraction);
    // Asks the phone for its clipboard; nothing without a link.
    void requestClipboard();
    // The phone's requests for the computer's camera and microphone, made on first need.
    PhoneCapture& capture();

    // One reading of the session's statistics: the interval's timing, where its round trip
    // came from, and the touch moves sent since the last reading.
    struct Reading {
        StreamTiming timing;
        std::optional<QString> rttSource;
        int sentMoves = 0;
    };
    // None without a session, when it cannot be read, or when another session took its place
    // meanwhile.
    QCoro::Task<std::optional<Reading>> readStatistics();
    // "client_stats" to the gateway; nothing without a link.
    void sendClientStats(const QJsonObject& stats);
    // The gateway picks the quality itself: the automatic quality leaves it alone.
    bool gatewayPicksQuality() const;
    bool multiTouch() const;
    // Whether the session's input channel is open, and the touch moves it dropped while backed
    // up; none and 0 without a session.
    std::optional<bool> inputOpen() const;
    int droppedMoves() const;
    // The size of the video's pictures; empty until the session's renderer has one.
    QSize pictureSize() const;
    // The session's last picture as a PNG, if it can give one.
    QCoro::Task<std::optional<QByteArray>> captureFrame();
    // What the current attempt's link knows: whether its socket is open, how many watch the
    // phone, whether the phone can be turned; false or none without a link.
    bool linkOpen() const;
    std::optional<int> viewerCount() const;
    bool canSetRotation() const;
    // A ping now, and the link's watchdog looks sooner; nothing without a link.
    void checkAlive();
    void dismissIme();
    // What the current attempt's session knows: the peer connection's state, the renderer of
    // its video, its sound and the captures it sends; none or false without a session.
    std::optional<QString> peerState() const;
    QPointer<VideoRenderer> renderer() const;
    bool hasAudio() const;
    void setAudioMuted(bool muted);
    bool cameraLive() const;
    bool micLive() const;

signals:
    void changed();
    // The phone was not running: the stream waits for it to come up.
    void waking();
    // A reconnect came due; the stream makes it itself (unless held, connecting or away).
    void reconnectDue(const QString& reason);
    // A wait of the attempt ended and the attempt is made again, by the stream itself;
    // `reconnecting` shows it as an automatic reconnect.
    void retryDue(const QString& reason, bool reconnecting);
    // The wait for the first picture ended in a failure (the state holds its message).
    void mediaFailed();
    // The stream came to a hold.
    void holding();
    // The count of viewers is known, or given up on.
    void viewersLearnt();
    // An attempt's new link, for those who listen to it.
    void linkOpened();
    // The attempt's handshake ended: the link is ready for what goes on it.
    void negotiated();
    // The attempt took a step (its session, its end, its failure), whether or not the state
    // changed with it.
    void stepped();
    // A retry is about to take the attempt away: what shows its picture starts again.
    void retrying(bool asked);

    // What the current attempt's link tells: only the current attempt's link reaches these,
    // a retired one's is cut off.
    void multiTouchChanged(bool multiTouch);
    void imeChanged(const ImeState& state);
    void keyboardSynced();
    void unsupportedType(const QString& type);
    void clipboardRead(const QString& text);
    void clipboardFailed(const QString& reason);
    void cameraRequested(const CameraRequest& request);
    void micRequested(bool open);
    // The phone said it is busy; heard from each link until the next one replaces it.
    void busyTold();
    // What the current attempt's session tells, likewise.
    void peerConnectionState(const QString& state);
    void frames(const QByteArray& png);
    void audioTrackReady(bool attached);
    void videoTrackReady(QPointer<VideoRenderer> renderer);

private:
    friend class PhoneStreamProbe;
    void onMediaOverdue();
    // A picture came: the attempt is live, and for the first of its kind the busy note goes and
    // the reconnect run and the in-use retries start again.
    void goLive(bool first, const std::optional<double>& aspect);
    // What comes due is the stream's own to act on, once it has a service to connect with.
    // `givenUp`: the attempt under way no longer counts, so its loading does not stop the next,
    // and the two steps show as one change.
    void retryComesDue(const QString& reason, bool reconnecting, bool givenUp = false);
    QCoro::Task<> attemptAgain(QString reason, bool asked, bool reconnecting, bool givenUp);
    void reconnectComesDue(const QString& reason);
    bool canConnect() const;
    ClockTimer* timer();

    State state_;
    int strayMoves_ = 0;
    Clock& clock_;
    QPointer<StreamReconnector> reconnector_;
    ClockTimer* mediaWait_ = nullptr;
    // A silent stream was retried once: later waits for a picture are the longer one.
    bool mediaRetried_ = false;
    ClockTimer* notReadyRetry_ = nullptr;

    void onViewers();

    QString stage_;
    bool connecting_ = false;
    // Counts the starts, so that an attempt back from waking the phone knows a newer one began.
    int starts_ = 0;
    int inUseRetries_ = 0;
    // The current attempt's first PNG frame and first video frame: each is a first picture.
    bool pngSeen_ = false;
    bool videoSeen_ = false;
    // The wakes waiting for the phone: a newer start's wake does not end an older one's.
    QList<std::shared_ptr<SharedCompletion<bool>>> waking_;
    std::optional<qint64> awaySinceMs_;
    bool reconnectOnReturn_ = false;
    bool viewersKnown_ = false;
    ClockTimer* viewersFallback_ = nullptr;
    ClockTimer* iceGrace_ = nullptr;

    QCoro::Task<ApiStreamSession> pickTicket(bool asked);
    QCoro::Task<ApiStreamSession> askNewSession();
    void prewarmGateway();
    static SessionFuture shared(QCoro::Task<ApiStreamSession> task);

    const QString deviceId_;
    Needs needs_;
    bool disposed_ = false;
    std::optional<SessionFuture> pendingSession_;
    std::unique_ptr<GatewayConnection> link_;
    std::unique_ptr<WebRtcSession> session_;
    StreamTicketKeeper* ticketKeeper_ = nullptr;
    std::optional<QString> sessionId_;
    QString gatewayHost_;
    std::optional<GatewayEnd> linkEnd_;
    int connectCount_ = 0;
    QList<QMetaObject::Connection> attemptSubscriptions_;
    QList<QMetaObject::Connection> sessionSubscriptions_;
    QList<QMetaObject::Connection> linkSubscriptions_;

    // What goes to the phone
    bool keyboardSyncWanted_ = true;   // false for good once the gateway does not know it
    PhoneCapture* capture_ = nullptr;
    // Goes before the needs it reads.
    std::unique_ptr<StreamStats> stats_;
};
