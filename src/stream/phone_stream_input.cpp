// What goes to the phone over the current attempt's link and session (input, the keyboard
// link, the clipboard, captures), the session's statistics, and what the screen asks of the
// attempt's link and session.
#include "stream/phone_stream.h"

#include "stream/gateway_connection.h"
#include "stream/phone_capture.h"
#include "stream/stream_input.h"
#include "stream/video_renderer.h"
#include "stream/webrtc_session.h"

#include <QDebug>
#include <QJsonObject>

// Input is logged unless it is a touch or has no string type. The session gets it unchanged, as
// withoutQueries() works on the log text alone. Without a session the input is dropped silently.
void PhoneStream::sendInput(const StreamInput& input) {
    const QJsonValue type = input.body().value(QStringLiteral("type"));
    if (type.isString() && !type.toString().startsWith(QStringLiteral("touch_"))) {
        const QString key = input.body().value(QStringLiteral("key")).toString();
        qInfo().noquote() << QStringLiteral("viewer[input]: ") + withoutQueries((type.toString() + u' ' + key).trimmed());
    }
    if (WebRtcSession* rtc = session()) rtc->sendInput(input);
}

void PhoneStream::setKeyboardSync() {
    // Does nothing unless the sync is wanted and a link is there, so it can be called before
    // either holds.
    if (keyboardSyncWanted_ && link()) link()->setKeyboardSync();
}

// True means that the inset was handed to the current link, not that the phone has applied it;
// false tells the caller that there was no link to take it.
bool PhoneStream::sendKeyboardInset(double fraction) {
    if (!link()) return false;
    link()->setKeyboardInset(fraction);
    return true;
}

void PhoneStream::requestClipboard() {
    if (link()) link()->requestClipboard();
}

PhoneCapture& PhoneStream::capture() {
    // Made on first use and then kept, so the same object serves later attempts too; it works
    // through this stream rather than through one session.
    if (!capture_) capture_ = new PhoneCapture(*this, this);
    return *capture_;
}

// Gives a reading only if the session it was asked of is still the current one when the timing
// arrives.
QCoro::Task<std::optional<PhoneStream::Reading>> PhoneStream::readStatistics() {
    const QPointer self(this);
    const QPointer<WebRtcSession> rtc = session();
    if (!rtc) co_return std::nullopt;
    const std::optional<StreamTiming> timing = co_await rtc->readTiming();
    // A retry during the await may have deleted or replaced the session. Its figures would then be
    // mixed with those of another connection, so the reading is given up.
    if (!self || !timing || !rtc || self->session() != rtc) co_return std::nullopt;
    // Reached only for a reading that will be returned, so an abandoned one takes no sent moves
    // from the session.
    co_return Reading{*timing, rtc->rttSource(), rtc->takeSentMoves()};
}

void PhoneStream::sendClientStats(const QJsonObject& stats) {
    if (link()) link()->sendClientStats(stats);
}

bool PhoneStream::gatewayPicksQuality() const { return link() && link()->gatewayPicksQuality(); }

bool PhoneStream::multiTouch() const { return link() && link()->multiTouch(); }

// Empty means that there is no session to ask, which differs from false, a session whose input is
// not open. healthy() counts both as not open.
std::optional<bool> PhoneStream::inputOpen() const {
    if (!session()) return std::nullopt;
    return session()->inputOpen();
}

int PhoneStream::droppedMoves() const { return session() ? session()->droppedMoves() : 0; }

QSize PhoneStream::pictureSize() const {
    // The renderer belongs to a session and can be absent, in which case the size is an invalid
    // QSize rather than a stale one.
    const QPointer<VideoRenderer> shown = renderer();
    return shown ? shown->size() : QSize();
}

QCoro::Task<std::optional<QByteArray>> PhoneStream::captureFrame() {
    if (!session()) co_return std::nullopt;
    co_return co_await session()->captureFrame();
}

bool PhoneStream::linkOpen() const { return link() && link()->isOpen(); }

// Empty both without a link and while the link has no count yet; awaitViewers() starts its
// fallback timer in either case.
std::optional<int> PhoneStream::viewerCount() const { return link() ? link()->viewerCount() : std::nullopt; }

bool PhoneStream::canSetRotation() const { return link() && link()->canSetRotation(); }

void PhoneStream::checkAlive() {
    if (link()) link()->checkAlive();
}

void PhoneStream::dismissIme() {
    if (link()) link()->dismissIme();
}

std::optional<QString> PhoneStream::peerState() const { return session() ? session()->peerState() : std::nullopt; }

// Follows the current session, which is how watchFirstFrame() recognises a frame from a renderer
// that is no longer in use.
QPointer<VideoRenderer> PhoneStream::renderer() const { return session() ? session()->renderer() : nullptr; }

bool PhoneStream::hasAudio() const { return session() && session()->hasAudio(); }

void PhoneStream::setAudioMuted(bool muted) {
    if (session()) session()->setAudioMuted(muted);
}

bool PhoneStream::cameraLive() const { return session() && session()->cameraLive(); }

bool PhoneStream::micLive() const { return session() && session()->micLive(); }
