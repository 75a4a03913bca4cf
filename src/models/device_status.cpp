/*
 * Gives each phone state its label and colour and tells passing states from settled ones. Colours
 * are read from the palette on every call rather than kept, so callers should ask again after a
 * palette change.
 */
#include "models/device_status.h"

#include "models/model_palette.h"

QString DeviceStatus::label() const {
    switch (value_) {
    case provisioning: return QStringLiteral("Setting up");
    case starting: return QStringLiteral("Starting");
    case online: return QStringLiteral("Online");
    case reconnecting: return QStringLiteral("Reconnecting");
    case suspended: return QStringLiteral("Suspended");
    case stopping: return QStringLiteral("Stopping");
    case offline: return QStringLiteral("Offline");
    case expired: return QStringLiteral("Expired");
    case maintenance: return QStringLiteral("Maintenance");
    case upgrading: return QStringLiteral("Upgrading…");
    }
    return {};
}

bool DeviceStatus::isTransitional() const {
    switch (value_) {
    case provisioning:
    case starting:
    case stopping:
    case reconnecting:
    case upgrading: return true;
    // Suspended and maintenance count as settled here. The default also takes in a state added
    // later, without the compiler warning that a switch lacking a default can give.
    default: return false;
    }
}

quint32 DeviceStatus::color() const {
    const ModelPalette p = modelPalette();
    switch (value_) {
    case provisioning:
    case starting:
    case upgrading: return p.accent;
    case online: return p.online;
    case reconnecting:
    case suspended:
    case stopping: return p.warning;
    case offline: return p.offline;
    case expired: return p.error;
    case maintenance: return p.maintenance;
    }
    // Reached only when the value is none of the enumerators.
    return p.offline;
}

quint32 DeviceStatus::labelColor() const { return value_ == offline ? modelPalette().textSecondary : color(); }
