/*
 * Turns the answer's "devices" into one record per object and reads each phone's result. The
 * results are optional, so one that was not sent stays distinct from false.
 */
#include "records/api_proxy_device_apply.h"

using namespace Qt::Literals::StringLiterals;

QList<ApiProxyDeviceApply> ApiProxyDeviceApply::listOf(const QJsonObject& answer) {
    QList<ApiProxyDeviceApply> devices;
    // Skipped elements leave no gap, so a position in the result may differ from that in the
    // answer.
    for (const QJsonValue& element : wire::strictArray(answer, "devices"_L1))
        if (element.isObject()) devices.append(ApiProxyDeviceApply(element.toObject()));
    return devices;
}

std::optional<QString> ApiProxyDeviceApply::deviceId() const { return optionalText("device_id"_L1); }
std::optional<bool> ApiProxyDeviceApply::applied() const { return optionalFlag("applied"_L1); }
std::optional<QString> ApiProxyDeviceApply::applyError() const { return optionalText("apply_error"_L1); }
