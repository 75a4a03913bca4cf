#pragma once

#include <QString>

class QDateTime;

// The short English texts of amounts, times and sizes, identical on every machine: built by
// hand, no locale consulted. Calendar functions read the fields of the value as given; the
// caller converts service times to local time first. Amounts that are not a number, or
// infinite, show as 0, and nothing shows as a negative zero.
class Fmt {
public:
    static QString price(double amount);                       // 12.5 → "$12.50", -2.5 → "$-2.50"
    static QString percent(double fraction);                   // 0.456 → "46%"
    static QString date(const QDateTime& time);                // "Mar 7"
    static QString dateLong(const QDateTime& time);            // "Mar 7, 2026"
    static QString clock(const QDateTime& time);               // "9:05 PM"
    static QString since(const QDateTime& time);               // "just now", "3m ago", … then dateLong
    static QString bytes(qint64 count);                        // "1.5 MB"
    static QString storageSpaced(double usedGb, qint64 totalGb);  // "12.5 / 64 GB"
    // The same text with no-break spaces, so that a wrapping line never splits it ("Mar 7").
    static QString unbroken(QString text);

private:
    static QString upTo1(double value);
    static QString upTo2(double value);
};
