#pragma once

#include "models/refund_item.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What a refund of one phone's subscription would return, as the service states it.
struct RefundQuote {
    std::optional<RefundItem> current;   // the period running now
    bool turnsOffAutoRenew = false;
    int unusedDaysNotRefundable = 0;
    std::optional<QDateTime> retainedUntilIfEnded;   // local time
    QList<RefundItem> unused;            // periods not yet started
    bool refundable = true;
    std::optional<QString> reason;
    QDateTime endsOn;                    // local end of paid time once the unused periods are refunded

    bool hasUnused() const { return !unused.isEmpty(); }
    qint64 unusedRefundCents() const;
    qint64 totalRefundCents() const;
};
