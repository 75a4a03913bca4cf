#pragma once

#include "theme/single_child_frame.h"

// A transparent wrapper that names a page (sign-in, registration, welcome, a header with a
// way back); it shows its child unchanged.
class PageName : public SingleChildFrame {
    Q_OBJECT
public:
    using SingleChildFrame::SingleChildFrame;
};
