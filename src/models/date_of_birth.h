#pragma once

#include <QString>

class QDate;

// Sending, checking and showing a date of birth. Only the calendar date is used.
class DateOfBirth {
public:
    static QString wire(const QDate& date);                      // "0987-01-05"
    static int age(const QDate& birth, const QDate& today);      // completed years
    static bool oldEnough(const QDate& birth);                   // 13 or older today (local date)
    static QString label(const QDate& date);                     // "7 March 1990"

    static constexpr int minimumAge = 13;
};
