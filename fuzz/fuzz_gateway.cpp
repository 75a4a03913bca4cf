// Frames of a phone's gateway as GatewayConnection reads them. Each line of the input is one
// frame on an open link (binary frames, a close by the gateway and a broken socket are spelled
// as FuzzSocket::deliver says; a line starting with 0x04 moves the clock by the next two bytes,
// in milliseconds, so heartbeats, pongs and the silence watchdog run). An offer is pending
// throughout; the answer's SDP and every remote candidate are read as the WebRTC session reads
// them. Every published event must hold what the link promises its viewer.

#include "fuzz_socket.h"
#include "fuzz_support.h"

#include "records/api_stream_session.h"
#include "stream/camera_request.h"
#include "stream/gateway_connection.h"
#include "stream/remote_candidate.h"
#include "stream/stream_reconnector.h"
#include "stream/webrtc_session.h"
#include "support/test_clock.h"
#include "util/clock.h"

#include <QtEndian>

#include <chrono>
#include <cstdint>
#include <memory>

using fuzz::FuzzSocket;
using fuzz::require;

namespace {

constexpr char advanceClock = '\x04';

struct Answer {
    bool done = false;
    std::optional<QString> sdp;
};

QCoro::Task<> awaitAnswer(GatewayConnection& connection, std::shared_ptr<Answer> answer) {
    try {
        answer->sdp = co_await connection.negotiate(QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"));
    } catch (const GatewayEnded& ended) {
        require(ended.end().isFinal() || ended.end().code == 1008, "only a final end or 1008 ends a negotiation as ended");
    } catch (const GatewayTicketExpired&) {
    } catch (const GatewayStateError&) {
    } catch (const AppSocketError&) {
    }
    answer->done = true;
}

// The readings of an answer that the session takes before it applies it.
void readAnswer(const QString& sdp) {
    (void)GatewayConnection::mediaForAnswer(sdp);
    (void)WebRtcSession::answerHasAudio(sdp);
    require(!WebRtcSession::congestionFeedback(sdp).isEmpty(), "congestion feedback is named or NONE");
    require(WebRtcSession::countCandidates(sdp) >= 0, "no negative count of candidates");
    for (int mline = -1; mline < 4; ++mline) (void)WebRtcSession::streamIds(sdp, mline);
    (void)WebRtcSession::bundleRejected(sdp);
}

// What the viewer does with an end: its words, and whether the drop is reconnected.
void checkEnd(const GatewayEnd& end) {
    require(!end.message().isEmpty(), "an end always has words for the viewer");
    require(!end.toString().isEmpty(), "an end has a log line");
    StreamReconnector reconnector([](const QString&) {}, ReconnectBackoff(), Clock::current());
    const bool scheduled = reconnector.dropped(QStringLiteral("gateway closed"), end);
    require(!scheduled || (!end.isFinal() && end.code != 1008), "a final end is never reconnected");
}

void checkCutReason(const QString& reason) {
    const QString cut = GatewayConnection::cutReason(reason);
    require(cut.size() <= GatewayConnection::closeReasonLimit, "a close reason is cut to 120 characters");
    require(cut.toUtf8().size() <= 123, "a close reason fits a close frame");
    require(cut.isEmpty() || !cut.back().isHighSurrogate(), "a close reason is not cut inside a character");
    require(reason.startsWith(cut), "a cut reason is the start of the reason");
}

void watch(GatewayConnection& connection) {
    QObject::connect(&connection, &GatewayConnection::quality, [](std::chrono::microseconds roundTrip, StreamQuality grade) {
        require(grade == StreamQuality::fromRtt(roundTrip), "the grade is the round trip's");
    });
    QObject::connect(&connection, &GatewayConnection::viewers, [&connection](int count) {
        require(count >= 1 && connection.viewerCount() == count, "a viewer count is at least one and kept");
    });
    QObject::connect(&connection, &GatewayConnection::streamQuality, [&connection](StreamQualityChoice choice, const QString&) {
        require(choice != StreamQualityChoice::automatic && connection.gatewayPicksQuality(),
                "the gateway picks a fixed quality, and that is kept");
    });
    QObject::connect(&connection, &GatewayConnection::multiTouchChanges, [&connection](bool multiTouch) {
        require(multiTouch == connection.multiTouch(), "the published multi-touch is kept");
    });
    QObject::connect(&connection, &GatewayConnection::cameraRequests, [](const CameraRequest& request) {
        if (!request.active) require(request == CameraRequest::close(), "a closing request carries nothing");
    });
    QObject::connect(&connection, &GatewayConnection::ended, &checkEnd);
    // The WebRTC session's reading of a remote candidate.
    QObject::connect(&connection, &GatewayConnection::iceCandidate, [](const QJsonObject& payload) {
        const RemoteCandidate remote = RemoteCandidate::fromJson(payload);
        require(!remote.mid || payload.value(QLatin1String("sdpMid")).isString(), "a mid is read only from a text");
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    TestClock clock;
    QPointer<FuzzSocket> socket;
    {
        GatewayConnection connection(clock);
        connection.connector = FuzzSocket::connector(socket);
        watch(connection);
        auto answer = std::make_shared<Answer>();
        QCoro::Task<> negotiation = awaitAnswer(connection, answer);
        fuzz::finish(connection.dial(ApiStreamSession(QJsonObject{{QStringLiteral("session_id"), QStringLiteral("ss-1")},
                                                                   {QStringLiteral("ticket"), QStringLiteral("tk-1")},
                                                                   {QStringLiteral("gateway_url"), QStringLiteral("ws://127.0.0.1:9")}})));
        require(connection.isOpen() && socket, "the link opens");

        for (const QByteArrayView line : fuzz::lines(input)) {
            if (line.startsWith(advanceClock)) {
                const int ms = line.size() >= 3 ? qFromBigEndian<quint16>(line.data() + 1) : 1000;
                clock.advance(std::chrono::milliseconds(ms));
                continue;
            }
            if (!socket || socket->ended()) break;
            const bool closes = line.startsWith('\x02');
            socket->deliver(line);
            if (closes && line.size() > 3) checkCutReason(fuzz::text(line.sliced(3)));
        }
        if (answer->sdp) readAnswer(*answer->sdp);

        fuzz::finish(connection.dispose(QStringLiteral("viewer closed")));
        // A handed-over or dead socket closes 10 s later.
        clock.advance(GatewayConnection::closeDelay);
        fuzz::finish(std::move(negotiation));
        require(answer->done, "a pending negotiation ends with the link");
    }
    fuzz::drainEvents();
    return 0;
}
