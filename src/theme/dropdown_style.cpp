/*
 * Builds the default dropdown look on first use and shares it.
 */
#include "theme/dropdown_style.h"

namespace style {

const Dropdown& Dropdown::standard() {
    static const Dropdown value;
    return value;
}

}  // namespace style
