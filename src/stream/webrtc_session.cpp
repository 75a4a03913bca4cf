/*
 * Carries one phone session over a WebRTC connection: negotiates it through the gateway, publishes
 * pictures, sound and frames, sends input back and winds the connection down. start() builds the
 * peer, makes the offer and applies the answer, while candidates, states and tracks arrive as peer
 * signals. The m-line tables read from both descriptions tie those signals to mids and stream ids.
 * An opening window runs from start() to the first picture, a failure or a time limit, and
 * retiring connections wait for such windows. dispose() hands peer and renderer to retire(), which
 * needs nothing of the session.
 */
#include "stream/webrtc_session.h"

#include "records/api_stream_session.h"
#include "stream/gateway_connection.h"
#include "stream/media_capture.h"
#include "stream/remote_candidate.h"
#include "stream/stream_input.h"
#include "stream/video_renderer.h"
#include "stream/webrtc_data_channel.h"
#include "stream/webrtc_peer.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/shared_completion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gst/gst.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

void logLine(const QString& text) { qInfo().noquote() << text; }

// Compares the lists as compact JSON text. The order of the servers counts, so a reordered list is
// a different one; the order of keys within a server does not, as QJsonObject keeps its keys
// sorted.
bool sameServers(const QList<QJsonObject>& a, const QList<QJsonObject>& b) {
    auto text = [](const QList<QJsonObject>& list) {
        QJsonArray array;
        for (const auto& server : list) array.append(server);
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    };
    return text(a) == text(b);
}

// The lines of each m-line's section, m-line first; the session part is dropped.
QList<QStringList> mediaSections(const QString& sdp) {
    QList<QStringList> sections;
    for (const QString& line : WebRtcSession::sdpLines(sdp)) {
        // Position in the result is the m-line index. For "v=0", "m=audio", "a=mid:0", "m=video"
        // the first line is dropped, as no section is open yet, and two sections come out: audio
        // with its mid line, and video alone.
        if (line.startsWith("m="_L1)) sections.append(QStringList{line});
        else if (!sections.isEmpty()) sections.last().append(line);
    }
    return sections;
}

// The value after the six characters of "a=mid:", so "a=mid:video0" gives "video0"; nothing when
// the section has no such line.
std::optional<QString> midOf(const QStringList& section) {
    for (const QString& line : section) {
        if (line.startsWith("a=mid:"_L1)) return line.mid(6).trimmed();
    }
    return std::nullopt;
}

// The word after " typ " (five characters, hence the offset): "... typ srflx raddr ..." gives
// "srflx". A candidate without that marker gives "?", which serves only the log and the set of
// types seen.
QString candidateType(const QString& candidate) {
    const qsizetype at = candidate.indexOf(" typ "_L1);
    if (at < 0) return u"?"_s;
    return candidate.mid(at + 5).section(u' ', 0, 0);
}

}  // namespace

WebRtcSession::WebRtcSession(WebRtcEnvironment& environment, GatewayConnection& connection, bool lowLatencyAudio, QObject* parent)
    : WebRtcSession(environment, connection, lowLatencyAudio, Clock::current(), parent) {}

// Every delay of the session goes through this clock: the answer's limit, the audio warm-up, the
// opening limit and the wait before retirement.
WebRtcSession::WebRtcSession(WebRtcEnvironment& environment, GatewayConnection& connection, bool lowLatencyAudio, Clock& clock,
                             QObject* parent)
    : QObject(parent), environment_(environment), connection_(&connection), clock_(clock), lowLatencyAudio_(lowLatencyAudio) {}

// The owner disposes first; a session dropped without that still lets go of its pipeline, and
// the renderer goes with it. The gateway's candidates stop with this object, their context.
WebRtcSession::~WebRtcSession() {
    // The window's timer holds it only weakly, so once this object is gone nothing else would
    // complete it for those waiting.
    endOpening();
    release(std::exchange(cameraStream_, nullptr));
    release(std::exchange(micStream_, nullptr));
}

QPointer<VideoRenderer> WebRtcSession::renderer() const { return renderer_.get(); }

// Zero without a peer, which is also the case once dispose() has moved the peer into retirement.
int WebRtcSession::ignoredVideoTracks() const { return peer_ ? peer_->ignoredVideoTracks() : 0; }

WebRtcPeer::LockedCalls WebRtcSession::lockedCalls() const { return peer_ ? peer_->lockedCalls() : WebRtcPeer::LockedCalls{}; }

