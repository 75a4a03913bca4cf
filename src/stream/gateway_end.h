#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// How the gateway link of a stream ended: the close the gateway sent, or the error message
// that announced the end. Its code decides whether the viewer may reconnect.
struct GatewayEnd {
    std::optional<int> code;   // the websocket close code; none when an error message announced the end
    QString reason;            // the close reason, "" when there was none
    bool silent = false;       // the watchdog declared the socket dead
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;

    bool replaced() const;    // another viewer of the account took the session
    bool inUse() const;       // someone else is on the phone
    bool signedOut() const;   // the ticket was refused because the user was signed out
    // Never followed by an automatic reconnect.
    bool isFinal() const { return replaced() || inUse() || signedOut(); }
    // The text shown to the user.
    QString message() const;
    // For log lines: GatewayEnd(4401 "reason" code silent).
    QString toString() const;

    friend bool operator==(const GatewayEnd&, const GatewayEnd&) = default;
};

// A pending negotiation failed because the link ended for good (or for sending too much).
class GatewayEnded : public std::runtime_error {
public:
    explicit GatewayEnded(GatewayEnd end);
    const GatewayEnd& end() const { return end_; }

private:
    GatewayEnd end_;
};

// The gateway refused the ticket: a fresh stream session is needed.
class GatewayTicketExpired : public std::runtime_error {
public:
    GatewayTicketExpired() : std::runtime_error("GatewayTicketExpired: request a fresh session and reconnect") {}
};

// The connection's state ended a pending negotiation: closed, replaced or disposed.
class GatewayStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
