#pragma once

#include <QtGlobal>

// The phones grid's geometry: how many columns a pane width takes, how wide a tile is, and
// how the cells (the add tile first when it shows) fall into rows.
struct DevicesGridMetrics {
    static constexpr int sidePadding = 20;   // on each side of the grid
    static constexpr int columnGap = 12;
    static constexpr int rowGap = 6;
    static constexpr int bottomSpace = 96;   // the floating pill never covers the last row
    static constexpr qreal minTile = 72;
    static constexpr qreal maxTile = 168;

    // 6 from 1400 wide, 5 from 1040, 4 from 600, else 3.
    static int columnsFor(qreal width);
    // What is left after the padding and gaps, shared by the columns and clamped to 72 … 168.
    static qreal tileWidthFor(qreal width, int columns);
    // The add tile takes the first cell when it shows.
    static int cellCount(int phones, bool addTile) { return phones + (addTile ? 1 : 0); }
    static int rowCount(int cells, int columns) { return columns > 0 ? (cells + columns - 1) / columns : 0; }
    // The phone in cell `cell`, as an index into the visible phones; -1 for the add tile and
    // for a cell past the end.
    static int phoneAt(int cell, int phones, bool addTile);
};
