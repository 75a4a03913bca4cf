#pragma once

#include <QString>
#include <Qt>

#include <optional>

// The computer's keyboard for the phone's focused text field: the input method's hints for
// the field's kind, and its Enter key for the field's action.
class HostKeyboard {
public:
    HostKeyboard() = delete;

    // Hints every field has: no corrections, no suggestions, nothing learned from what is typed.
    static constexpr Qt::InputMethodHints always = Qt::ImhNoPredictiveText | Qt::ImhSensitiveData;

    static Qt::InputMethodHints typeFor(const std::optional<QString>& kind);
    static Qt::EnterKeyType actionFor(const std::optional<QString>& action);
};
