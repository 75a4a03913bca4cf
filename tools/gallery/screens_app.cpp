// The main window's start: the splash before and after its spinner shows, and the placeholder
// pages it leads to (the shell, the signed-out entry, the profile and security screens).
//
// Nothing is registered yet: those screens are not built. Each becomes one entry of an
// `appScreensAdded = gallery::add({...})` initialiser here; the splash's second entry moves the
// clock past the spinner's delay in `shown`, the pages of the signed-in shell set `signedIn`.
#include "gallery_screen.h"
