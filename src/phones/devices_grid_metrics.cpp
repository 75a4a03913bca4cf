/*
 * Works out columns, tile width and the phone behind a cell from plain numbers, keeping no state.
 */
#include "phones/devices_grid_metrics.h"

#include <algorithm>

int DevicesGridMetrics::columnsFor(qreal width) {
    if (width >= 1400) return 6;
    if (width >= 1040) return 5;
    if (width >= 600) return 4;
    return 3;
}

qreal DevicesGridMetrics::tileWidthFor(qreal width, int columns) {
    columns = std::max(columns, 1);
    // For 1040 and 5 columns: (1040 - 40 - 48) / 5 = 190.4, which is clamped to 168.
    const qreal share = (width - 2 * sidePadding - (columns - 1) * columnGap) / columns;
    return std::clamp(share, minTile, maxTile);
}

int DevicesGridMetrics::phoneAt(int cell, int phones, bool addTile) {
    const int index = addTile ? cell - 1 : cell;
    return index >= 0 && index < phones ? index : -1;
}
