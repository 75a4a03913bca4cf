#pragma once

#include "models/preference_choices.h"
#include "records/api_stream_session.h"
#include "stream/camera_request.h"
#include "stream/gateway_end.h"
#include "stream/gateway_values.h"
#include "stream/ime_state.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppSocket;
class Clock;
class ClockTimer;
template <typename T>
class SharedCompletion;
class SocketDialStop;

// The control link of one stream session: a websocket to the phone's gateway carrying the
// WebRTC signalling and the stream's control messages. Usable before it is dialled: what is
// sent before the first dial() is queued and flushed in a fixed order once the socket opens.
// Once open it pings every second and takes 5 s without a frame as a dead socket.
//
// A connection is dialled once; the owner calls dispose() when the attempt ends. Every event
// comes out through a signal, and none fires after dispose().
class GatewayConnection : public QObject {
    Q_OBJECT
public:
    using Connector = std::function<QCoro::Task<std::unique_ptr<AppSocket>>(QString url)>;

    static constexpr std::chrono::seconds heartbeatPeriod{1};
    static constexpr std::chrono::seconds silenceLimit{5};
    static constexpr std::chrono::seconds resumeSilenceLimit{3};
    static constexpr std::chrono::seconds stallThreshold{3};   // a longer gap between ticks is a stalled client
    static constexpr std::chrono::seconds closeDelay{10};      // a handed-over or dead socket stays this long
    static constexpr int closeReasonLimit = 120;

    // Pending: nothing is dialled; messages queue until dial().
    explicit GatewayConnection(QObject* parent = nullptr);
    GatewayConnection(Clock& clock, QObject* parent = nullptr);
    ~GatewayConnection() override;

    // Dials the gateway of `session`. Completes when the socket is open and the queue flushed;
    // throws the socket's AppSocketError when it cannot be opened (the queue then keeps its
    // messages), and GatewayStateError when the connection was disposed or dialled again meanwhile.
    QCoro::Task<> dial(ApiStreamSession session);

    // Sends the offer (queued while not dialled) and gives the SDP of the next answer. Callers
    // that ask before an answer came share it. Throws GatewayEnded, GatewayTicketExpired, the
    // socket's AppSocketError or GatewayStateError, at once when the link has ended or was disposed.
    QCoro::Task<QString> negotiate(QString offerSdp);
    void sendIce(const QJsonObject& candidate);
    void requestClipboard();
    void setPlayoutDelay();
    void setKeyboardInset(double fraction);
    void setKeyboardSync();
    void sendClientStats(const QJsonObject& stats);
    void sendMicState(const QString& state, const std::optional<QString>& reason = std::nullopt);
    void sendCameraState(const QString& state, const std::optional<QString>& reason = std::nullopt);
    void dismissIme();

    // The app is back in the foreground: a socket that died meanwhile is found within 3 s.
    void checkAlive();

    // Final. Without hand-over the socket is closed with 1000 and the close awaited; with it,
    // the socket stays open 10 s longer for the next attempt and is then closed with 4000.
    QCoro::Task<> dispose(QString reason = QStringLiteral("viewer closed"), bool handOver = false);

    bool isOpen() const { return socket_ != nullptr; }
    const std::optional<ApiStreamSession>& session() const { return session_; }
    bool multiTouch() const { return multiTouch_; }
    bool canSetRotation() const { return canSetRotation_; }
    bool gatewayPicksQuality() const { return gatewayPicksQuality_; }
    std::optional<int> viewerCount() const { return viewerCount_; }
    const std::optional<QString>& lastErrorCode() const { return lastErrorCode_; }
    const std::optional<QString>& lastErrorMessage() const { return lastErrorMessage_; }

    // Opens the socket; AppSocket::connect, abandoned by dispose(), unless a test replaces it.
    Connector connector;

