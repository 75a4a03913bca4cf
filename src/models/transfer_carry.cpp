/*
 * Reads and writes as JSON what follows a phone to its new owner, and builds changed copies of it.
 * Reading is lenient: a member of the wrong type or an unusable end date keeps its default and
 * does not reject the whole object. Kept access ends after a number of days or at a set time, and
 * toJson writes at most one of the two.
 */
#include "models/transfer_carry.h"

#include "util/iso_time.h"
#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A text "true" or the number 1 does not count, and a missing key gives false.
bool exactlyTrue(const QJsonValue& value) { return value.isBool() && value.toBool(); }

// toJson writes the end in UTC with a four-digit year; an end that leaves years 1 to 9999 there
// ("9999-12-31T23:30-01:00") would be written as an empty text, and the kept access would lose its end.
bool writableInUtc(const QDateTime& time) {
    const int year = time.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

}  // namespace

std::optional<TransferCarry> TransferCarry::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    TransferCarry carry;
    carry.proxy = exactlyTrue(o.value("proxy"_L1));
    carry.shares = exactlyTrue(o.value("shares"_L1));
    carry.shareBack = exactlyTrue(o.value("share_back"_L1));
    carry.restartSchedule = exactlyTrue(o.value("restart_schedule"_L1));
    carry.settings = exactlyTrue(o.value("settings"_L1));
    const QJsonValue days = o.value("share_back_expires_in_days"_L1);
    // 2.9 is read as 2 days; a text such as "7" is ignored.
    if (days.isDouble()) carry.shareBackDays = saturating::toInt(saturating::truncate(days.toDouble()));
    const QJsonValue until = o.value("share_back_until"_L1);
    if (until.isString()) {
        const auto time = parseIsoTime(until.toString());
        // The year is tested before the change to local time, because toJson writes the moment in
        // UTC.
        if (time && writableInUtc(*time)) carry.shareBackUntil = time->toLocalTime();
    }
    return carry;
}

QJsonObject TransferCarry::toJson() const {
    QJsonObject o{
        {"proxy"_L1, proxy},
        {"shares"_L1, shares},
        {"share_back"_L1, shareBack},
        {"restart_schedule"_L1, restartSchedule},
        {"settings"_L1, settings},
    };
    // An end is written only while share-back is on; one kept from before it was switched off
    // stays out of the JSON.
    if (shareBack && shareBackUntil)
        o.insert("share_back_until"_L1, shareBackUntil->toUTC().toString(Qt::ISODateWithMs));
    else if (shareBack && shareBackDays)
        o.insert("share_back_expires_in_days"_L1, *shareBackDays);
    return o;
}

TransferCarry TransferCarry::copyWith(const Changes& changes) const {
    TransferCarry copy = *this;
    copy.proxy = changes.proxy.value_or(proxy);
    copy.shares = changes.shares.value_or(shares);
    copy.shareBack = changes.shareBack.value_or(shareBack);
    copy.restartSchedule = changes.restartSchedule.value_or(restartSchedule);
    copy.settings = changes.settings.value_or(settings);
    // Both conditions look at the changes and not at the copy, so the order of the two steps does
    // not matter. With 7 days stored and only an end date given, the days go here and the date is
    // stored below.
    if (changes.noEndDate || changes.shareBackUntil) copy.shareBackDays.reset();
    else if (changes.shareBackDays) copy.shareBackDays = changes.shareBackDays;
    if (changes.noEndDate || changes.shareBackDays) copy.shareBackUntil.reset();
    else if (changes.shareBackUntil) copy.shareBackUntil = changes.shareBackUntil;
    return copy;
}
