#pragma once

// Minimum sizes of touchable things, in logical pixels.
struct Density {
    static constexpr int tapTarget = 34;   // smallest tap target of an icon-sized control
    static constexpr int row = 48;         // minimum height of a list row
    static constexpr int rowTall = 58;     // a list row with a second line
};
