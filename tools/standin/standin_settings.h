#pragma once

#include <QJsonObject>

// The knobs a seed or a test sets: token lifetime, page size and how long phones take.
struct StandinSettings {
    int accessTokenTtlSeconds = 3600;
    int pageSize = 100;
    int startMs = 4000;
    int stopMs = 2000;
    int ticketTtlSeconds = 60;
    int provisionStepMs = 1000;   // a new phone's set-up moves on by a fifth each step, stopping once at 95 %
    // Non-zero: the preferences and notification-settings routes answer as a service that lacks them.
    int settingsRoutesMissing = 0;
    // Non-zero: invoice PDFs answer 501 "not_implemented", as a service that has none yet.
    int invoicePdfsMissing = 0;
    // Non-zero: support refuses "refund" tickets with "invalid_category" and lacks the read route.
    int supportRefundRefused = 0;

    QJsonObject toJson() const;
    // Takes the keys present in `json`. Throws a Refusal for a value that is not a fitting
    // integer, leaving every setting as it was.
    void apply(const QJsonObject& json);
};