// ---- the descriptions ----------------------------------------------------------------------

WebRtcSession::SdpTable WebRtcSession::SdpTable::of(const QString& sdp, bool withStreams) {
    // Both lists stay indexed by m-line: a section without a mid still adds an empty string, so
    // that later entries do not shift. Without `withStreams` the stream list stays empty, and
    // readers must check its size.
    SdpTable table;
    for (const QStringList& section : mediaSections(sdp)) {
        table.mids.append(midOf(section).value_or(QString()));
        if (withStreams) table.streamIds.append(WebRtcSession::sectionStreamIds(section));
    }
    return table;
}

std::optional<int> WebRtcSession::SdpTable::mlineOf(const QString& mid) const {
    // An empty mid is refused before the search, or it would match the placeholder of a section
    // that has none.
    const qsizetype at = mid.isEmpty() ? -1 : mids.indexOf(mid);
    return at < 0 ? std::nullopt : std::optional<int>(int(at));
}

// ---- start ---------------------------------------------------------------------------------

QCoro::Task<> WebRtcSession::start(ApiStreamSession session) {
    phase_ = Phase::connecting;
    beginOpening();
    stopwatch_.emplace();
    stopwatch_->start();
    // Capture renegotiations queue behind this one, which ends however it ends.
    struct Settled {
        std::shared_ptr<SharedCompletion<void>> done = std::make_shared<SharedCompletion<void>>();
        ~Settled() { done->complete(); }
    } settled;
    renegotiations_ = settled.done;
    // Servers given through updateIceServers() before the start take precedence over those of the
    // session record.
    const QList<QJsonObject> servers = sessionIceServers_ ? *sessionIceServers_ : session.iceServers();
    iceServersInUse_ = servers;

    // The session may be deleted during any co_await below. After each one stillHere() must run
    // before a member is touched; it tests the guard first, since disposed_ can only be read while
    // the object exists.
    QPointer guard(this);
    const auto stillHere = [&] {
        if (!guard || guard->disposed_) throw WebRtcSessionError("webrtc session disposed while starting");
    };
    std::unique_ptr<WebRtcPeer> peer = co_await WebRtcPeer::create(servers, environment_.loopback());
    if (!guard || disposed_) {
        // This peer never became peer_, so dispose() could not retire it; it is closed here before
        // stillHere() throws.
        co_await peer->close();
        stillHere();
    }
    peer_ = std::move(peer);
    // While the peer was being made, updateIceServers() could only store a new list, as there was
    // no peer_ to change. The comparison catches such a list up.
    if (sessionIceServers_ && !sameServers(*sessionIceServers_, *iceServersInUse_)) co_await updateIceServers(*sessionIceServers_);
    stillHere();

    // Connected before anything is negotiated, so that no candidate, track or state is missed. The
    // channel and the two receiving lines must exist before createOffer(), which describes what
    // the connection has at that moment.
    installHandlers();
    input_ = peer_->createDataChannel(u"input"_s);
    peer_->addReceiveOnly(u"video"_s);
    peer_->addReceiveOnly(u"audio"_s);
    const QString offer = co_await peer_->createOffer();
    stillHere();
    // Gathering starts while the description is being set: its first candidates may come
    // before this resumes, and they take their mids from the offer (setting it keeps them).
    local_ = SdpTable::of(offer, false);
    co_await peer_->setLocalDescription(u"offer"_s, offer);
    stillHere();
    // Read once, as each reading takes the connection's lock. It may already hold candidates
    // gathered since the description was set; the plain offer stands in when it is missing or
    // empty, and candidates then travel only through onLocalCandidate().
    QString sdp;
    if (const std::optional<QString> local = peer_->localSdp()) {
        sdp = *local;
    } else {
        logLine(u"webrtc: local description unavailable (%1)"_s.arg(u"the connection has no local description"_s));
    }
    if (sdp.isEmpty()) sdp = offer;

    logLine("webrtc: playout-delay extension "_L1 + (sdp.contains("playout-delay"_L1) ? "offered"_L1 : "NOT offered"_L1));
    logLine("webrtc: congestion feedback offered "_L1 + congestionFeedback(sdp));
    iceLog(u"offer handed to the gateway, %1 candidates in it"_s.arg(countCandidates(sdp)));
    phase_ = Phase::awaitingAnswer;
    const QString answer = co_await awaitAnswer(sdp);
    stillHere();
    iceLog(u"answer received, %1 candidates in it"_s.arg(countCandidates(answer)));
    const QString applied = bundleRejected(answer);
    // The description as applied is the one the connection would give back; the tracks' pads
    // come while it is being set, before this resumes.
    remote_ = SdpTable::of(applied, true);
    co_await peer_->setRemoteDescription(u"answer"_s, applied);
    stillHere();
    phase_ = Phase::negotiated;
    iceLog(u"answer applied"_s);
    detach(watchChecks(), u"webrtc"_s);

    logLine("webrtc: audio in the answer: "_L1 + (answerHasAudio(answer) ? "yes"_L1 : "no"_L1));
    logLine(u"webrtc: answer congestion feedback %1, playout-delay %2"_s.arg(congestionFeedback(answer),
                                                                        answer.toLower().contains("playout-delay"_L1) ? u"yes"_s : u"NO"_s));
    // The kind of media is worked out for the log only; what is shown depends on the tracks and
    // channels that really arrive.
    const bool video = GatewayConnection::mediaForAnswer(answer) == StreamMedia::videoTrack;
    logLine(u"webrtc: answer applied (%1)"_s.arg(video ? u"videoTrack"_s : u"pngFrames"_s));
}

