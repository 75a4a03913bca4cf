/*
 * Builds a sheet with one row per saved proxy, in the order given, and a set-up row at the end,
 * which is the only row when the list is empty. A tap closes the surrounding route with a value
 * that tells the caller which row it was; the static helpers write and read that value, so its
 * format stays in here.
 */
#include "viewer/proxy_pick_sheet.h"

#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "viewer/viewer_proxy_switch.h"
#include "widgets/app_sheet.h"
#include "widgets/fit_scroll.h"
#include "widgets/modal_route.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace {

constexpr int pickTitleGap = 12;
const QString pickSetUpKey = QStringLiteral("set_up");
const QString pickUseKey = QStringLiteral("use");

}  // namespace

ProxyPickSheet::ProxyPickSheet(const QList<SavedProxy>& proxies, QWidget* parent) : QWidget(parent) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(ViewerProxySwitch::pickTitle, [] { return AppText::headingSm(); }));
    layout->addSpacing(pickTitleGap);
    QList<QWidget*> rows;
    for (const SavedProxy& proxy : proxies) {
        SettingsRow::Options options;
        options.icon = &AppIcons::shield;
        options.label = proxy.label();
        options.status = proxy.detail();
        // Copied because the tap comes long after the loop's reference to the proxy has gone.
        const QString id = proxy.id;
        options.onTap = [this, id] { close(pickValue(id)); };
        rows << new SettingsRow(options);
    }
    SettingsRow::Options setUp;
    setUp.icon = &AppIcons::settings;
    setUp.label = ViewerProxySwitch::setUpLabel;
    setUp.chevron = true;
    setUp.onTap = [this] { close(setUpValue()); };
    rows << new SettingsRow(setUp);
    // Many saved proxies scroll under the title once the sheet reaches the window's height.
    layout->addWidget(new FitScroll(new SettingsGroup(rows)), 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
    setAccessibleName(ViewerProxySwitch::pickTitle);
}

QVariant ProxyPickSheet::setUpValue() { return pickSetUpKey; }
// A map rather than the bare id, so that no id, not even one spelled like the set-up key, can be
// mistaken for setUpValue().
QVariant ProxyPickSheet::pickValue(const QString& savedProxyId) { return QVariantMap{{pickUseKey, savedProxyId}}; }
// The set-up value and an invalid variant both convert to an empty map, whose missing key reads as
// an empty string.
QString ProxyPickSheet::pickedOf(const QVariant& value) { return value.toMap().value(pickUseKey).toString(); }

void ProxyPickSheet::close(const QVariant& value) {
    // Outside a modal route a tap does nothing.
    if (ModalRoute* route = ModalRoute::of(this)) route->close(value);
}
