#include "app/root_frame.h"

#include "signin/date_of_birth_gate.h"
#include "app/rozorodive_app.h"
#include "app/update_gate.h"
#include "desktop/window_frame.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "widgets/app_shortcuts.h"
#include "widgets/navigator.h"
#include "widgets/palette_binding.h"

RootFrame buildRootFrame(AppState& state, QWidget* firstPage) {
    auto* navigator = new Navigator(firstPage);
    auto* keys = new AppShortcuts(RozorOdiveApp::selectableWindow(navigator));
    auto* gated = new UpdateGate(new DateOfBirthGate(keys));
    auto* binding = new PaletteBinding(&state, new WindowFrame(gated));
    new AppScope(state, binding);
    return {binding, navigator};
}
