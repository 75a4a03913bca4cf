#include "widgets/phone_time_left.h"

#include "models/rozor_odive.h"
#include "theme/app_colors.h"
#include "util/clock.h"

#include <algorithm>

namespace {

constexpr qint64 timeLeftMinuteMs = 60 * 1000;
constexpr qint64 timeLeftHourMs = 60 * timeLeftMinuteMs;

}  // namespace

std::optional<PhoneTimeLeft> PhoneTimeLeft::of(const RozorOdive& phone, const QDateTime& now) {
    if (phone.status == DeviceStatus::provisioning) return std::nullopt;
    if (phone.status == DeviceStatus::expired) return PhoneTimeLeft{QStringLiteral("Expired"), Tone::error};
    const Tone tone = phone.expiringSoon() ? Tone::warning : Tone::normal;
    if (phone.daysLeft >= 1) return PhoneTimeLeft{QString::number(phone.daysLeft) + u'd', tone};
    // Without a known end there is nothing to count down to (msecsTo would say 0).
    if (!phone.paidUntil.isValid() || !now.isValid()) return std::nullopt;
    const qint64 remaining = now.msecsTo(phone.paidUntil);
    if (remaining < 0) return std::nullopt;
    if (remaining < timeLeftHourMs) return PhoneTimeLeft{QString::number(std::max<qint64>(1, remaining / timeLeftMinuteMs)) + u'm', tone};
    return PhoneTimeLeft{QString::number(remaining / timeLeftHourMs) + u'h', tone};
}

std::optional<PhoneTimeLeft> PhoneTimeLeft::of(const RozorOdive& phone) { return of(phone, Clock::current().now()); }

QColor PhoneTimeLeft::color() const {
    switch (tone) {
    case Tone::error: return AppColors::error();
    case Tone::warning: return AppColors::warning();
    case Tone::normal: break;
    }
    return AppColors::textSecondary();
}

QString PhoneTimeLeft::spoken() const { return tone == Tone::error ? text : text + QStringLiteral(" left"); }
