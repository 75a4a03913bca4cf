#include "state/proxies_area.h"

#include "api/rozorodive_api.h"
#include "records/api_proxy.h"
#include "state/app_state.h"

namespace {

DeviceProxy proxyOf(const ApiProxy& proxy) {
    DeviceProxy mapped;
    mapped.scheme = proxy.scheme();
    mapped.host = proxy.host();
    mapped.port = proxy.port();
    mapped.username = proxy.username();
    mapped.hasPassword = proxy.hasPassword();
    mapped.bypass = proxy.bypass();
    mapped.proxyId = proxy.proxyId();
    mapped.name = proxy.name();
    mapped.enabled = proxy.enabled();
    return mapped;
}

}  // namespace

ProxiesArea::ProxiesArea(AppState& state) : state_(state) {}

QCoro::Task<std::optional<DeviceProxy>> ProxiesArea::loadProxy(QString id) {
    const auto alive = state_.lifeGuard();
    alive.require();
    const std::optional<ApiProxy> proxy = co_await state_.api().deviceProxy(id);
    if (!proxy) co_return std::nullopt;
    // A proxy that states its switch shows the service can switch it.
    if (alive && proxy->reportsEnabled() && proxyToggleSupported_ != true) {
        proxyToggleSupported_ = true;
        state_.notifyListeners();
    }
    co_return proxyOf(*proxy);
}