    // What the phone sends: a video track, unless the answer's video section is missing,
    // disabled (port 0) or names no H.264.
    static StreamMedia mediaForAnswer(const QString& sdp);
    static bool multiTouchFrom(const QJsonObject& payload);
    static bool setRotationFrom(const QJsonObject& payload);
    // At most 120 characters, and at most the 123 bytes a close frame holds, never inside a character.
    static QString cutReason(const QString& reason);

signals:
    // The payload of every "ice" message: a remote candidate for the WebRTC session.
    void iceCandidate(const QJsonObject& payload);
    void quality(std::chrono::microseconds roundTrip, StreamQuality grade);
    void clipboard(const QString& text);
    void clipboardFailed(const QString& message);
    void ime(const ImeState& state);
    void keyboardSync(bool enabled);
    void unsupportedType(const QString& type);
    void multiTouchChanges(bool multiTouch);
    void cameraRequests(const CameraRequest& request);
    void micRequests(bool open);
    void callState(PhoneCallState state);
    void viewers(int count);
    void phoneBusy(const QString& message);
    void streamQuality(StreamQualityChoice choice, const QString& reason);
    void ended(const GatewayEnd& end);

private:
    struct Queued {
        QString type;
        QJsonObject payload;
    };

    void send(const QString& type, const QJsonObject& payload = {});
    void listenTo(AppSocket* socket);
    void onFrame(AppSocket* from, const QString* text);
    void handle(const QJsonObject& message);

    // One incoming message type each. Every field is read before anything changes, so a field
    // of the wrong kind (a DecodingFault) drops the message as a whole; each emit is the last
    // step, as a subscriber may drop this connection.
    using Handler = void (GatewayConnection::*)(const QJsonObject& payload, const QJsonObject& message);
    static const QHash<QString, Handler>& handlers();
    void onAnswer(const QJsonObject& payload, const QJsonObject& message);
    void onIce(const QJsonObject& payload, const QJsonObject& message);
    void onPong(const QJsonObject& payload, const QJsonObject& message);
    void onCapabilities(const QJsonObject& payload, const QJsonObject& message);
    void onCameraOpen(const QJsonObject& payload, const QJsonObject& message);
    void onCameraClose(const QJsonObject& payload, const QJsonObject& message);
    void onMicOpen(const QJsonObject& payload, const QJsonObject& message);
    void onMicClose(const QJsonObject& payload, const QJsonObject& message);
    void onCallState(const QJsonObject& payload, const QJsonObject& message);
    void onClipboard(const QJsonObject& payload, const QJsonObject& message);
    void onIme(const QJsonObject& payload, const QJsonObject& message);
    void onKeyboardSyncOk(const QJsonObject& payload, const QJsonObject& message);
    void onStreamQuality(const QJsonObject& payload, const QJsonObject& message);
    void onPlayoutDelay(const QJsonObject& payload, const QJsonObject& message);
    void onDisplaySize(const QJsonObject& payload, const QJsonObject& message);
    void onViewers(const QJsonObject& payload, const QJsonObject& message);
    void onDisplayShapeFailed(const QJsonObject& payload, const QJsonObject& message);
    void onKeyboardInsetOk(const QJsonObject& payload, const QJsonObject& message);
    void onKeyboardInsetFailed(const QJsonObject& payload, const QJsonObject& message);
    void onUnknownType(const QJsonObject& payload, const QJsonObject& message);
    void onError(const QJsonObject& payload, const QJsonObject& message);
    void beat();
    void arm(std::chrono::milliseconds duration);
    void stopHeartbeat();
    // Ends the link of `from`, if it is still the current socket, and gives the socket back.
    std::unique_ptr<AppSocket> endLink(AppSocket* from, std::optional<std::pair<int, QString>> error, bool silent);
    void closeLater(std::unique_ptr<AppSocket> socket, const QString& reason);
    void freshAnswer();

    Clock& clock_;
    std::optional<ApiStreamSession> session_;
    std::optional<QList<Queued>> queue_ = QList<Queued>{};   // none once a dial opened its socket
    std::unique_ptr<AppSocket> socket_;
    ClockTimer* heartbeat_ = nullptr;
    ClockTimer* watchdog_ = nullptr;
    std::optional<qint64> lastBeatMs_;
    std::shared_ptr<SharedCompletion<QString>> answer_;
    std::optional<QString> lastErrorCode_;
    std::optional<QString> lastErrorMessage_;
    bool disposed_ = false;
    bool multiTouch_ = false;
    bool canSetRotation_ = false;
    bool gatewayPicksQuality_ = false;
    std::optional<int> viewerCount_;
    std::function<void()> onSilence_;
    quint64 dials_ = 0;   // bumped by every dial(): an older dial's socket is dropped
    SocketDialStop* dialStop_ = nullptr;   // a child: stopped by dispose() and by the destructor
};
