#pragma once

#include <QString>

// What the client tells the service about the computer it runs on. Tests install their own.
class PlatformInfo {
public:
    virtual ~PlatformInfo() = default;

    virtual QString hostName() const = 0;      // the computer's network host name
    virtual QString osVersion() const = 0;     // the system's version text, as it words it
    virtual QString machineGuid() const = 0;   // the Windows machine GUID, "" when there is none
    // The system's name as users know it ("Windows" on the Windows build).
    virtual QString systemName() const;

    static const PlatformInfo& current();
    // Installs `info` for the whole process; null restores the real one.
    static void setCurrent(const PlatformInfo* info);
};
