#include "phones/phone_menus.h"

#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "util/detach.h"
#include "viewer/device_stage.h"
#include "viewer/open_phone.h"

void deviceTap(QWidget* context, const QString& phoneId) {
    AppState& state = AppScope::read(context);
    const RozorOdive* phone = state.phones().deviceOrNull(phoneId);
    if (!phone) return;
    if (holdForSetup(context, phone)) return;
    state.phones().markUsed(phoneId);
    detach(openPhone(context, phoneId), QStringLiteral("phones"));
}

QCoro::Task<> showDeviceMenu(QWidget*, QString, QPoint) { co_return; }

QCoro::Task<> showDevicesMenu(QWidget*, QStringList, QPoint, std::function<void()>) { co_return; }

QList<RingAction> deviceRingActions(QWidget*, const QString&) { return {}; }
