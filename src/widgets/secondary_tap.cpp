/*
 * Frames a content widget and attaches the right-click action to the frame itself, not to the
 * content.
 */
#include "widgets/secondary_tap.h"

SecondaryTap::SecondaryTap(QWidget* content, RightClick::Action action, QWidget* parent)
    : SingleChildFrame(content, parent) {
    setAction(std::move(action));
}

void SecondaryTap::setAction(RightClick::Action action) { RightClick::attach(this, std::move(action)); }
