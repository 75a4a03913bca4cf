/*
 * Checks the table that turns a key stroke in the desktop viewer into one of three outcomes: an
 * input message for the phone, an intent for the viewer itself, or nothing. Each case passes a
 * stroke to DesktopKeys::actionFor, and describe() flattens the answer into one line of text, so
 * all three outcomes compare as strings and a mismatch is readable. The expected side is built by
 * small helpers that yield the same form. No state passes from one case to the next, so their
 * order is free.
 */
#include "stream/desktop_keys.h"

#include "support/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using Phase = KeyStroke::Phase;

constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

// The answer as one line: "ignored", "app 2", or the input message's JSON.
QString describe(const KeyAction& action) {
    if (std::holds_alternative<KeyIgnored>(action)) return QStringLiteral("ignored");
    // The intent is printed as its number, so a failure shows for example "app 2" and has to be
    // looked up in the enum.
    if (const auto* app = std::get_if<KeyForApp>(&action)) return QStringLiteral("app %1").arg(int(app->intent));
    // Whatever is neither ignored nor for the app must be a KeyToDevice; std::get throws if
    // another alternative is ever added to the variant.
    return QString::fromUtf8(QJsonDocument(std::get<KeyToDevice>(action).input.body()).toJson(QJsonDocument::Compact));
}

// Goes through describe() too, so reordering the intents changes both sides alike and breaks no
// case.
QString app(AppKeyIntent intent) { return describe(KeyForApp{intent}); }
// Written out by hand, so these cases pin the exact message. Qt's JSON objects keep their names
// sorted, which is why "key" stands before "type".
QString key(const char* name) { return QStringLiteral(R"({"key":"%1","type":"key"})").arg(QLatin1String(name)); }
// The same message with ctrl passed on to the phone; "modifiers" sorts between the other two
// names.
QString wordKey(const char* name) {
    return QStringLiteral(R"({"key":"%1","modifiers":["ctrl"],"type":"key"})").arg(QLatin1String(name));
}
// Built with the real StreamInput::text, which takes care of escaping. These cases therefore check
// which text is sent, not how the message spells it.
QString text(const QString& typed) { return describe(KeyToDevice{StreamInput::text(typed)}); }

struct KeyCase {
    const char* name;
    // The stroke in order: phase, Qt key code, modifiers and the text the key produced. The text
    // may be empty or a control character even for a key that has a meaning.
    KeyStroke event;
    QString expected;
};

