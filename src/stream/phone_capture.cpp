/*
 * Turns a request for the camera or microphone into a question to the user, then a capture in the
 * WebRTC session, and reports the outcome on the gateway as live, stopped, denied or unavailable.
 * Each request that gets past the first checks, and each stop, takes a new turn number for its
 * kind; an opening request compares it after its waits, so one that was overtaken gives way. The
 * session, the link and this object can go during a wait, so they are held through QPointers and
 * tested again.
 */
#include "stream/phone_capture.h"

#include "stream/gateway_connection.h"
#include "stream/phone_stream.h"
#include "stream/webrtc_session.h"
#include "util/shared_completion.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <memory>

namespace {

// The log's area and the device word of "no_" + word.
struct CaptureWords {
    QString area;
    QString device;
};

CaptureWords wordsOf(PhoneCapture::Kind kind) {
    if (kind == PhoneCapture::Kind::camera) return {QStringLiteral("camera"), QStringLiteral("camera")};
    return {QStringLiteral("mic"), QStringLiteral("microphone")};
}

void sendState(GatewayConnection& gateway, PhoneCapture::Kind kind, const QString& state,
               const std::optional<QString>& reason = {}) {
    if (kind == PhoneCapture::Kind::camera) gateway.sendCameraState(state, reason);
    else gateway.sendMicState(state, reason);
}

QCoro::Task<bool> declined() { co_return false; }

}  // namespace

PhoneCapture::PhoneCapture(PhoneStream& stream, QObject* parent) : QObject(parent), stream_(stream) {}

// With no ask hook the answer is no, so nothing opens without someone to ask.
QCoro::Task<bool> PhoneCapture::ask(Kind kind) { return hooks_.ask ? hooks_.ask(kind) : declined(); }

QCoro::Task<> PhoneCapture::request(Kind kind, bool open, CameraRequest camera) {
    if (!alive() || !stream_.session() || !stream_.link()) co_return;
    // The session and the link of this moment: a retry replaces both.
    const QPointer<WebRtcSession> session = stream_.session();
    const QPointer<GatewayConnection> gateway = stream_.link();
    const QPointer self(this);
    const int index = indexOf(kind);
    // Closing takes a turn too: if an open holds turn 1 and a close then takes 2, the open finds 1
    // != 2 after its wait and goes no further.
    const int turn = nextTurn(kind);
    const auto current = [&] { return self && self->alive() && self->turns_[index] == turn; };

    if (!open) {
        if (kind == Kind::camera) co_await session->stopCamera();
        else co_await session->stopMic();
        if (gateway) sendState(*gateway, kind, QStringLiteral("stopped"));
        if (self && self->alive()) emit self->changed();
        co_return;
    }

    bool answer = false;
    if (answers_[index]) {
        answer = *answers_[index];
    } else if (const std::optional<QFuture<bool>> pending = questions_[index]) {
        // Waits on a copy of the future, because questions_[index] is reset when the question
        // settles.
        answer = co_await QFuture<bool>(*pending);
        if (!self) co_return;
    } else {
        auto asked = std::make_shared<SharedCompletion<bool>>();
        questions_[index] = asked->future();
        // However the question ends, even by throwing, later requests of this kind stop
        // waiting for it (as a no) and the next one asks again.
        struct Settle {
            std::shared_ptr<SharedCompletion<bool>> asked;
            QPointer<PhoneCapture> self;
            int index;
            ~Settle() {
                asked->complete(false);
                // On the normal path this runs after answers_ is written, so a later request finds
                // either the open question or the kept answer.
                if (self) self->questions_[index].reset();
            }
        } settle{asked, self, index};
        answer = co_await ask(kind);
        asked->complete(answer);
        if (!self) co_return;
        // A dismissed question is a no, and is kept as one.
        self->answers_[index] = answer;
    }
    // The answer stays recorded even when this request may no longer act, for example because a
    // retry put a new session in the stream.
    if (!current() || !session || self->stream_.session() != session.data()) co_return;
    if (!answer) {
        if (gateway) sendState(*gateway, kind, QStringLiteral("denied"), QStringLiteral("declined"));
        co_return;
    }

    const CaptureWords words = wordsOf(kind);
    QString failure;
    try {
        bool started = false;
        if (kind == Kind::camera) started = co_await session->startCamera(camera);
        else started = co_await session->startMic();
        // Neither case sends a state on the gateway; listeners are only told to look again.
        if (!started || !current()) {
            if (self && self->alive()) emit self->changed();
            co_return;
        }
        if (gateway) sendState(*gateway, kind, QStringLiteral("live"));
        emit self->changed();
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!current()) co_return;
    // "NotAllowedError: …" gives denied with the reason permission; "NotFoundError: …" gives
    // unavailable with no_camera or no_microphone. Only the second search ignores case.
    const bool permission = failure.contains(QStringLiteral("NotAllowed")) || failure.toLower().contains(QStringLiteral("permission"));
    qInfo().noquote() << QStringLiteral("viewer[") + words.area + QStringLiteral("]: ") +
                             PhoneStream::withoutQueries(QStringLiteral("could not open (%1)").arg(failure));
    if (gateway) {
        if (permission) sendState(*gateway, kind, QStringLiteral("denied"), QStringLiteral("permission"));
        else sendState(*gateway, kind, QStringLiteral("unavailable"), QStringLiteral("no_") + words.device);
    }
    emit self->failed(kind, permission);
    emit self->changed();
}

QCoro::Task<> PhoneCapture::stop(Kind kind) {
    const QPointer self(this);
    // Overtakes an open still waiting for its answer or its device, which then fails its current()
    // check.
    nextTurn(kind);
    // A retry may retire the session while it stops: what follows reads the stream afresh.
    if (const QPointer<WebRtcSession> session = stream_.session()) {
        if (kind == Kind::camera) co_await session->stopCamera();
        else co_await session->stopMic();
    }
    if (!self || !self->alive()) co_return;
    if (GatewayConnection* gateway = self->stream_.link()) {
        if (kind == Kind::camera) gateway->sendCameraState(QStringLiteral("stopped"), QStringLiteral("user"));
        else gateway->sendMicState(QStringLiteral("stopped"), QStringLiteral("user"));
    }
    emit self->changed();
}
