/*
 * Turns the signals of a connection into short text lines, so that tests can compare whole
 * sequences as string lists. The constructor subscribes to the signals, and each slot formats its
 * arguments and appends to the shared list in the order of arrival. Ends are also kept as objects
 * for closer checks, and remote candidates are kept only as objects. A separate helper reduces a
 * task's exception to a comparable text.
 */
#include "gateway_recorder.h"

#include "stream/app_socket.h"

#include <QJsonDocument>

namespace stream_test {

namespace {

// An absent value prints as "none", which keeps it apart from an empty text or a 0.
QString opt(const std::optional<QString>& text) { return text.value_or(QStringLiteral("none")); }
QString opt(const std::optional<int>& number) { return number ? QString::number(*number) : QStringLiteral("none"); }
QString yes(bool flag) { return flag ? QStringLiteral("1") : QStringLiteral("0"); }

const char* gradeName(StreamQuality grade) {
    switch (grade) {
    case StreamQuality::excellent: return "excellent";
    case StreamQuality::good: return "good";
    case StreamQuality::fair: return "fair";
    case StreamQuality::poor: return "poor";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "?";
}

const char* callName(PhoneCallState state) {
    switch (state) {
    case PhoneCallState::idle: return "idle";
    case PhoneCallState::ringing: return "ringing";
    case PhoneCallState::active: return "active";
    }
    return "?";
}

}  // namespace

GatewayRecorder::GatewayRecorder(GatewayConnection& c) {
    using G = GatewayConnection;
    // Each slot copies this lambda, and with it the recorder's address. The connects name no
    // context object, so destroying the recorder does not end them: it must stay in place for as
    // long as the connection may publish.
    auto add = [this](const QString& line) { events.append(line); };
    QObject::connect(&c, &G::quality, [add](std::chrono::microseconds rtt, StreamQuality grade) {
        // Integer division drops the part below a millisecond: 1999 microseconds print as 1, and
        // 999 as 0.
        add(QStringLiteral("quality %1 %2").arg(rtt.count() / 1000).arg(QLatin1String(gradeName(grade))));
    });
    QObject::connect(&c, &G::clipboard, [add](const QString& text) { add(QStringLiteral("clipboard ") + text); });
    QObject::connect(&c, &G::clipboardFailed, [add](const QString& text) { add(QStringLiteral("clipboardFailed ") + text); });
    QObject::connect(&c, &G::ime, [add](const ImeState& s) {
        // The texts go in through a single arg() call, so a "%2" inside a received kind or action
        // is not taken for a placeholder. The own keyboard has three outcomes: none when not
        // stated, else 0 or 1.
        add(QStringLiteral("ime shown=%1 focused=%2 kind=%3 action=%4 secure=%5 own=%6")
                .arg(yes(s.shown), yes(s.focused), opt(s.kind), opt(s.action), yes(s.secure),
                     s.ownKeyboard ? yes(*s.ownKeyboard) : QStringLiteral("none")));
    });
    QObject::connect(&c, &G::keyboardSync, [add](bool on) { add(QStringLiteral("keyboardSync ") + yes(on)); });
    QObject::connect(&c, &G::unsupportedType, [add](const QString& type) { add(QStringLiteral("unsupported ") + type); });
    QObject::connect(&c, &G::multiTouchChanges, [add](bool on) { add(QStringLiteral("multiTouch ") + yes(on)); });
    QObject::connect(&c, &G::cameraRequests, [add](const CameraRequest& r) {
        // A closing request prints no camera details, so its other fields are not looked at.
        if (!r.active) {
            add(QStringLiteral("camera close"));
            return;
        }
        add(QStringLiteral("camera open %1 %2x%3 fps %4")
                .arg(r.facing == CameraFacing::front ? QStringLiteral("front") : QStringLiteral("back"), opt(r.width),
                     opt(r.height), opt(r.fps)));
    });
    QObject::connect(&c, &G::micRequests, [add](bool open) { add(QStringLiteral("mic ") + yes(open)); });
    QObject::connect(&c, &G::callState, [add](PhoneCallState s) { add(QStringLiteral("call ") + QLatin1String(callName(s))); });
    QObject::connect(&c, &G::viewers, [add](int count) { add(QStringLiteral("viewers %1").arg(count)); });
    QObject::connect(&c, &G::phoneBusy, [add](const QString& text) { add(QStringLiteral("phoneBusy ") + text); });
    QObject::connect(&c, &G::streamQuality, [add](StreamQualityChoice choice, const QString& reason) {
        add(QStringLiteral("streamQuality %1 %2").arg(choice.wireName(), reason));
    });
    QObject::connect(&c, &G::ended, [this, add](const GatewayEnd& end) {
        ends.append(end);
        add(QStringLiteral("ended ") + end.toString());
    });
    // No line is added, so a frame that brings a candidate leaves the event list as it was.
    QObject::connect(&c, &G::iceCandidate, [this](const QJsonObject& candidate) { remoteIce.append(candidate); });
}

// The first matching handler wins, so the specific types stand before std::exception. Something
// thrown that does not derive from it would pass out of this function.
std::string failureOf(std::exception_ptr error) {
    if (!error) return "";
    try {
        std::rethrow_exception(error);
    } catch (const GatewayEnded&) {
        return "GatewayEnded";
    } catch (const GatewayTicketExpired&) {
        return "GatewayTicketExpired";
    } catch (const GatewayStateError& e) {
        return std::string("state: ") + e.what();
    } catch (const AppSocketError&) {
        return "socket";
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
}

}  // namespace stream_test
