/*
 * Builds the shared default toast look on first use.
 */
#include "theme/toast_style.h"

namespace style {

const Toast& Toast::standard() {
    static const Toast value;
    return value;
}

}  // namespace style
