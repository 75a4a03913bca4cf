#include "theme/text_field_style.h"

namespace style {

const TextField& TextField::standard() {
    static const TextField value;
    return value;
}

}  // namespace style
