/*
 * Splits a detail answer into a phone record and an optional subscription, completing the phone
 * with data sent beside it.
 */
#include "records/api_device_detail.h"

using namespace Qt::Literals::StringLiterals;

ApiDevice ApiDeviceDetail::device() const {
    const QJsonValue value = at("device"_L1);
    if (!value.isObject()) wire::fault("device"_L1, "an object");
    QJsonObject device = value.toObject();
    const QJsonValue transfer = at("pending_transfer"_L1);
    // Only the key is tested, so a phone with "pending_transfer": null keeps its null and the
    // outer transfer is left out.
    if (!wire::isAbsent(transfer) && !device.contains("pending_transfer"_L1))
        device.insert("pending_transfer"_L1, transfer);   // detaches: the shared answer stays as it was
    return ApiDevice(std::move(device));
}

std::optional<ApiSubscription> ApiDeviceDetail::subscription() const {
    if (auto o = strictObject("subscription"_L1)) return ApiSubscription(std::move(*o));
    return std::nullopt;
}
