#include "viewer/open_phone.h"

#include "desktop/phone_window_scope.h"
#include "desktop/web_address.h"
#include "models/rozor_odive.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "viewer/device_stage.h"
#include "viewer/viewer_screen.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"

#include <QScopeGuard>

QCoro::Task<> openPhone(QWidget* context, QString deviceId) {
    const RozorOdive* phone = AppScope::read(context).phones().deviceOrNull(deviceId);
    if (holdForSetup(context, phone)) co_return;
    if (const PhoneWindowScope* window = PhoneWindowScope::of(context); window && window->phoneId() == deviceId) {
        if (Navigator* root = Navigator::rootOf(context)) root->popToFirst();
        co_return;
    }
    if (const DeviceStageScope* stage = DeviceStageScope::maybeOf(context)) {
        // Held here: the scope may go while the shell routes the phone.
        const DeviceStageScope::OpenPhone route = stage->openPhone();
        if (route) co_await route(deviceId);
        co_return;
    }
    const WebAddress::Token covered =
        WebAddress::cover(QStringLiteral("/devices/") + deviceId, phone ? phone->name : QStringLiteral("Phone"));
    // Uncovered however the page goes, and only this page's cover: another may have come since.
    const auto uncover = qScopeGuard([covered] { WebAddress::uncover(covered); });
    co_await pushImmersive(context, new ViewerScreen(deviceId, ViewerChrome::inApp));
}
