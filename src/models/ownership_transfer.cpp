/*
 * Derives the texts and the remaining time shown for an offer. daysLeft and countdown first rule
 * out a missing end and a lapsed offer, then count whole hours against the process's clock.
 */
#include "models/ownership_transfer.h"

#include "util/account_number.h"
#include "util/clock.h"
#include "util/saturating.h"

#include <QStringList>

namespace {

constexpr qint64 msPerHour = 3'600'000;

// Whole hours from now until the time; negative once it has passed.
qint64 wholeHoursUntil(const QDateTime& time) { return Clock::current().now().msecsTo(time) / msPerHour; }

}  // namespace

QString OwnershipTransfer::toWho() const {
    return toAccountNumber ? AccountNumber::format(*toAccountNumber) : toEmail;
}

bool OwnershipTransfer::isExpired() const { return expiresAt && *expiresAt <= Clock::current().now(); }

std::optional<int> OwnershipTransfer::daysLeft() const {
    if (!expiresAt) return std::nullopt;
    if (isExpired()) return 0;
    // 35 whole hours are 1.46 days and give 1; 36 are 1.5 and give 2.
    return saturating::toInt(saturating::round(double(wholeHoursUntil(*expiresAt)) / 24));
}

QString OwnershipTransfer::countdown() const {
    if (!expiresAt) return {};
    if (isExpired()) return QStringLiteral("Expired");
    // Tested before the day count because that one rounds: 10 hours would read as 0 days and 20
    // hours as 1.
    if (wholeHoursUntil(*expiresAt) < 24) return QStringLiteral("Expires today");
    const int days = daysLeft().value_or(0);
    return days == 1 ? QStringLiteral("1 day left") : QString::number(days) + QStringLiteral(" days left");
}

QString OwnershipTransfer::summary() const {
    QStringList parts;
    for (const QString* part : {&plan, &androidVersion, &region})
        if (!part->isEmpty()) parts.append(*part);
    return parts.join(QStringLiteral(" · "));
}
