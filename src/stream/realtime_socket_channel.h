#pragma once

#include "stream/realtime_channel.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class AppSocket;
class Clock;
class SocketDialStop;

// The account's realtime channel over an AppSocket at the site's realtime address. It
// authenticates with an auth frame (or with the token in the query, when the service wants
// that), reconnects with a growing, jittered backoff on the clock it is given, refreshes the
// token when the service says so, stops for good on revocation and drops events that arrive
// twice or out of order.
class RealtimeSocketChannel final : public RealtimeChannel {
    Q_OBJECT
public:
    // A uniformly random whole number from `low` to `high`, both included.
    using Random = std::function<int(int low, int high)>;
    using Connector = std::function<QCoro::Task<std::unique_ptr<AppSocket>>(QString url)>;

    // What follows a socket's end.
    struct CloseStep {
        enum class Then { stop, atOnce, afterBackoff };
        Then then = Then::afterBackoff;
        bool refreshToken = false;
        std::optional<bool> queryToken{};   // none: the mode stays
        bool confirmAuth = false;
        std::chrono::milliseconds atLeast{0};
        friend bool operator==(const CloseStep&, const CloseStep&) = default;
    };

    static constexpr std::chrono::milliseconds longestWait{30000};

    // Without a source, the process's shared generator.
    RealtimeSocketChannel(Handlers handlers, Clock& clock, Random random = {}, QObject* parent = nullptr);
    ~RealtimeSocketChannel() override;

    QCoro::Task<> connect() override;
    QCoro::Task<> dispose() override;

    // The service's realtime address without one trailing "/".
    static QString endpoint();
    // The close table. `code` and `reason` are none when no close frame came.
    static CloseStep afterClose(std::optional<int> code, const std::optional<QString>& reason, bool queryMode,
                                bool frameArrived, bool authConfirmed);
    // The wait after `failures` waits in a row with `jitter` added; at least `atLeast`.
    static std::chrono::milliseconds backoff(int failures, std::chrono::milliseconds atLeast, int jitterMs);

    // Opens each socket; AppSocket::connect, which dispose() can abandon, unless a harness
    // without a network replaces it.
    Connector connector;

private:
    struct Pause;
    // Suspends the loop until wakeLoop(): a frame arrived, the socket ended, a wait is over or
    // the channel stops.
    Pause pause();
    void wakeLoop();
    QCoro::Task<> run();
    // The frames of the open socket until it ends; false when this object went away.
    QCoro::Task<bool> readFrames(bool& frameArrived);
    void take(const QString& text);
    bool isFresh(const RealtimeEvent& event);
    void report(bool connected);
    void dropSocket();
    QCoro::Task<bool> waitBackoff(std::chrono::milliseconds atLeast);

    Clock& clock_;
    Random random_;
    SocketDialStop* dialStop_;   // a child: stopped by dispose() and by the destructor
    std::coroutine_handle<> paused_;
    std::unique_ptr<AppSocket> socket_;
    QList<std::optional<QString>> inbox_;   // text frames; none for a binary one
    bool socketEnded_ = false;
    bool useQueryToken_ = false;
    bool authConfirmed_ = false;
    bool connected_ = false;
    bool stopped_ = false;
    bool running_ = false;
    bool connectedBefore_ = false;
    int failures_ = 0;
    QHash<QString, qint64> lastSeq_;
    QSet<QString> seenNotifications_;
};
