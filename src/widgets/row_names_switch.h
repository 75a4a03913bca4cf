#pragma once

#include "theme/single_child_frame.h"

// Placed by settings rows around a control they already label: a switch inside it is
// announced without a label of its own, so screen readers do not read the name twice.
class RowNamesSwitch : public SingleChildFrame {
    Q_OBJECT
public:
    using SingleChildFrame::SingleChildFrame;

    // True when such a frame encloses `context`.
    static bool of(const QWidget* context) { return nearestAncestor<RowNamesSwitch>(context) != nullptr; }
};
