#pragma once

#include <QDateTime>
#include <QStringView>

#include <optional>

// Reads the service's ISO-8601 times: "2025-03-01", "2025-03-01T12:00", "…:05", "…:05.123456"
// (digits beyond milliseconds are dropped), with "T", "t" or a blank between date and time,
// and "Z" or an offset ("+02:00", "+0200", "+02"). With a zone it is a UTC instant; without
// one, local time (a bare date is local midnight). Anything else gives none.
std::optional<QDateTime> parseIsoTime(QStringView text);