// Lets the negotiation and a timer race for one completion: whichever settles it first decides
// between the answer and a WebRtcSessionError with the text `late`. The loser may still try to
// settle it afterwards, so SharedCompletion has to put up with a second call.
QCoro::Task<QString> WebRtcSession::awaitAnswer(QString offer, QString late, std::chrono::milliseconds limit) {
    auto answer = std::make_shared<SharedCompletion<QString>>();
    // Takes all it needs as parameters, which a coroutine copies into its own frame. Captures
    // would live in the lambda object instead and could be gone when the negotiation resumes.
    auto forward = [](QCoro::Task<QString> negotiation, std::shared_ptr<SharedCompletion<QString>> to) -> QCoro::Task<> {
        try {
            to->complete(co_await std::move(negotiation));
        } catch (...) {
            to->fail(std::current_exception());
        }
    };
    if (!connection_) throw GatewayStateError("gateway disposed");
    [[maybe_unused]] auto running = forward(connection_->negotiate(offer), answer);
    // The timer's context object, owned by this coroutine's frame: it goes when the wait is over,
    // whichever side won.
    auto limiter = std::make_unique<QObject>();
    clock_.singleShot(limit, limiter.get(), [answer, late] { answer->fail(std::make_exception_ptr(WebRtcSessionError(late.toStdString()))); });
    const QFuture<QString> future = answer->future();
    co_return co_await future;
}

// The gateway connection is kept in remoteIce_ so that dispose() can cut it. The peer's signals
// are not cut there and can still come while it waits for retirement, which is why handlers test
// disposed_ before they publish.
void WebRtcSession::installHandlers() {
    if (connection_) remoteIce_ = connect(connection_.data(), &GatewayConnection::iceCandidate, this, &WebRtcSession::onRemoteCandidate);
    connect(peer_.get(), &WebRtcPeer::localCandidate, this, &WebRtcSession::onLocalCandidate);
    connect(peer_.get(), &WebRtcPeer::connectionStateChanged, this, &WebRtcSession::onConnectionState);
    connect(peer_.get(), &WebRtcPeer::iceConnectionStateChanged, this, &WebRtcSession::onIceConnectionState);
    connect(peer_.get(), &WebRtcPeer::iceGatheringStateChanged, this, [this](const QString& state) { iceLog("gathering "_L1 + state); });
    connect(peer_.get(), &WebRtcPeer::dataChannel, this, &WebRtcSession::onDataChannel);
    connect(peer_.get(), &WebRtcPeer::soundDecoded, this, [this] {
        if (!disposed_) logLine(u"webrtc: first sound decoded"_s);
    });
    connect(peer_.get(), &WebRtcPeer::track, this,
            [this](const WebRtcPeer::Track& track) { onTrack(track.kind, track.mline, track.video, track.volume); });
}

// ---- candidates and states -----------------------------------------------------------------

