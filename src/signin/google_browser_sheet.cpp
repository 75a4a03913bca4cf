#include "signin/google_browser_sheet.h"

// The browser sign-in is not built yet: it ends as a user who stopped it would.
QCoro::Task<std::optional<QString>> googleIdToken(QWidget*) { co_return std::nullopt; }
