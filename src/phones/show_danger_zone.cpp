/*
 * Gives the side panel a builder with its own copy of the device id, so building needs nothing
 * from the caller.
 */
#include "phones/show_danger_zone.h"

#include "phones/danger_zone_screen.h"
#include "widgets/side_panel.h"

QCoro::Task<> showDangerZone(QWidget* context, QString deviceId) {
    co_await showSidePanel(
        context, [deviceId](QWidget* parent) { return new DangerZoneScreen(deviceId, parent); },
        QStringLiteral("Close reset & delete"));
}
