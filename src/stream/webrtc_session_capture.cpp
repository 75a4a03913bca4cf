// The session's microphone and camera: capture, sending on the existing connection, and the
// renegotiations that a device's first use needs.
#include "stream/webrtc_session.h"

#include "stream/camera_request.h"
#include "stream/gateway_connection.h"
#include "stream/media_capture.h"
#include "stream/webrtc_peer.h"
#include "util/clock.h"
#include "util/shared_completion.h"

#include <qcoro/qcorotimer.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

void captureLog(const QString& text) { qInfo().noquote() << text; }

QString captureKind(bool video) { return video ? u"video"_s : u"audio"_s; }

QString facingWord(CameraFacing facing) { return facing == CameraFacing::front ? u"front"_s : u"back"_s; }

// How often a new sender is looked at until its first encoded data reached the connection.
constexpr auto senderFlowLook = 10ms;

}  // namespace

void WebRtcSession::release(const std::shared_ptr<MediaStream>& stream) {
    if (stream) stream->release();
}

void WebRtcSession::empty(const std::shared_ptr<WebRtcSender>& sender) {
    if (!sender) return;
    try {
        sender->replaceTrack(nullptr);
    } catch (const std::exception& error) {
        captureLog(u"webrtc: sender would not empty (%1)"_s.arg(QString::fromUtf8(error.what())));
    }
}

QCoro::Task<std::shared_ptr<MediaStream>> WebRtcSession::capture(CaptureConstraints constraints, bool video) {
    if (disposed_ || !peer_) throw WebRtcSessionError("no connection");
    QPointer guard(this);
    // The capture outlives this session if it goes meanwhile.
    MediaCapture capture(environment_.captureSources());
    std::shared_ptr<MediaStream> stream = co_await capture.open(constraints);
    if (!guard || guard->disposed_) {
        release(stream);
        co_return std::shared_ptr<MediaStream>();
    }
    if (!stream->firstOf(captureKind(video))) {
        release(stream);
        throw WebRtcSessionError(video ? "no camera track" : "no microphone track");
    }
    co_return stream;
}

QCoro::Task<std::shared_ptr<WebRtcSender>> WebRtcSession::send(std::shared_ptr<WebRtcSender> sender, std::shared_ptr<MediaStream> stream,
                                                              bool video) {
    const std::shared_ptr<MediaTrack> track = stream->firstOf(captureKind(video));
    if (sender) {
        // Swapping the track keeps the line as negotiated.
        sender->replaceTrack(track);
        co_return sender;
    }
    const std::shared_ptr<SharedCompletion<void>> before = renegotiations_;
    auto mine = std::make_shared<SharedCompletion<void>>();
    renegotiations_ = mine;
    QPointer guard(this);
    if (before) {
        try {
            co_await before->future();
        } catch (...) {
            // A step that failed or was abandoned still lets the next one run.
        }
    }
    if (!guard) throw WebRtcSessionError("no connection");
    try {
        std::shared_ptr<WebRtcSender> made = co_await renegotiate(track, captureKind(video));
        mine->complete();
        co_return made;
    } catch (...) {
        mine->complete();
        throw;
    }
}

QCoro::Task<std::shared_ptr<WebRtcSender>> WebRtcSession::renegotiate(std::shared_ptr<MediaTrack> track, QString kind) {
    QPointer guard(this);
    const auto stillHere = [&] {
        if (!guard || guard->disposed_ || !guard->peer_) throw WebRtcSessionError("no connection");
    };
    stillHere();
    std::shared_ptr<WebRtcSender> sender = co_await peer_->addSender(kind);
    stillHere();
    sender->replaceTrack(track);
    // webrtcbin names a line's source in the offer only once encoded data reached it; without
    // that the phone cannot tell the line's packets apart.
    auto expired = std::make_shared<bool>(false);
    auto limiter = std::make_unique<QObject>();
    clock_.singleShot(answerLimit, limiter.get(), [expired] { *expired = true; });
    while (!sender->flowing()) {
        if (*expired) throw WebRtcSessionError(u"the %1 sender sent nothing within 15s"_s.arg(kind).toStdString());
        co_await QCoro::sleepFor(senderFlowLook);
        stillHere();
    }
    limiter.reset();
    const QString offer = co_await peer_->createOffer();
    stillHere();
    co_await peer_->setLocalDescription(u"offer"_s, offer);
    stillHere();
    const QString sdp = peer_->localSdp().value_or(offer);
    captureLog(u"webrtc: %1 offer handed to the gateway"_s.arg(kind));
    const QString answer = co_await awaitAnswer(sdp, u"gateway did not answer the %1 offer within 15s"_s.arg(kind));
    stillHere();
    co_await peer_->setRemoteDescription(u"answer"_s, bundleRejected(answer));
    stillHere();
    captureLog(u"webrtc: %1 answer applied"_s.arg(kind));
    co_return sender;
}

