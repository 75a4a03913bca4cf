/*
 * Keeps one default menu look, created when first asked for.
 */
#include "theme/menu_style.h"

namespace style {

const Menu& Menu::standard() {
    static const Menu value;
    return value;
}

}  // namespace style
