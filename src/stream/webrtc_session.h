#pragma once

#include "stream/frame_reassembler.h"
#include "stream/input_channel_gate.h"
#include "stream/stream_timing.h"
#include "stream/video_renderer.h"
#include "stream/webrtc_environment.h"
#include "stream/webrtc_peer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class ApiStreamSession;
class Clock;
class ClockTimer;
class GatewayConnection;
class MediaStream;
class MediaTrack;
struct CameraRequest;
struct CaptureConstraints;
class StreamInput;
class VideoTap;
class WebRtcDataChannel;
template <typename T>
class SharedCompletion;
typedef struct _GstElement GstElement;

// How a session's start failed on its own account (the stack's and the gateway's failures
// pass through unchanged).
class WebRtcSessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The media side of one open phone: a receive-only peer connection with its data channels.
//
// The ICE servers, the opening windows and the retirements are shared by every session of the
// process through its WebRtcEnvironment.
//
// A disposed session's connection is retired: closed 2 s later, and only once no session of
// the process is still opening, so that closing it cannot disturb the one being opened.
//
// The session owns the renderer of the phone's video. It hands out guarded pointers: the
// renderer goes with the session, or with the retirement of a disposed one, and a holder then
// sees null.
class WebRtcSession : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds answerLimit{15};
    static constexpr std::chrono::seconds retireAfter{2};
    static constexpr std::chrono::seconds openingLimit{10};
    static constexpr std::chrono::milliseconds audioWarmUp{250};
    static constexpr quint64 moveBacklogLimit = 4096;
    // The connectivity checks are watched this often until ICE connects, for at most
    // checkWatchLimit: each look asks for statistics, which webrtcbin answers under its lock.
    static constexpr std::chrono::milliseconds checkWatchPeriod{250};
    static_assert(checkWatchPeriod >= std::chrono::milliseconds(250), "each look takes webrtcbin's lock");
    static constexpr std::chrono::seconds checkWatchLimit{10};
    static constexpr int loggedFirstChecks = 12;

    // Where a session is on its way; only forward.
    enum class Phase {
        idle,             // made, not started
        connecting,       // the peer connection is being made and the offer created
        awaitingAnswer,   // the offer went to the gateway
        negotiated,       // the answer is applied
        disposed,
    };

    WebRtcSession(WebRtcEnvironment& environment, GatewayConnection& connection, bool lowLatencyAudio, QObject* parent = nullptr);
    WebRtcSession(WebRtcEnvironment& environment, GatewayConnection& connection, bool lowLatencyAudio, Clock& clock,
                  QObject* parent = nullptr);
    ~WebRtcSession() override;

    // Builds and negotiates the peer connection; only the session's ICE servers are read.
    QCoro::Task<> start(ApiStreamSession session);
    QCoro::Task<> updateIceServers(QList<QJsonObject> servers);
    QCoro::Task<> setInCall(bool onCall);
    QCoro::Task<std::optional<QByteArray>> captureFrame() { co_return std::nullopt; }
    QCoro::Task<> dispose();

    // The computer's microphone and camera, sent to the phone. A start answers true when that
    // device is live, false when a stop or a newer start overtook it or the session went; it
    // throws the capture's or the renegotiation's failure. Every open is numbered: the latest
    // start or stop of a device wins and an overtaken open gives its device back.
    QCoro::Task<bool> startMic();
    QCoro::Task<> stopMic();
    // A live camera is switched to the new request on the same sender.
    QCoro::Task<bool> startCamera(CameraRequest request);
    QCoro::Task<> stopCamera();

    // Input on the "input" channel; dropped without notice while it is not open.
    void sendInput(const StreamInput& input);
    int takeSentMoves() { return std::exchange(sentMoves_, 0); }

    // Statistics reports in the standard form; throws when there is no connection.
    QCoro::Task<QList<QJsonObject>> statsReports();
    // The stream's timing since the previous reading; none without a connection or when the
    // statistics cannot be read. Also sets rttSource().
    QCoro::Task<std::optional<StreamTiming>> readTiming();

    Phase phase() const { return phase_; }
    const std::optional<QString>& peerState() const { return peerState_; }
    QPointer<VideoRenderer> renderer() const;
    bool hasAudio() const { return audioTrack_ != nullptr; }
    bool micLive() const { return micStream_ != nullptr; }
    bool cameraLive() const { return cameraStream_ != nullptr; }
    bool inputOpen() const;
    int droppedMoves() const { return droppedMoves_; }
    qint64 framesReceived() const { return framesReceived_; }
    const std::optional<QString>& rttSource() const { return rttSource_; }
    bool audioMuted() const { return audioMuted_; }
    void setAudioMuted(bool muted);
    // Whether the phone's sound plays now (the audio track exists, is live and not muted).
    bool audioPlaying() const;
    QStringList audioStreamIds() const { return audioStreamIds_; }
    QStringList videoStreamIds() const { return videoStreamIds_; }
    // Video tracks after the first, which are not shown (none without a connection).
    int ignoredVideoTracks() const;
    // What this session asked of webrtcbin under its lock so far (none before the connection
    // exists or once it is retired): each description is read once, when it is set.
    WebRtcPeer::LockedCalls lockedCalls() const;

    // The lines of an SDP text, for the readings below and the session's own.
    static QStringList sdpLines(const QString& sdp);
    // Whether the phone sends sound: the first audio line has a port and a direction that
    // sends towards us (not inactive, not receive-only).
    static bool answerHasAudio(const QString& sdp);
    // The congestion feedback an SDP negotiates, from its "a=rtcp-fb" and "a=extmap" lines:
    // "transport-cc", "remb", "fir", "nack" joined with "+", or "NONE"; transport-cc counts only
    // on a line that also carries its header extension, and lines that lack it are named.
    static QString congestionFeedback(const QString& sdp);
    static int countCandidates(const QString& sdp);
    static std::optional<QJsonObject> selectedPair(const QList<QJsonObject>& reports);
    // The ids of the streams an m-line's track belongs to, from its "a=msid" lines (or the
    // "a=ssrc:<n> msid:" form); "-" names no stream.
    static QStringList streamIds(const QString& sdp, int mline);
    // The same, of one m-line's lines.
    static QStringList sectionStreamIds(const QStringList& section);
    // A BUNDLE group without a rejected (port 0) m-line's mid gets it back.
    static QString bundleRejected(const QString& sdp);

