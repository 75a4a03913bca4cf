#pragma once

#include <QDateTime>
#include <QStringView>

#include <optional>

// Reads the service's ISO-8601 times: "2025-03-01", "2025-03-01T12:00", "…:05", "…:05.123456"
// (digits beyond milliseconds are dropped), with "T", "t" or a blank between date and time,
// and "Z" or an offset ("+02:00", "+0200", "+02"). With a zone it is a UTC instant; without
// one, local time as localDateTime() reads it (a bare date is local midnight). Anything else
// gives none; a time given is always valid.
std::optional<QDateTime> parseIsoTime(QStringView text);

// The form local settings keep times in: "2025-03-05T14:07:09.123", three more digits of
// microseconds when they are not 0 (never, at a QDateTime's millisecond precision), then "Z"
// for a UTC time (one with an offset is written as UTC); a local time carries no offset.
// An invalid time gives "".
QString isoTimeText(const QDateTime& time);

// A local wall-clock time as a valid local QDateTime. A time that a clock change skips
// (02:30 on a spring-forward day in Berlin) is moved forward by the length of the skip, to
// 03:30: an event set for it still happens that day, as soon after the change as it was
// meant after the skipped hour's start. Invalid only for an invalid date or time.
QDateTime localDateTime(QDate date, QTime time);
