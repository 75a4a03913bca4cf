/*
 * Hands out one default each for sheets, confirmation sheets and side panels, built on first use.
 */
#include "theme/modal_styles.h"

namespace style {

const Sheet& Sheet::standard() {
    static const Sheet value;
    return value;
}

const ConfirmationSheet& ConfirmationSheet::standard() {
    static const ConfirmationSheet value;
    return value;
}

const SidePanel& SidePanel::standard() {
    static const SidePanel value;
    return value;
}

}  // namespace style
