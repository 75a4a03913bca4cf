#pragma once

#include "records/api_stream_session.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class StreamService;
template <typename T>
class SingleFlight;

// Holds the viewer's stream session and knows whether its ticket still admits a gateway
// connection, re-issuing the ticket every 45 s while the socket is open, so that a viewer
// that lost its socket can reattach to the same session instead of creating a new one.
class StreamTicketKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds liveAfterClose{30};
    static constexpr std::chrono::seconds ticketLifetime{55};
    static constexpr std::chrono::seconds refreshPeriod{45};

    explicit StreamTicketKeeper(std::shared_ptr<StreamService> service, QObject* parent = nullptr);
    StreamTicketKeeper(std::shared_ptr<StreamService> service, Clock& clock, QObject* parent = nullptr);
    ~StreamTicketKeeper() override;

    // Keeps `session` with a ticket obtained now. A session other than the held one starts
    // with its socket closed and 30 s of grace to open it.
    void hold(const ApiStreamSession& session);
    void opened();
    // Counts only after opened().
    void closed();
    // The held ticket cannot be used any more; the session stays held until forget() or
    // the next hold().
    void gone();
    // The ticket in hand was used up (refused or failed a connect): reusable() gives nothing,
    // but the session stays live, so a re-issue or a new session that closes it comes next.
    void spend();
    void forget();

    // A session is held and its socket is open, or closed less than 30 s ago.
    bool live() const;
    // The held session while it is live and its ticket younger than 55 s.
    std::optional<ApiStreamSession> reusable() const;
    const std::optional<ApiStreamSession>& held() const { return held_; }
    bool socketOpen() const { return socketOpen_; }

    // Re-issues the held ticket every 45 s while the socket is open and `shouldRefresh`
    // agrees; failures stay quiet.
    void startRefresh(std::function<bool()> shouldRefresh);
    void stopRefresh();
    bool refreshing() const;

    // A fresh ticket for the held session, or none when there is nothing to renew, the
    // service cannot, or the answer came for a session no longer held. Throws ApiException
    // only when the phone or its session is gone ("not_found", "device_not_running").
    // Callers that come while one is running share it.
    QCoro::Task<std::optional<ApiStreamSession>> reissue();

private:
    QCoro::Task<std::optional<ApiStreamSession>> reissueOnce();
    QCoro::Task<> refreshTick();
    qint64 sinceMs(qint64 thenMs) const;

    std::shared_ptr<StreamService> service_;
    Clock& clock_;
    std::optional<ApiStreamSession> held_;
    std::optional<qint64> ticketAtMs_;
    ClockTimer* refresh_ = nullptr;
    std::function<bool()> shouldRefresh_;
    std::unique_ptr<SingleFlight<std::optional<ApiStreamSession>>> inFlight_;
    bool socketOpen_ = false;
    std::optional<qint64> closedAtMs_;
    quint64 holding_ = 0;   // grows whenever another session is taken or the held one dropped
};
