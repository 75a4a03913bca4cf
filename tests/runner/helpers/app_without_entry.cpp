#include <QtGlobal>

// A stand-in for the application library that loads but exports no entry.
extern "C" Q_DECL_EXPORT int orvane_app_build() { return 1; }
