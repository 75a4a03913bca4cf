#include "standin_settings.h"

#include "reply.h"

#include <QJsonValue>

#include <cmath>

namespace {

struct Knob {
    const char* key;
    int StandinSettings::*field;
    int minimum;
};

constexpr Knob knobs[] = {
    {"access_token_ttl_seconds", &StandinSettings::accessTokenTtlSeconds, 1},
    {"page_size", &StandinSettings::pageSize, 1},
    {"start_ms", &StandinSettings::startMs, 0},
    {"stop_ms", &StandinSettings::stopMs, 0},
    {"ticket_ttl_seconds", &StandinSettings::ticketTtlSeconds, 1},
    {"provision_step_ms", &StandinSettings::provisionStepMs, 0},
    {"settings_routes_missing", &StandinSettings::settingsRoutesMissing, 0},
    {"invoice_pdfs_missing", &StandinSettings::invoicePdfsMissing, 0},
    {"support_refund_refused", &StandinSettings::supportRefundRefused, 0},
};

// Ten years in seconds or milliseconds is far beyond any test and still fits an int.
constexpr double ceiling = 315'360'000;

}  // namespace

QJsonObject StandinSettings::toJson() const {
    QJsonObject json;
    for (const Knob& knob : knobs) json.insert(QLatin1String(knob.key), this->*knob.field);
    return json;
}

void StandinSettings::apply(const QJsonObject& json) {
    StandinSettings next = *this;
    for (const Knob& knob : knobs) {
        const QJsonValue value = json.value(QLatin1String(knob.key));
        if (value.isUndefined()) continue;
        // A string falls to -1 and fails isDouble(). For "page_size" 2.5 fails the floor test, 0
        // is under the minimum of 1, and 50 passes.
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number != std::floor(number) || number < knob.minimum || number > ceiling) {
            throw Refusal{400, QStringLiteral("invalid_request"),
                          QStringLiteral("\"%1\" must be a whole number of at least %2.")
                              .arg(QLatin1String(knob.key))
                              .arg(knob.minimum),
                          false,
                          {{"field", QLatin1String(knob.key)}}};
        }
        // The ceiling check above keeps this cast within an int.
        next.*knob.field = static_cast<int>(number);
    }
    *this = next;
}
