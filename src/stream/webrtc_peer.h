#pragma once

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class GstRelay;
class MediaTrack;
template <typename T>
class SharedCompletion;
class VideoTap;
class WebRtcDataChannel;
typedef struct _GstElement GstElement;

// The sending side of one media line: raw samples of a captured track come in through an
// appsrc and leave encoded on the line. Swapping the track only moves the feed, so the line
// and its negotiation stay as they are; without a track the line sends nothing.
class WebRtcSender {
public:
    WebRtcSender(QString kind, GstElement* appsrc);
    ~WebRtcSender();
    WebRtcSender(const WebRtcSender&) = delete;
    WebRtcSender& operator=(const WebRtcSender&) = delete;

    // A new video track starts with a key frame, so the phone need not ask for one.
    void replaceTrack(const std::shared_ptr<MediaTrack>& track);
    // Whether encoded data reached the connection, which then knows the line's source.
    bool flowing() const { return *flowing_; }
    // Completed on the Qt thread once the line flows; the waiter is held by its owner only.
    void wakeOnFlow(std::weak_ptr<SharedCompletion<void>> waiter) { flowWaiter_ = std::move(waiter); }
    void wokenByFlow();

private:
    friend class WebRtcPeer;
    QString kind_;
    GstElement* appsrc_;
    std::shared_ptr<MediaTrack> track_;
    std::shared_ptr<std::atomic<bool>> flowing_ = std::make_shared<std::atomic<bool>>(false);
    // Whether the line carries a track: what is still on its way from an emptied one stays.
    std::shared_ptr<std::atomic<bool>> carrying_ = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<SharedCompletion<void>> flowWaiter_;
};

// A peer connection on one webrtcbin pipeline: it receives the phone's picture and sound and
// may send the computer's microphone and camera on lines of their own. Every event of the element reaches
// the Qt thread as a signal; operations that the element answers later are tasks.
class WebRtcPeer : public QObject {
    Q_OBJECT
public:
    // What arrived on one of the connection's receiving pads, ready to be shown or played.
    struct Track {
        QString kind;                      // "video" or "audio"
        int mline = -1;
        std::shared_ptr<VideoTap> video;   // video: the decoded pictures
        std::shared_ptr<GstElement> volume;   // audio: its volume element, for muting
    };

    // The jitter buffer's hold on arriving packets. Enough for a retransmission on a good
    // link, small enough that a touch shows on the phone's screen without a noticeable lag;
    // pictures are shown when decoded rather than held for lip sync.
    static constexpr int latencyMs = 50;

    // The transport-wide congestion-control header extension and the id the offer gives it:
    // without it a sender gets no transport-wide feedback and cannot estimate its bandwidth.
    static constexpr const char* transportCcUri = "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";
    static constexpr int transportCcId = 1;

    // Builds the pipeline and brings it to PLAYING off the Qt thread. `iceServers` as the
    // service sends them; `loopback` adds 127.0.0.1 to the ICE agent, which stops its own
    // interface discovery (tests and the stand-in only).
    static QCoro::Task<std::unique_ptr<WebRtcPeer>> create(QList<QJsonObject> iceServers, bool loopback);
    // Readies the process for its first peer, off the Qt thread: loads the elements a peer is
    // built from and makes the process's DTLS certificate, which the first offer would
    // otherwise wait for (an RSA key, a few hundred ms). For a process that exists to stream,
    // called as early as it starts; a peer made meanwhile waits for what is still under way.
    static QFuture<void> prepareProcess();
    ~WebRtcPeer() override;

    // A data channel with the stack's default options; only once the element left NULL.
    WebRtcDataChannel* createDataChannel(const QString& label);
    void addReceiveOnly(const QString& kind);
    // Adds a send-only line of that kind, or gives the one added before, and its sender; the
    // caller renegotiates. Throws when the line cannot be made.
    QCoro::Task<std::shared_ptr<WebRtcSender>> addSender(QString kind);
    // The probe on the phone's sound that the microphone's echo cancellation listens to;
    // empty when the element is not installed.
    const QString& echoProbe() const { return echoProbe_; }
    QCoro::Task<QString> createOffer();
    QCoro::Task<> setLocalDescription(const QString& type, const QString& sdp);
    QCoro::Task<> setRemoteDescription(const QString& type, const QString& sdp);
    void addIceCandidate(int mline, const QString& candidate);
    // Each reading serialises the whole description under the connection's lock, which the
    // element's operation thread holds while it negotiates: read once, when it is set.
    std::optional<QString> localSdp();
    // Statistics reports in the standard form, indexed by nothing (each has its "id").
    QCoro::Task<QList<QJsonObject>> stats();

    // What the Qt thread asked of the element that contends with its operation thread.
    struct LockedCalls {
        int localDescriptionReads = 0;
        int statsRequests = 0;
    };
    const LockedCalls& lockedCalls() const { return lockedCalls_; }
    // Video tracks after the first: one pad per kind is linked, the others dropped.
    int ignoredVideoTracks() const { return ignoredVideoTracks_; }
    // webrtcbin cannot replace its servers once made.
    bool reconfigure(const QList<QJsonObject>& iceServers);

    // Ends the pipeline (NULL blocks, so off the Qt thread); the peer is inert afterwards.
    QCoro::Task<> close();

    // Pipelines of this process not yet at NULL: those peers still own, and those going down.
    static int livePipelineCount();
    // Takes every pipeline of the process to NULL, whoever owns its peer (a process about to
    // end), and waits for them at most `limit` by the clock; false when one is still going.
    static QCoro::Task<bool> stopAll(std::chrono::milliseconds limit);
    // Starts this peer's pipeline on its way to NULL; the peer is inert afterwards.
    QFuture<void> stop();

signals:
    void localCandidate(int mline, const QString& candidate);
    void connectionStateChanged(const QString& state);
    void iceConnectionStateChanged(const QString& state);
    void iceGatheringStateChanged(const QString& state);
    void dataChannel(WebRtcDataChannel* channel);   // the receiver owns it
    void track(const WebRtcPeer::Track& track);
    // The sound decoder gave its first buffer; once per connection.
    void soundDecoded();

private:
    WebRtcPeer();
    void connectSignals();
    void disconnectSignals();

    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    std::shared_ptr<GstRelay> relay_;
    // The receiving branches' ends, made with the pipeline.
    std::shared_ptr<VideoTap> videoTap_;
    std::shared_ptr<GstElement> volume_;
    QString echoProbe_;
    QHash<QString, std::shared_ptr<WebRtcSender>> senders_;   // by kind: a line sends through one
    bool videoLinked_ = false;
    bool closed_ = false;
    LockedCalls lockedCalls_;
    int ignoredVideoTracks_ = 0;

public:
    // From the streaming thread's pad handler, on the Qt thread: a track's pad was linked.
    void announceTrack(const QString& kind, int mline);
    // The same, for a pad that found its kind's branch taken.
    void ignoreTrack(const QString& kind);
};
