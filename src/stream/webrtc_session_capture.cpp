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

}  // namespace

void WebRtcSession::release(const std::shared_ptr<MediaStream>& stream) {
    if (stream) stream->release();
}

void WebRtcSession::empty(const std::shared_ptr<WebRtcSender>& sender) {
    if (sender) sender->replaceTrack(nullptr);
}

void WebRtcSession::wakeCaptureSteps() {
    for (const auto& waiting : std::exchange(captureWaits_, {})) {
        if (const auto held = waiting.lock()) held->complete();
    }
}

QCoro::Task<std::shared_ptr<MediaStream>> WebRtcSession::capture(CaptureConstraints constraints, bool video) {
    if (disposed_ || !peer_) throw WebRtcSessionError("no connection");
    QPointer guard(this);
    // The capture outlives this session if it goes meanwhile.
    MediaCapture capture(environment_.captureSources());
    std::shared_ptr<MediaStream> stream = co_await capture.open(constraints);
    if (!stream->firstOf(captureKind(video))) {
        release(stream);
        throw WebRtcSessionError(video ? "no camera track" : "no microphone track");
    }
    if (!guard || guard->disposed_) {
        release(stream);
        co_return std::shared_ptr<MediaStream>();
    }
    co_return stream;
}

QCoro::Task<std::shared_ptr<WebRtcSender>> WebRtcSession::send(std::shared_ptr<WebRtcSender> sender, std::shared_ptr<MediaStream> stream,
                                                              bool video, Current current) {
    const std::shared_ptr<MediaTrack> track = stream->firstOf(captureKind(video));
    if (sender) {
        // Swapping the track keeps the line as negotiated.
        sender->replaceTrack(track);
        co_return sender;
    }
    // One step at a time, after the connection's first negotiation.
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
        std::shared_ptr<WebRtcSender> made = co_await renegotiate(track, captureKind(video), std::move(current));
        mine->complete();
        co_return made;
    } catch (...) {
        mine->complete();
        throw;
    }
}

QCoro::Task<std::shared_ptr<WebRtcSender>> WebRtcSession::renegotiate(std::shared_ptr<MediaTrack> track, QString kind, Current current) {
    QPointer guard(this);
    const auto stillHere = [&] {
        if (!guard || guard->disposed_ || !guard->peer_) throw WebRtcSessionError("no connection");
    };
    // A stopped track is never attached, and an overtaken step offers nothing.
    const auto overtaken = [&] { return track->stopped() || !current(); };
    stillHere();
    if (overtaken()) co_return std::shared_ptr<WebRtcSender>();
    // One limit for the whole step, from here to the applied answer.
    const qint64 began = clock_.nowMs();
    const QString late = u"gateway did not answer the %1 offer within 15s"_s.arg(kind);
    std::shared_ptr<WebRtcSender> sender = co_await peer_->addSender(kind);
    stillHere();
    if (overtaken()) co_return std::shared_ptr<WebRtcSender>();
    sender->replaceTrack(track);
    // webrtcbin names a line's source in the offer only once encoded data reached it; without
    // that the phone cannot tell the line's packets apart. The line's first caps wake this step,
    // and so do a stop, a newer start, the session's end and the limit.
    struct Wait {
        bool expired = false;
        std::shared_ptr<SharedCompletion<void>> wake;
    };
    auto wait = std::make_shared<Wait>();
    auto limiter = std::make_unique<QObject>();
    clock_.singleShot(answerLimit, limiter.get(), [wait] {
        wait->expired = true;
        if (wait->wake) wait->wake->complete();
    });
    while (!sender->flowing()) {
        if (overtaken()) {
            sender->replaceTrack(nullptr);
            co_return std::shared_ptr<WebRtcSender>();
        }
        if (wait->expired) {
            sender->replaceTrack(nullptr);
            throw WebRtcSessionError(late.toStdString());
        }
        wait->wake = std::make_shared<SharedCompletion<void>>();
        sender->wakeOnFlow(wait->wake);
        captureWaits_.append(wait->wake);
        const QFuture<void> woken = wait->wake->future();
        co_await woken;
        stillHere();
    }
    limiter.reset();
    if (overtaken()) {
        sender->replaceTrack(nullptr);
        co_return std::shared_ptr<WebRtcSender>();
    }
    const QString offer = co_await peer_->createOffer();
    stillHere();
    co_await peer_->setLocalDescription(u"offer"_s, offer);
    stillHere();
    const QString sdp = peer_->localSdp().value_or(offer);
    captureLog(u"webrtc: %1 offer handed to the gateway"_s.arg(kind));
    const auto left = std::max<std::chrono::milliseconds>(0ms, answerLimit - std::chrono::milliseconds(clock_.nowMs() - began));
    const QString answer = co_await awaitAnswer(sdp, late, left);
    stillHere();
    co_await peer_->setRemoteDescription(u"answer"_s, bundleRejected(answer));
    stillHere();
    captureLog(u"webrtc: %1 answer applied"_s.arg(kind));
    co_return sender;
}

