#pragma once

#include "stream/stream_input.h"

#include <QString>
#include <Qt>

#include <variant>

// What the viewer does for a key that asks something of the viewer itself.
enum class AppKeyIntent {
    dismiss,
    toggleFullscreen,
    pasteText,
    copyFromDevice,
    cutFromDevice,
    toggleControls,
    rotate,
    screenshot,
    toggleSound,
    showShortcuts,
};

// A key for the phone, sent as it stands.
struct KeyToDevice {
    StreamInput input;
};
// A key for the viewer.
struct KeyForApp {
    AppKeyIntent intent;
    friend bool operator==(const KeyForApp&, const KeyForApp&) = default;
};
// Nothing to do; the key is left to the rest of the window.
struct KeyIgnored {
    friend bool operator==(const KeyIgnored&, const KeyIgnored&) = default;
};

using KeyAction = std::variant<KeyIgnored, KeyToDevice, KeyForApp>;

// A hardware key event as the viewer received it.
struct KeyStroke {
    enum class Phase { down, repeat, up };

    Phase phase = Phase::down;
    int key = 0;                              // a Qt::Key
    Qt::KeyboardModifiers modifiers = {};
    QString text;                             // the character the key produces, if any
};

// What a key pressed while a phone is on screen means: a key for the phone, a command for
// the viewer, or nothing. A pure function of the event.
class DesktopKeys {
public:
    static KeyAction actionFor(const KeyStroke& event);
};
