#pragma once

#include <QString>

class AppState;
class QWidget;

inline constexpr const char* handedOverMessage = "That phone now belongs to its new owner";
inline constexpr const char* beingDeletedMessage = "That phone is being deleted";

// What a page of one phone does, from its build, when the phone cannot be found: it takes the
// phone's notice (handed over first, else gone) without notifying, and after the current
// build leaves once, while `page` is still shown: inside that phone's own window the window
// closes; elsewhere its navigator returns to its first page and a toast says why. A phone in
// neither set leaves nothing to do: the page stays, empty.
void leaveGonePhone(QWidget* page, AppState& state, const QString& deviceId);
