#pragma once

#include "theme/single_child_frame.h"

// Shows only the date-of-birth screen while the signed-in account lacks a date of birth. For
// now it shows its child unchanged.
class DateOfBirthGate : public SingleChildFrame {
    Q_OBJECT
public:
    explicit DateOfBirthGate(QWidget* child, QWidget* parent = nullptr) : SingleChildFrame(child, parent) {}
};
