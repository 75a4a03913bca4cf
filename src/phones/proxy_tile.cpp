/*
 * Shows one phone's proxy setting as the value of a tappable grid action. load() fetches the
 * setting asynchronously and records the outcome in proxy_, hidden_, failed_ and loading_;
 * refresh() alone turns those fields into what the action displays, so each accepted answer ends
 * with a call to it. Tapping opens the proxy page, and closing that page leads back into load().
 */
#include "phones/proxy_tile.h"

#include "phones/device_proxy_screen.h"
#include "phones/grid_action.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/proxies_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/after_frame.h"
#include "widgets/page_opening.h"

#include <QVBoxLayout>

namespace {

const QString tileArea = QStringLiteral("phones[proxy tile]");

}  // namespace

ProxyTile::ProxyTile(QString deviceId, QWidget* parent) : QWidget(parent), deviceId_(std::move(deviceId)), reading_(tileArea) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    action_ = new GridAction(AppIcons::shield, QStringLiteral("Proxy"),
                             [this] { openPage(); }, this);
    layout->addWidget(action_);
    refresh();
    afterNextFrame(this, life_.guard([this] { load(); }));
}

// A hidden tile asks for no room. Since the hint depends on hidden_, refresh() calls
// updateGeometry() so that the layout asks again.
QSize ProxyTile::sizeHint() const { return hidden_ ? QSize(0, 0) : QWidget::sizeHint(); }

void ProxyTile::load() {
    // Reads may overlap (the first one and one after the page closed); only the latest counts.
    const quint64 read = ++reads_;
    // loading_ is not raised again here, so the tile keeps its earlier value while a later read
    // runs.
    reading_.start([&proxies = AppScope::read(this).proxies(), id = deviceId_] { return proxies.loadProxy(id); },
                   [this, read](std::optional<DeviceProxy> proxy) {
                       if (reads_ != read) return;
                       proxy_ = std::move(proxy);
                       failed_ = false;
                       loading_ = false;
                       refresh();
                   },
                   [this, read](const ActionFailure& failure) {
                       if (reads_ != read) return;
                       // Only a refusal for a missing route hides the tile; after another failure
                       // it stays visible without a value.
                       hidden_ = failure.refusal && failure.refusal->isRouteMissing();
                       failed_ = true;
                       loading_ = false;
                       refresh();
                   });
}

void ProxyTile::openPage() {
    life_.start(pushScreen(this, new DeviceProxyScreen(deviceId_)), tileArea, [this](const QVariant&) { load(); });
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