TEST(DesktopKeys, MapsEachKeyToThePhoneTheViewerOrNothing) {
    // The cases fix which rule wins. Known keys go by code before text: Delete is sent although
    // its text is \x7f, which as a bare character is ignored. Ctrl or Meta makes a stroke a
    // command, and one without a meaning is dropped instead of typed. Ctrl+Alt with a printable
    // character is the exception, since AltGr arrives that way: with "ś" the S key types, with no
    // text it takes a screenshot, and with \x01 the A key is ignored. A repeat acts like a press,
    // and a release does nothing.
    const KeyCase cases[] = {
        {"escape with control still dismisses", {Phase::down, Qt::Key_Escape, ctrl, QStringLiteral("\x1b")}, app(AppKeyIntent::dismiss)},
        {"F11 ignores modifiers", {Phase::down, Qt::Key_F11, Qt::ShiftModifier | ctrl, {}}, app(AppKeyIntent::toggleFullscreen)},
        {"F1", {Phase::down, Qt::Key_F1, Qt::MetaModifier, {}}, app(AppKeyIntent::showShortcuts)},
        {"enter", {Phase::down, Qt::Key_Return, none, QStringLiteral("\r")}, key("enter")},
        {"keypad enter", {Phase::down, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r")}, key("enter")},
        {"backspace", {Phase::down, Qt::Key_Backspace, none, QStringLiteral("\b")}, key("backspace")},
        {"delete", {Phase::down, Qt::Key_Delete, none, QStringLiteral("\x7f")}, key("delete")},
        {"tab", {Phase::down, Qt::Key_Tab, none, QStringLiteral("\t")}, key("tab")},
        {"shift+tab arrives as backtab", {Phase::down, Qt::Key_Backtab, Qt::ShiftModifier, {}}, key("tab")},
        {"context menu key", {Phase::down, Qt::Key_Menu, none, {}}, key("menu")},
        {"volume up key", {Phase::down, Qt::Key_VolumeUp, none, {}}, key("volume_up")},
        {"volume down key", {Phase::down, Qt::Key_VolumeDown, none, {}}, key("volume_down")},
        {"browser back", {Phase::down, Qt::Key_Back, none, {}}, key("back")},
        {"browser home", {Phase::down, Qt::Key_HomePage, none, {}}, key("home")},
        {"up", {Phase::down, Qt::Key_Up, none, {}}, key("19")},
        {"down", {Phase::down, Qt::Key_Down, none, {}}, key("20")},
        {"left", {Phase::down, Qt::Key_Left, none, {}}, key("21")},
        {"right", {Phase::down, Qt::Key_Right, none, {}}, key("22")},
        {"page up", {Phase::down, Qt::Key_PageUp, none, {}}, key("92")},
        {"page down", {Phase::down, Qt::Key_PageDown, none, {}}, key("93")},
        {"home is the caret key, not the phone's", {Phase::down, Qt::Key_Home, none, {}}, key("122")},
        {"end", {Phase::down, Qt::Key_End, none, {}}, key("123")},
        {"ctrl+B", {Phase::down, Qt::Key_B, ctrl, QStringLiteral("\x02")}, key("back")},
        {"ctrl+H", {Phase::down, Qt::Key_H, ctrl, QStringLiteral("\x08")}, key("home")},
        {"ctrl+tab", {Phase::down, Qt::Key_Tab, ctrl, QStringLiteral("\t")}, key("187")},
        {"ctrl+up", {Phase::down, Qt::Key_Up, ctrl, {}}, key("volume_up")},
        {"ctrl+down", {Phase::down, Qt::Key_Down, ctrl, {}}, key("volume_down")},
        {"ctrl+backspace", {Phase::down, Qt::Key_Backspace, ctrl, {}}, wordKey("backspace")},
        {"ctrl+delete", {Phase::down, Qt::Key_Delete, ctrl, {}}, wordKey("112")},
        {"ctrl+left", {Phase::down, Qt::Key_Left, ctrl, {}}, wordKey("21")},
        {"ctrl+right", {Phase::down, Qt::Key_Right, ctrl, {}}, wordKey("22")},
        {"ctrl+S", {Phase::down, Qt::Key_S, ctrl, QStringLiteral("\x13")}, app(AppKeyIntent::screenshot)},
        {"ctrl+R", {Phase::down, Qt::Key_R, ctrl, {}}, app(AppKeyIntent::rotate)},
        {"ctrl+M", {Phase::down, Qt::Key_M, ctrl, {}}, app(AppKeyIntent::toggleSound)},
        {"ctrl+slash", {Phase::down, Qt::Key_Slash, ctrl, {}}, app(AppKeyIntent::showShortcuts)},
        {"ctrl+V", {Phase::down, Qt::Key_V, ctrl, QStringLiteral("\x16")}, app(AppKeyIntent::pasteText)},
        {"meta+V: the Windows key commands too", {Phase::down, Qt::Key_V, Qt::MetaModifier, QStringLiteral("v")}, app(AppKeyIntent::pasteText)},
        {"ctrl+C", {Phase::down, Qt::Key_C, ctrl, {}}, app(AppKeyIntent::copyFromDevice)},
        {"ctrl+X", {Phase::down, Qt::Key_X, ctrl, {}}, app(AppKeyIntent::cutFromDevice)},
        {"ctrl+K", {Phase::down, Qt::Key_K, ctrl, {}}, app(AppKeyIntent::toggleControls)},
        {"ctrl+A never reaches the phone", {Phase::down, Qt::Key_A, ctrl, QStringLiteral("\x01")}, QStringLiteral("ignored")},
        {"meta with a character is still a command", {Phase::down, Qt::Key_A, Qt::MetaModifier, QStringLiteral("a")}, QStringLiteral("ignored")},
        {"AltGr arrives as ctrl+alt and types its character", {Phase::down, Qt::Key_Q, ctrl | Qt::AltModifier, QStringLiteral("@")}, text(QStringLiteral("@"))},
        {"AltGr+S on a Polish layout is text, not a screenshot", {Phase::down, Qt::Key_S, ctrl | Qt::AltModifier, QStringLiteral("\u015B")}, text(QStringLiteral("\u015B"))},
        {"ctrl+alt+S without a character is still a command", {Phase::down, Qt::Key_S, ctrl | Qt::AltModifier, {}}, app(AppKeyIntent::screenshot)},
        {"ctrl+alt with a control character is no text", {Phase::down, Qt::Key_A, ctrl | Qt::AltModifier, QStringLiteral("\x01")}, QStringLiteral("ignored")},
        {"A", {Phase::down, Qt::Key_A, none, QStringLiteral("a")}, text(QStringLiteral("a"))},
        {"shifted letter sends its character", {Phase::down, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A")}, text(QStringLiteral("A"))},
        {"an Alt character is sent as text", {Phase::down, Qt::Key_E, Qt::AltModifier, QStringLiteral("€")}, text(QStringLiteral("€"))},
        {"a character beyond the BMP", {Phase::down, 0, none, QStringLiteral("😀")}, text(QStringLiteral("😀"))},
        {"repeat of backspace", {Phase::repeat, Qt::Key_Backspace, none, QStringLiteral("\b")}, key("backspace")},
        {"repeat of a letter", {Phase::repeat, Qt::Key_B, none, QStringLiteral("b")}, text(QStringLiteral("b"))},
        {"key-up of backspace", {Phase::up, Qt::Key_Backspace, none, QStringLiteral("\b")}, QStringLiteral("ignored")},
        {"key-up of escape", {Phase::up, Qt::Key_Escape, none, {}}, QStringLiteral("ignored")},
        {"no character", {Phase::down, Qt::Key_Shift, Qt::ShiftModifier, {}}, QStringLiteral("ignored")},
        {"a control character", {Phase::down, Qt::Key_unknown, none, QStringLiteral("\x1f")}, QStringLiteral("ignored")},
        {"DEL as a character", {Phase::down, Qt::Key_unknown, none, QStringLiteral("\x7f")}, QStringLiteral("ignored")},
        {"space", {Phase::down, Qt::Key_Space, none, QStringLiteral(" ")}, text(QStringLiteral(" "))},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since every row fails on the same line below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(DesktopKeys::actionFor(c.event)), c.expected);
    }
}

}  // namespace
