#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Pins the process's local time zone (a POSIX TZ text) for one test, then restores it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_) qputenv("TZ", old_);
        else qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    static constexpr const char* utc = "UTC0";
    static constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";

private:
    bool had_;
    QByteArray old_;
};
