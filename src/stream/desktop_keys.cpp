#include "stream/desktop_keys.h"

#include <QStringList>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Qt reports Shift+Tab as Backtab; Shift is not looked at, so it is Tab here.
bool isTab(int key) { return key == Qt::Key_Tab || key == Qt::Key_Backtab; }

// Plain keys by the phone's key name.
QString named(int key) {
    if (isTab(key)) return u"tab"_s;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:   // the numeric keypad's
        return u"enter"_s;
    case Qt::Key_Backspace: return u"backspace"_s;
    case Qt::Key_Delete: return u"delete"_s;
    case Qt::Key_Menu: return u"menu"_s;
    case Qt::Key_VolumeUp: return u"volume_up"_s;
    case Qt::Key_VolumeDown: return u"volume_down"_s;
    case Qt::Key_Back: return u"back"_s;
    case Qt::Key_HomePage: return u"home"_s;   // the browser Home key; Key_Home is the caret's
    default: return {};
    }
}

// Plain keys by Android key code.
int keycode(int key) {
    switch (key) {
    case Qt::Key_Up: return 19;
    case Qt::Key_Down: return 20;
    case Qt::Key_Left: return 21;
    case Qt::Key_Right: return 22;
    case Qt::Key_PageUp: return 92;
    case Qt::Key_PageDown: return 93;
    case Qt::Key_Home: return 122;
    case Qt::Key_End: return 123;
    default: return 0;
    }
}

// With a command modifier: the phone's buttons.
QString button(int key) {
    if (isTab(key)) return u"187"_s;   // the app switcher
    switch (key) {
    case Qt::Key_B: return u"back"_s;
    case Qt::Key_H: return u"home"_s;
    case Qt::Key_Up: return u"volume_up"_s;
    case Qt::Key_Down: return u"volume_down"_s;
    default: return {};
    }
}

// With a command modifier: word-wise editing, sent with Control held on the phone.
QString wordKey(int key) {
    switch (key) {
    case Qt::Key_Backspace: return u"backspace"_s;
    case Qt::Key_Delete: return u"112"_s;
    case Qt::Key_Left: return u"21"_s;
    case Qt::Key_Right: return u"22"_s;
    default: return {};
    }
}

std::optional<AppKeyIntent> command(int key) {
    switch (key) {
    case Qt::Key_S: return AppKeyIntent::screenshot;
    case Qt::Key_R: return AppKeyIntent::rotate;
    case Qt::Key_M: return AppKeyIntent::toggleSound;
    case Qt::Key_Slash: return AppKeyIntent::showShortcuts;
    case Qt::Key_V: return AppKeyIntent::pasteText;
    case Qt::Key_C: return AppKeyIntent::copyFromDevice;
    case Qt::Key_X: return AppKeyIntent::cutFromDevice;
    case Qt::Key_K: return AppKeyIntent::toggleControls;
    default: return std::nullopt;
    }
}

// Qt keeps no set of held keys; the event's modifiers say whether Control or the Windows
// key (Meta) is down.
bool commanding(Qt::KeyboardModifiers modifiers) {
    return modifiers.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
}

// Windows reports AltGr as Control+Alt: a printable character typed that way ("@" on a German
// layout, "ś" on a Polish one) is text, not a command.
bool altGraphText(const KeyStroke& event) {
    const auto chord = Qt::ControlModifier | Qt::AltModifier;
    if ((event.modifiers & chord) != chord || event.modifiers.testFlag(Qt::MetaModifier)) return false;
    if (event.text.isEmpty()) return false;
    const char32_t first = event.text.toUcs4().value(0);
    return QChar::isPrint(first);
}

}  // namespace

KeyAction DesktopKeys::actionFor(const KeyStroke& event) {
    if (event.phase == KeyStroke::Phase::up) return KeyIgnored{};
    const int key = event.key;
    if (key == Qt::Key_Escape) return KeyForApp{AppKeyIntent::dismiss};
    if (key == Qt::Key_F11) return KeyForApp{AppKeyIntent::toggleFullscreen};
    if (key == Qt::Key_F1) return KeyForApp{AppKeyIntent::showShortcuts};

    if (commanding(event.modifiers) && !altGraphText(event)) {
        if (const QString name = button(key); !name.isEmpty()) return KeyToDevice{StreamInput::key(name)};
        if (const QString name = wordKey(key); !name.isEmpty()) {
            return KeyToDevice{StreamInput::key(name, {u"ctrl"_s})};
        }
        if (const auto intent = command(key)) return KeyForApp{*intent};
        return KeyIgnored{};   // a command combination never reaches the phone as text
    }

    if (const QString name = named(key); !name.isEmpty()) return KeyToDevice{StreamInput::key(name)};
    if (const int code = keycode(key)) return KeyToDevice{StreamInput::key(QString::number(code))};
    if (event.text.isEmpty()) return KeyIgnored{};
    if (const char16_t first = event.text.front().unicode(); first <= 31 || first == 127) return KeyIgnored{};
    return KeyToDevice{StreamInput::text(event.text)};
}