void WebRtcSession::onLocalCandidate(int mline, const QString& candidate) {
    if (candidate.isEmpty() || disposed_ || !peer_ || !connection_) return;
    const QString type = candidateType(candidate);
    if (!candidateTypes_.contains(type)) {
        candidateTypes_.insert(type);
        iceLog(u"first %1 candidate"_s.arg(type));
    }
    // webrtcbin names the m-line only; the mid comes from the local description.
    QJsonValue mid;
    if (local_ && mline >= 0 && mline < local_->mids.size() && !local_->mids[mline].isEmpty()) mid = local_->mids[mline];
    connection_->sendIce({{"candidate"_L1, candidate}, {"sdpMid"_L1, mid}, {"sdpMLineIndex"_L1, mline}});
}

void WebRtcSession::onRemoteCandidate(const QJsonObject& payload) {
    const RemoteCandidate remote = RemoteCandidate::fromJson(payload);
    if (remote.candidate.isEmpty() || disposed_ || !peer_) return;
    if (!remoteCandidateSeen_) {
        remoteCandidateSeen_ = true;
        iceLog(u"first remote candidate (%1)"_s.arg(candidateType(remote.candidate)));
    }
    std::optional<int> mline = remote.mlineIndex;
    if (remote.mid) {
        // The answer may not be applied yet; its mids are the offer's.
        std::optional<int> found = remote_ ? remote_->mlineOf(*remote.mid) : std::nullopt;
        if (!found && local_) found = local_->mlineOf(*remote.mid);
        if (found) mline = found;
    }
    peer_->addIceCandidate(mline.value_or(0), remote.candidate);
}

void WebRtcSession::onConnectionState(const QString& state) {
    logLine("webrtc: "_L1 + state);
    peerState_ = state;
    // A connection that failed will show no picture, so others need not wait out the opening
    // limit. Other states, "disconnected" among them, leave the window open.
    if (state == "failed"_L1 || state == "closed"_L1) endOpening();
    if (!disposed_) emit connectionState(state);
}

void WebRtcSession::onIceConnectionState(const QString& state) {
    iceLog(state);
    // The state can return to "connected" after an interruption; the pairs are logged for the
    // first time only.
    if (state == "connected"_L1 && !iceConnectedOnce_) {
        iceConnectedOnce_ = true;
        detach(logPairs(), u"webrtc[ice]"_s);
    }
    if (!disposed_) emit iceConnectionState(state);
}

// ---- data channels -------------------------------------------------------------------------

void WebRtcSession::onDataChannel(WebRtcDataChannel* channel) {
    const QString label = channel->label();
    logLine(u"webrtc: data channel \"%1\""_s.arg(label));
    // Channels with other labels are logged and otherwise left alone.
    if (label != "frames"_L1) return;
    connect(channel, &WebRtcDataChannel::binaryMessage, this, [this](const QByteArray& chunk) {
        if (disposed_) return;
        // A frame may be spread over several messages; the reassembler gives nothing until one is
        // whole, and only whole frames are counted and published.
        const auto frame = reassembler_.add(chunk);
        if (!frame) return;
        if (++framesReceived_ == 1) logLine(u"webrtc: first frame (%1 bytes)"_s.arg(frame->size()));
        emit frames(*frame);
    });
}

bool WebRtcSession::inputOpen() const { return input_ && input_->isOpen(); }

