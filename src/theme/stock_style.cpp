/*
 * Holds the default stock style, built on first use.
 */
#include "theme/stock_style.h"

namespace style {

const Stock& Stock::standard() {
    static const Stock value;
    return value;
}

}  // namespace style
