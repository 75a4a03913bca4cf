#include "theme/select_box_style.h"

namespace style {

const SelectBox& SelectBox::standard() {
    static const SelectBox value;
    return value;
}

}  // namespace style
