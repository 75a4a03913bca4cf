#pragma once

#include "theme/single_child_frame.h"

// Puts the update screen in place of the whole application once the service declares this
// version too old. For now it shows its child unchanged.
class UpdateGate : public SingleChildFrame {
    Q_OBJECT
public:
    explicit UpdateGate(QWidget* child, QWidget* parent = nullptr) : SingleChildFrame(child, parent) {}
};
