/*
 * Each style has one shared read-only instance, built from the header's member defaults on the
 * first call.
 */
#include "theme/text_field_style.h"

namespace style {

const FieldError& FieldError::standard() {
    static const FieldError value;
    return value;
}

const TextField& TextField::standard() {
    static const TextField value;
    return value;
}

const CodeInput& CodeInput::standard() {
    static const CodeInput value;
    return value;
}

}  // namespace style
