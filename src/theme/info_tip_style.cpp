/*
 * Creates the shared default info-tip look on the first call.
 */
#include "theme/info_tip_style.h"

namespace style {

const InfoTip& InfoTip::standard() {
    static const InfoTip value;
    return value;
}

}  // namespace style
