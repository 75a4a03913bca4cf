#pragma once

#include "stream/realtime_event.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

// The account's realtime channel: one websocket per signed-in session that pushes phone,
// notification and billing events, reconnecting by itself with backoff. The application
// state creates one per session and disposes it when the session ends.
//
// Inside derived classes the member connect() hides QObject::connect; qualify the latter.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        // True once a socket is open and authenticated, false when it dropped or the channel
        // was disposed; called only when the state changes.
        std::function<void(bool connected)> onConnectionChanged;
        // A socket opened again after an earlier one had been open.
        std::function<void()> onReconnected;
        // The service closed the socket because the session was revoked; the channel stops.
        std::function<void()> onRevoked;
        // The access token to authenticate with (refreshed first when asked); none stops
        // connecting.
        std::function<QCoro::Task<std::optional<QString>>(bool forceRefresh)> token;
    };

    explicit RealtimeChannel(Handlers handlers, QObject* parent = nullptr)
        : QObject(parent), handlers_(std::move(handlers)) {}

    // Runs the connection loop unless it already runs; ends when the loop ends.
    virtual QCoro::Task<> connect() = 0;
    // Stops reconnecting, reports disconnected, closes the socket, then ends the events.
    virtual QCoro::Task<> dispose() = 0;

signals:
    // The events stream: every fresh event, in order of arrival.
    void eventReceived(const RealtimeEvent& event);
    // The events stream has ended (after dispose).
    void eventsClosed();

protected:
    Handlers handlers_;
};
