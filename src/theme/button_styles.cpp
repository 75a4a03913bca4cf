/*
 * Holds the shared default of each button style, which standardOf builds from the header's member
 * initialisers.
 */
#include "theme/button_styles.h"

namespace style {

namespace {

template <typename Style>
const Style& standardOf() {
    // One instance per Style, built on the first call and kept until exit, so controls can hold
    // references to it.
    static const Style value;
    return value;
}

}  // namespace

const PrimaryButton& PrimaryButton::standard() { return standardOf<PrimaryButton>(); }
const SecondaryButton& SecondaryButton::standard() { return standardOf<SecondaryButton>(); }
const DestructiveButton& DestructiveButton::standard() { return standardOf<DestructiveButton>(); }
const TextButton& TextButton::standard() { return standardOf<TextButton>(); }
const IconButton& IconButton::standard() { return standardOf<IconButton>(); }
const Chip& Chip::standard() { return standardOf<Chip>(); }
const Switch& Switch::standard() { return standardOf<Switch>(); }
const Checkbox& Checkbox::standard() { return standardOf<Checkbox>(); }

}  // namespace style
