/*
 * Sorts phone states into the filters of the list. The mapping lives in matches() alone, and of()
 * finds a state's filter by trying them in order, so a new state has to be added to matches() or
 * it falls under stopped.
 */
#include "models/device_filter.h"

QString DeviceFilter::label() const {
    switch (value_) {
    case running: return QStringLiteral("Running");
    case starting: return QStringLiteral("Starting up");
    case stopped: return QStringLiteral("Stopped");
    case expired: return QStringLiteral("Expired");
    case maintenance: return QStringLiteral("Maintenance");
    }
    return {};
}

bool DeviceFilter::matches(DeviceStatus status) const {
    switch (value_) {
    case running: return status == DeviceStatus::online || status == DeviceStatus::reconnecting;
    case starting: return status == DeviceStatus::provisioning || status == DeviceStatus::starting;
    case stopped:
        return status == DeviceStatus::offline || status == DeviceStatus::suspended || status == DeviceStatus::stopping;
    case expired: return status == DeviceStatus::expired;
    case maintenance: return status == DeviceStatus::maintenance || status == DeviceStatus::upgrading;
    }
    return false;
}

DeviceFilter DeviceFilter::of(DeviceStatus status) {
    // An upgrading phone, for example, fails the first four filters and is caught by maintenance.
    for (const Value value : all)
        if (DeviceFilter(value).matches(status)) return value;
    return stopped;
}
