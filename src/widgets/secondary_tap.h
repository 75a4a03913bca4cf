#pragma once

#include "theme/single_child_frame.h"
#include "widgets/right_click.h"

// Runs an action on a right click anywhere over its content, with the press's global position
// (see RightClick). The content still sees its clicks.
class SecondaryTap : public SingleChildFrame {
    Q_OBJECT
public:
    SecondaryTap(QWidget* content, RightClick::Action action, QWidget* parent = nullptr);

    void setAction(RightClick::Action action);
};
