#include "phones/leave_gone_phone.h"

#include "desktop/phone_window_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/build_phase.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"
#include "widgets/side_panel.h"
#include "widgets/toast.h"

#include <QPointer>
#include <QWidget>

namespace {

void departGonePhone(QWidget* page, const QString& deviceId, bool handedOver) {
    if (PhoneWindowScope* window = PhoneWindowScope::of(page); window && window->phoneId() == deviceId) {
        window->close();
        return;
    }
    // In a side panel the page leaves with the panel, and the pages under it with the phone.
    const bool inPanel = SidePanel::of(page);
    const QPointer<Navigator> navigator = inPanel ? SidePanel::underneath(page) : Navigator::of(page);
    Navigator* root = Navigator::rootOf(page);
    // Taken before popping: the page, and the overlay it reaches, may go with it.
    const QPointer<OverlayLayer> overlay = root ? root->overlay() : nullptr;
    if (inPanel) SidePanel::close(page);
    if (navigator) navigator->popToFirst();
    ToastOptions options;
    options.icon = handedOver ? &AppIcons::people : &AppIcons::trash;
    options.accent = handedOver ? ColorRef(&AppColors::accent) : ColorRef(&AppColors::textSecondary);
    Toast::showIn(overlay, QString::fromUtf8(handedOver ? handedOverMessage : beingDeletedMessage), options);
}

}  // namespace

void leaveGonePhone(QWidget* page, AppState& state, const QString& deviceId) {
    const auto notice = state.phones().consumeGoneNotice(deviceId);
    if (notice == PhonesArea::GoneNotice::none) return;
    const bool handedOver = notice == PhonesArea::GoneNotice::handedOver;
    const QPointer<QWidget> guard(page);
    // Navigation never happens inside a build: the scope makes even a call from outside one
    // wait for the event loop, and a call from inside one wait for the outermost to end.
    BuildPhase::Scope building;
    BuildPhase::runOrDefer(page, [guard, deviceId, handedOver] {
        if (!Navigator::holds(guard)) return;   // no longer shown
        departGonePhone(guard, deviceId, handedOver);
    });
}
