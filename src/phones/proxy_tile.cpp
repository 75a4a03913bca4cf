#include "phones/proxy_tile.h"

#include "phones/device_proxy_screen.h"
#include "phones/grid_action.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/proxies_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/page_opening.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString tileArea = QStringLiteral("phones[proxy tile]");

}  // namespace

ProxyTile::ProxyTile(QString deviceId, QWidget* parent) : QWidget(parent), deviceId_(std::move(deviceId)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    action_ = new GridAction(AppIcons::shield, QStringLiteral("Proxy"),
                             [this] { detach(openPage(this), tileArea); }, this);
    layout->addWidget(action_);
    refresh();
    afterNextFrame(this, [this] { detach(load(this), tileArea); });
}

QSize ProxyTile::sizeHint() const { return hidden_ ? QSize(0, 0) : QWidget::sizeHint(); }

QCoro::Task<> ProxyTile::load(QPointer<ProxyTile> tile) {
    if (!tile) co_return;
    QPointer<AppState> state(&AppScope::read(tile));
    const QString id = tile->deviceId_;
    try {
        std::optional<DeviceProxy> proxy = co_await state->proxies().loadProxy(id);
        if (!tile) co_return;
        tile->proxy_ = std::move(proxy);
        tile->failed_ = false;
    } catch (const ApiException& error) {
        if (!tile) co_return;
        tile->hidden_ = error.isRouteMissing();
        tile->failed_ = true;
    }
    tile->loading_ = false;
    tile->refresh();
}

QCoro::Task<> ProxyTile::openPage(QPointer<ProxyTile> tile) {
    if (!tile) co_return;
    co_await pushScreen(tile, new DeviceProxyScreen(tile->deviceId_));
    if (tile) co_await load(tile);
}

void ProxyTile::refresh() {
    action_->setVisible(!hidden_);
    updateGeometry();
    // A failed read says nothing of what the phone uses: no value rather than a guess.
    if (loading_ || failed_) {
        action_->setValue(std::nullopt);
        return;
    }
    const bool counts = proxy_ && proxy_->enabled;
    if (counts) action_->setValue(proxy_->host, ColorRef(&AppColors::accent));
    else action_->setValue(QStringLiteral("Direct"));
}
