#pragma once

#include <QIcon>

// The program's icon at every size the build drew from the brand mark; the window's icon on
// desktops that take it from the application, and the tray's.
QIcon programIcon();

// Makes it the icon of every window of the process, those shown already included.
void useProgramIcon();