QCoro::Task<bool> WebRtcSession::startMic() {
    // An open still being sent answers for this start too.
    if (micStream_ && micOpening_ && !micOpening_->isFinished()) {
        const QFuture<bool> opening = micOpening_->future();
        co_return co_await opening;
    }
    if (micStream_) co_return true;
    const quint64 generation = ++micGeneration_;
    wakeCaptureSteps();
    QPointer guard(this);
    const auto current = [guard, generation] { return guard && !guard->disposed_ && guard->micGeneration_ == generation; };
    CaptureConstraints constraints = CaptureConstraints::microphone();
    if (peer_) constraints.echoProbe = peer_->echoProbe();
    const std::shared_ptr<MediaStream> stream = co_await capture(constraints, false);
    if (!stream) co_return false;
    if (!current()) {
        release(stream);
        captureLog(u"webrtc: microphone open overtaken; released"_s);
        co_return false;
    }
    micStream_ = stream;
    auto opening = std::make_shared<SharedCompletion<bool>>();
    micOpening_ = opening;
    std::shared_ptr<WebRtcSender> sender;
    std::exception_ptr failure;
    try {
        sender = co_await send(micSender_, stream, false, current);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || !sender || !current()) {
        // A stream that is not sent is not kept: the phone would be told the microphone is live
        // while nothing reaches it, and the device would stay open unseen.
        if (guard && micStream_ == stream) micStream_.reset();
        release(stream);
        if (sender && guard && !guard->micStream_) empty(sender);
    }
    if (guard && sender) micSender_ = sender;
    // The session's end during the step is no failure of the microphone.
    if (failure && guard && !guard->disposed_) {
        opening->fail(failure);
        std::rethrow_exception(failure);
    }
    const bool live = !failure && sender && current();
    opening->complete(live);
    captureLog(live ? u"webrtc: microphone live"_s : u"webrtc: microphone open overtaken; released"_s);
    co_return live;
}

QCoro::Task<> WebRtcSession::stopMic() {
    ++micGeneration_;
    wakeCaptureSteps();
    if (const std::shared_ptr<MediaStream> stream = std::exchange(micStream_, nullptr)) {
        empty(micSender_);
        release(stream);
        captureLog(u"webrtc: microphone stopped"_s);
    }
    co_return;
}

QCoro::Task<bool> WebRtcSession::startCamera(CameraRequest request) {
    const quint64 generation = ++cameraGeneration_;
    wakeCaptureSteps();
    QPointer guard(this);
    const auto current = [guard, generation] { return guard && !guard->disposed_ && guard->cameraGeneration_ == generation; };
    const std::shared_ptr<MediaStream> stream = co_await capture(CaptureConstraints::camera(request), true);
    if (!stream) co_return false;
    if (!current()) {
        release(stream);
        captureLog(u"webrtc: camera open overtaken; released"_s);
        co_return false;
    }
    const std::shared_ptr<MediaStream> before = std::exchange(cameraStream_, stream);
    std::shared_ptr<WebRtcSender> sender;
    std::exception_ptr failure;
    try {
        sender = co_await send(cameraSender_, stream, true, current);
    } catch (...) {
        failure = std::current_exception();
    }
    release(before);
    if (failure || !sender || !current()) {
        if (guard && cameraStream_ == stream) cameraStream_.reset();
        release(stream);
        if (sender && guard && !guard->cameraStream_) empty(sender);
    }
    if (guard && sender) cameraSender_ = sender;
    if (failure && guard && !guard->disposed_) std::rethrow_exception(failure);
    const bool live = !failure && sender && current();
    captureLog(live ? u"webrtc: camera live (%1)"_s.arg(facingWord(request.facing)) : u"webrtc: camera open overtaken; released"_s);
    co_return live;
}

QCoro::Task<> WebRtcSession::stopCamera() {
    ++cameraGeneration_;
    wakeCaptureSteps();
    if (const std::shared_ptr<MediaStream> stream = std::exchange(cameraStream_, nullptr)) {
        empty(cameraSender_);
        release(stream);
        captureLog(u"webrtc: camera stopped"_s);
    }
    co_return;
}