QCoro::Task<bool> WebRtcSession::startMic() {
    if (micStream_) co_return true;
    const quint64 generation = ++micGeneration_;
    QPointer guard(this);
    CaptureConstraints constraints = CaptureConstraints::microphone();
    if (peer_) constraints.echoProbe = peer_->echoProbe();
    const std::shared_ptr<MediaStream> stream = co_await capture(constraints, false);
    if (!stream) co_return false;
    if (generation != micGeneration_) {
        release(stream);
        captureLog(u"webrtc: microphone open overtaken; released"_s);
        co_return false;
    }
    micStream_ = stream;
    std::shared_ptr<WebRtcSender> sender;
    try {
        sender = co_await send(micSender_, stream, false);
    } catch (...) {
        // A stream that is not sent is not kept: the phone would be told the microphone is live
        // while nothing reaches it, and the device would stay open unseen.
        if (guard && micStream_ == stream) micStream_.reset();
        release(stream);
        throw;
    }
    if (!guard) {
        release(stream);
        co_return false;
    }
    micSender_ = sender;
    if (generation == micGeneration_) {
        captureLog(u"webrtc: microphone live"_s);
        co_return true;
    }
    if (!micStream_) empty(sender);
    captureLog(u"webrtc: microphone open overtaken; released"_s);
    co_return false;
}

QCoro::Task<> WebRtcSession::stopMic() {
    ++micGeneration_;
    if (const std::shared_ptr<MediaStream> stream = std::exchange(micStream_, nullptr)) {
        empty(micSender_);
        release(stream);
        captureLog(u"webrtc: microphone stopped"_s);
    }
    co_return;
}

QCoro::Task<bool> WebRtcSession::startCamera(CameraRequest request) {
    const quint64 generation = ++cameraGeneration_;
    QPointer guard(this);
    const std::shared_ptr<MediaStream> stream = co_await capture(CaptureConstraints::camera(request), true);
    if (!stream) co_return false;
    if (generation != cameraGeneration_) {
        release(stream);
        captureLog(u"webrtc: camera open overtaken; released"_s);
        co_return false;
    }
    const std::shared_ptr<MediaStream> before = std::exchange(cameraStream_, stream);
    std::shared_ptr<WebRtcSender> sender;
    try {
        sender = co_await send(cameraSender_, stream, true);
    } catch (...) {
        if (guard && cameraStream_ == stream) cameraStream_.reset();
        release(stream);
        release(before);
        throw;
    }
    release(before);
    if (!guard) {
        release(stream);
        co_return false;
    }
    cameraSender_ = sender;
    if (generation == cameraGeneration_) {
        captureLog(u"webrtc: camera live (%1)"_s.arg(facingWord(request.facing)));
        co_return true;
    }
    if (!cameraStream_) empty(sender);
    captureLog(u"webrtc: camera open overtaken; released"_s);
    co_return false;
}

QCoro::Task<> WebRtcSession::stopCamera() {
    ++cameraGeneration_;
    if (const std::shared_ptr<MediaStream> stream = std::exchange(cameraStream_, nullptr)) {
        empty(cameraSender_);
        release(stream);
        captureLog(u"webrtc: camera stopped"_s);
    }
    co_return;
}
