/*
 * Sorts the answer into a single outcome and pulls out the phone and the error text. Types are
 * tested before values are used, so a value of an unexpected kind is passed over.
 */
#include "records/api_profile_apply.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Tests the type alone, so an empty string also counts as an id.
bool hasTextId(const QJsonObject& o) { return o.value("id"_L1).isString(); }

}  // namespace

ProfileApplyOutcome ProfileApplyOutcome::fromResponse(const QJsonObject& answer) {
    // The first match wins: with "restarting" true, a "restart_error" sent beside it does not
    // change the outcome.
    if (wire::exactlyTrue(answer, "restarting"_L1)) return restarting;
    const QJsonValue error = answer.value("restart_error"_L1);
    // A plain true counts as an error as well; the outcome is then restartError while
    // restartError() has no text to give.
    if (!wire::isAbsent(error) && !(error.isBool() && !error.toBool())) return restartError;
    if (wire::exactlyTrue(answer, "model_pending"_L1)) return modelPending;
    return unchanged;
}

std::optional<ApiDevice> ApiProfileApply::device() const {
    if (const auto device = objectIfPresent("device"_L1); device && hasTextId(*device)) return ApiDevice(*device);
    if (hasTextId(json())) return ApiDevice(json());
    return std::nullopt;
}

QString ApiProfileApply::restartError() const {
    const QJsonValue error = at("restart_error"_L1);
    if (error.isString()) return error.toString();
    if (!error.isObject()) return {};
    // An error object without a text message reads as no message: this accessor never fails.
    const QJsonValue message = error.toObject().value("message"_L1);
    return message.isString() ? message.toString() : QString();
}
