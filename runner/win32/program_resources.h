#ifndef ORVANE_PROGRAM_RESOURCES_H
#define ORVANE_PROGRAM_RESOURCES_H

// The program's resources, named by the resource script and by the window. A guard rather than
// "#pragma once": the resource compiler reads this file too.
#define ORVANE_PROGRAM_ICON 101

#endif
