#include "root_frame.h"

#include "desktop/window_frame.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "widgets/navigator.h"
#include "widgets/palette_binding.h"

QWidget* buildRootFrame(AppState& state, QWidget* firstPage) {
    auto* binding = new PaletteBinding(&state, new WindowFrame(new Navigator(firstPage)));
    new AppScope(state, binding);
    return binding;
}
