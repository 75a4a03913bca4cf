/*
 * Holds the default styles as function-local statics, each built on first use.
 */
#include "theme/select_box_style.h"

namespace style {

const SelectBox& SelectBox::standard() {
    static const SelectBox value;
    return value;
}

const SettingRow& SettingRow::standard() {
    static const SettingRow value;
    return value;
}

}  // namespace style
