#include "support/help_centre.h"

QCoro::Task<> openHelpCentre(QWidget*) { co_return; }
