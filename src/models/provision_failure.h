#pragma once

#include <QString>

// A phone whose set-up the service reported as failed.
struct ProvisionFailure {
    QString deviceName;     // for the failure message
    bool removed = false;   // the service took the phone away; otherwise it stays on the account

    friend bool operator==(const ProvisionFailure&, const ProvisionFailure&) = default;
};