void WebRtcSession::sendInput(const StreamInput& input) {
    const bool open = inputOpen();
    const QJsonObject& message = input.body();
    // The gate sees each message, also while the channel is closed. The code below uses input_
    // without a check, so it depends on the gate refusing whatever comes while `open` is false.
    if (!gate_.admit(message, open)) return;
    const bool move = message.value("type"_L1) == "touch_move"_L1;
    // Only moves are dropped on a backlog, since a later move brings a newer position. Other
    // messages are sent however much is queued, so a touch does not lose its start or end.
    if (move && input_->bufferedAmount() > moveBacklogLimit) {
        ++droppedMoves_;
        return;
    }
    if (move) ++sentMoves_;
    input_->sendText(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

// ---- tracks --------------------------------------------------------------------------------

void WebRtcSession::onTrack(const QString& kind, int mline, const std::shared_ptr<VideoTap>& video,
                            const std::shared_ptr<GstElement>& volume) {
    if (disposed_ || !peer_) return;
    // remote_ was filled before the answer was set, so it is there when the pads arrive. An m-line
    // outside the table gives no ids, which is treated like a track without a stream.
    const QStringList ids = remote_ && mline >= 0 && mline < remote_->streamIds.size() ? remote_->streamIds[mline] : QStringList();
    if (kind == "audio"_L1) {
        audioTrack_ = volume;
        audioStreamIds_ = ids;
        if (ids.isEmpty()) logLine(u"webrtc: audio track came without a stream"_s);
        logGrouping();
        // Mutes the element before audioTrackReady is emitted, so listeners find the track silent
        // until the warm-up ends.
        warmUpAudio();
        logLine(u"webrtc: audio track attached"_s);
        emit audioTrackReady(true);
        return;
    }
    // The peer links one video track and counts the others as ignored.
    Q_ASSERT(!renderer_);
    // Browser-stack senders add tracks without a stream ("a=msid:- <track>"); the phone's one
    // picture is shown all the same.
    if (ids.isEmpty()) logLine(u"webrtc: video track came without a stream"_s);
    videoStreamIds_ = ids;
    logGrouping();
    renderer_ = std::make_unique<VideoRenderer>();
    renderer_->setSource(video);
    VideoRenderer* renderer = renderer_.get();
    logLine(u"webrtc: video track attached, waiting for first frame"_s);
    // Either signal may come first, and a size only counts when both sides are above zero. Each
    // later change of size announces again.
    connect(renderer, &VideoRenderer::firstFrame, this, [this] { announce(u"first frame"_s); });
    connect(renderer, &VideoRenderer::resized, this, [this](int width, int height, int) {
        if (width > 0 && height > 0) announce(u"%1x%2"_s.arg(width).arg(height));
    });
}

// Can run many times in a session: ending the window again does nothing, but videoTrackReady is
// emitted each time, so its receivers must accept repeats.
void WebRtcSession::announce(const QString& how) {
    if (disposed_) return;
    logLine(u"webrtc: video is rendering (via %1)"_s.arg(how));
    endOpening();
    emit videoTrackReady(renderer());
}

void WebRtcSession::logGrouping() {
    // Called as each track arrives; it stays silent until both have stream ids. Audio "s1,s2" with
    // video "s2" is then logged as grouped as s2.
    if (audioStreamIds_.isEmpty() || videoStreamIds_.isEmpty()) return;
    QString shared;
    for (const QString& id : audioStreamIds_) {
        if (videoStreamIds_.contains(id)) {
            shared = id;
            break;
        }
    }
    logLine(u"webrtc: audio streams %1, video streams %2: %3"_s.arg(audioStreamIds_.join(u','), videoStreamIds_.join(u','),
                                                             shared.isEmpty() ? u"NOT grouped: nothing will lip-sync them"_s
                                                                              : "grouped as "_L1 + shared));
}

// ---- audio ---------------------------------------------------------------------------------

void WebRtcSession::warmUpAudio() {
    // Held silent until the timer fires, whatever the user chose. A further audio track replaces
    // the timer and starts the wait anew.
    if (audioTrack_) g_object_set(audioTrack_.get(), "mute", TRUE, nullptr);
    delete std::exchange(warmUp_, nullptr);
    audioLive_ = false;
    warmUp_ = clock_.createTimer(this);
    warmUp_->setSingleShot(true);
    connect(warmUp_, &ClockTimer::timeout, this, [this] {
        audioLive_ = true;
        if (disposed_) return;
        // Brings in the choice the user may have made during the warm-up, when setAudioMuted()
        // only stored it.
        applyMute();
        logLine("webrtc: audio live"_L1 + (audioMuted_ ? " (muted)"_L1 : ""_L1));
    });
    warmUp_->start(audioWarmUp);
}

void WebRtcSession::applyMute() {
    if (audioTrack_) g_object_set(audioTrack_.get(), "mute", gboolean(audioMuted_), nullptr);
}

void WebRtcSession::setAudioMuted(bool muted) {
    audioMuted_ = muted;
    // Before the track is there and warmed up the wish is only remembered; applying it now would
    // let an unmute cut the warm-up short.
    if (!audioTrack_ || !audioLive_) return;
    applyMute();
    logLine("webrtc: audio "_L1 + (muted ? "muted"_L1 : "unmuted"_L1));
}

// Asks the element rather than audioMuted_, so the answer is false during the warm-up even when
// the user has not muted.
bool WebRtcSession::audioPlaying() const {
    if (!audioTrack_) return false;
    gboolean mute = TRUE;
    g_object_get(audioTrack_.get(), "mute", &mute, nullptr);
    return !mute;
}

QCoro::Task<> WebRtcSession::setInCall(bool onCall) {
    if (onCall == inCall_) co_return;
    inCall_ = onCall;
    logLine("webrtc: phone "_L1 + (onCall ? "on a call"_L1 : "off the call"_L1));
}

// ---- ICE servers ---------------------------------------------------------------------------

QCoro::Task<> WebRtcSession::updateIceServers(QList<QJsonObject> servers) {
    // Stored even without a peer: start() uses the list when it begins and compares it again once
    // the peer is made.
    sessionIceServers_ = servers;
    environment_.supplyIceServers(servers);
    if (!peer_ || disposed_ || !iceServersInUse_ || sameServers(servers, *iceServersInUse_)) co_return;
    // Noted before the attempt, so the same list is not tried a second time, even when the peer
    // refuses it.
    iceServersInUse_ = servers;
    if (peer_->reconfigure(servers)) {
        logLine(u"webrtc: ICE servers changed since the last session; reconfigured"_s);
    } else {
        logLine(u"webrtc: could not reconfigure ICE servers (webrtcbin cannot replace its servers)"_s);
    }
}

// ---- opening window, dispose and retirement ------------------------------------------------

void WebRtcSession::beginOpening() {
    // A window left from an earlier start is completed first, as replacing it would leave its
    // waiters without an end.
    endOpening();
    auto window = std::make_shared<SharedCompletion<void>>();
    opening_ = window;
    environment_.addOpening(window->future());
    std::weak_ptr<SharedCompletion<void>> weak = window;
    // Has no context object, so the limit does not depend on the session. The weak pointer keeps
    // the timer from prolonging a window that has ended. After the limit opening_ still holds the
    // window, and endOpening() completes it once more.
    clock_.singleShot(openingLimit, nullptr, [weak] {
        if (auto held = weak.lock()) held->complete();
    });
}

void WebRtcSession::endOpening() {
    // Emptied before completing, so repeated calls, and calls without a window, do nothing.
    if (auto window = std::exchange(opening_, nullptr)) window->complete();
}

QCoro::Task<> WebRtcSession::dispose() {
    if (disposed_) co_return;
    // Set before the first co_await: a second dispose() returns at once, and a start() still under
    // way throws when it next resumes.
    disposed_ = true;
    phase_ = Phase::disposed;
    // Pictures still decoding until retirement closes the connection are not shown.
    if (renderer_) renderer_->detach();
    endOpening();
    delete std::exchange(warmUp_, nullptr);
    QObject::disconnect(remoteIce_);
    // Camera and microphone stop while peer_ is still in place, as their sending lines belong to
    // it.
    co_await stopCamera();
    co_await stopMic();
    // The pipeline runs on until retire() closes it, so without this the phone's sound would go on
    // playing after the session ended.
    if (audioTrack_) g_object_set(audioTrack_.get(), "mute", TRUE, nullptr);
    audioTrack_.reset();
    if (peer_ || renderer_) {
        // Clearing input_ makes inputOpen() false at once, while the channel itself is kept for
        // retire() to close.
        WebRtcDataChannel* input = input_.data();
        input_.clear();
        detach(retire(environment_.books(), clock_, std::move(peer_), input, std::move(renderer_)), u"webrtc"_s);
    }
    // Signals end with the object; nothing is published from here on.
}

// Works on its parameters alone: it owns the peer and renderer and shares the books, so the
// session can be deleted while it waits. The clock is held by reference and must last until the
// sleep ends.
QCoro::Task<> WebRtcSession::retire(std::shared_ptr<WebRtcEnvironment::Books> books, Clock& clock, std::unique_ptr<WebRtcPeer> peer,
                                    WebRtcDataChannel* input, std::unique_ptr<VideoRenderer> renderer) {
    ++books->retiring;
    co_await clock.sleep(retireAfter);
    // Closing waits until the opening windows have ended, so it does not compete with a session
    // that is just starting.
    co_await WebRtcEnvironment::waitForOpenings(books);
    // No suspension lies between the two counts, so on the Qt thread a connection is seen in one
    // of them throughout.
    --books->retiring;
    ++books->closing;
    // A failed close is logged and goes no further, so the renderer is still released and the
    // count still comes down.
    try {
        if (input) input->close();
        if (peer) co_await peer->close();
    } catch (const std::exception& error) {
        logLine(u"webrtc: closing a retired connection failed (%1)"_s.arg(QString::fromUtf8(error.what())));
    }
    // Holders of the renderer see null from here on.
    if (renderer) renderer->detach();
    // Released only after the peer has closed, and before the count drops: once `closing` no
    // longer includes this connection, its renderer is gone too.
    renderer.reset();
    --books->closing;
}