signals:
    void videoTrackReady(QPointer<VideoRenderer> renderer);
    void audioTrackReady(bool attached);
    void frames(const QByteArray& png);
    void iceConnectionState(const QString& state);
    void connectionState(const QString& state);

private:
    // Tests report peer-connection states that a loopback connection cannot be brought to.
    friend class WebRtcSessionProbe;

    QCoro::Task<QString> awaitAnswer(QString offer, QString late = QStringLiteral("gateway did not answer the offer within 15s"),
                                     std::chrono::milliseconds limit = answerLimit);
    QCoro::Task<std::shared_ptr<MediaStream>> capture(CaptureConstraints constraints, bool video);
    // Whether a capture step still serves the latest start of its device.
    using Current = std::function<bool()>;
    // Null when the step was overtaken before its line was offered.
    QCoro::Task<std::shared_ptr<WebRtcSender>> send(std::shared_ptr<WebRtcSender> sender, std::shared_ptr<MediaStream> stream, bool video,
                                                    Current current);
    QCoro::Task<std::shared_ptr<WebRtcSender>> renegotiate(std::shared_ptr<MediaTrack> track, QString kind, Current current);
    // Wakes the capture steps that wait, so that they look whether they were overtaken.
    void wakeCaptureSteps();
    static void release(const std::shared_ptr<MediaStream>& stream);
    static void empty(const std::shared_ptr<WebRtcSender>& sender);
    void installHandlers();
    void onLocalCandidate(int mline, const QString& candidate);
    void onRemoteCandidate(const QJsonObject& payload);
    void onConnectionState(const QString& state);
    void onIceConnectionState(const QString& state);
    void onDataChannel(WebRtcDataChannel* channel);
    void onTrack(const QString& kind, int mline, const std::shared_ptr<VideoTap>& video, const std::shared_ptr<GstElement>& volume);
    void announce(const QString& how);
    void logGrouping();
    void warmUpAudio();
    void applyMute();
    void beginOpening();
    void endOpening();
    QCoro::Task<> watchChecks();
    QCoro::Task<> logPairs();
    QString side(const QHash<QString, QJsonObject>& byId, const QString& id) const;
    void iceLog(const QString& text) const;
    static QCoro::Task<> retire(std::shared_ptr<WebRtcEnvironment::Books> books, Clock& clock, std::unique_ptr<WebRtcPeer> peer,
                                WebRtcDataChannel* input, std::unique_ptr<VideoRenderer> renderer);

    // What the session needs of a description, taken once when it is set: the m-lines' mids
    // and the streams each m-line's track belongs to.
    struct SdpTable {
        QStringList mids;                  // by m-line; empty for a line without one
        QList<QStringList> streamIds;      // by m-line
        std::optional<int> mlineOf(const QString& mid) const;
        // The mids only, or the streams too (a remote description's tracks are ours to show).
        static SdpTable of(const QString& sdp, bool withStreams);
    };

    WebRtcEnvironment& environment_;
    // The owner disposes this session before its connection; one gone first takes no more
    // offers or candidates, and the start fails as on a disposed connection.
    QPointer<GatewayConnection> connection_;
    Clock& clock_;
    bool lowLatencyAudio_;
    Phase phase_ = Phase::idle;
    std::unique_ptr<WebRtcPeer> peer_;
    QPointer<WebRtcDataChannel> input_;
    std::unique_ptr<VideoRenderer> renderer_;
    QMetaObject::Connection remoteIce_;
    std::optional<SdpTable> local_;
    std::optional<SdpTable> remote_;
    std::shared_ptr<GstElement> audioTrack_;   // the volume element of the phone's sound
    QSet<QString> candidateTypes_;
    bool remoteCandidateSeen_ = false;
    std::optional<QList<QJsonObject>> sessionIceServers_;
    std::optional<QList<QJsonObject>> iceServersInUse_;
    QStringList audioStreamIds_;
    QStringList videoStreamIds_;
    ClockTimer* warmUp_ = nullptr;
    bool audioLive_ = false;
    bool audioMuted_ = false;
    std::optional<QString> peerState_;
    bool disposed_ = false;
    std::shared_ptr<SharedCompletion<void>> opening_;
    std::optional<QElapsedTimer> stopwatch_;
    bool iceConnectedOnce_ = false;
    QHash<QString, qint64> firstCheckMs_;
    FrameReassembler reassembler_;
    qint64 framesReceived_ = 0;
    std::optional<QString> rttSource_;
    StreamTimingBaselines timing_;
    int droppedMoves_ = 0;
    int sentMoves_ = 0;
    InputChannelGate gate_;
    bool inCall_ = false;

    // Capture (webrtc_session_capture.cpp)
    std::shared_ptr<WebRtcSender> cameraSender_;
    std::shared_ptr<MediaStream> cameraStream_;
    std::shared_ptr<WebRtcSender> micSender_;
    std::shared_ptr<MediaStream> micStream_;
    std::shared_ptr<SharedCompletion<void>> renegotiations_;   // the last queued step, the first negotiation at first
    std::shared_ptr<SharedCompletion<bool>> micOpening_;       // the microphone open that is being sent
    QList<std::weak_ptr<SharedCompletion<void>>> captureWaits_;
    quint64 cameraGeneration_ = 0;
    quint64 micGeneration_ = 0;
};
