/*
 * Chooses the disabled opacity by palette at each call and holds the shared default.
 */
#include "theme/press_style.h"

namespace style {

qreal Press::disabledOpacity() const { return AppColors::isDark() ? disabledOpacityDark : disabledOpacityLight; }

const Press& Press::standard() {
    static const Press value;
    return value;
}

}  // namespace style
