#pragma once

#include <QString>

#include <stdexcept>

// Raised by a road into a session (a sign-in) that a disposed state was asked to take, or
// whose state was disposed or deleted while it waited: it started nothing, or enters nothing.
class StateDisposed : public std::runtime_error {
public:
    StateDisposed() : std::runtime_error("the application state was disposed") {}
};

// Why the shell is shown afresh after an account change; the app frame words the message.
struct HomeReason {
    enum class Kind {
        switched,         // the user switched to `label`
        backTo,           // adding an account was abandoned: back to `label`
        signedOutNext,    // `previousName` signed out; `label` took over
    };
    Kind kind;
    QString label;          // the account now active (ParkedAccount::label)
    QString previousName;   // signedOutNext only
    bool operator==(const HomeReason&) const = default;
};

// Why the sign-in entry is shown afresh.
enum class LoginReason {
    sessionLost,   // the session ended by itself and no parked account took over
};
