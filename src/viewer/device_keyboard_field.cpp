/*
 * Turns the phone's report on its focused text field into input-method hints, an Enter key and an
 * echo mode on a one-pixel line edit. follow() applies them, inputMethodQuery() hands out the
 * Enter key, and an event filter on the parent keeps the pixel in place.
 */
#include "viewer/device_keyboard_field.h"

#include "stream/ime_state.h"
#include "viewer/host_keyboard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>

DeviceKeyboardField::DeviceKeyboardField(QWidget* parent) : QLineEdit(parent) {
    setObjectName(key);
    setAccessibleName(name);
    setFrame(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Reached only where the user puts it: the viewer's keys refuse to step into it.
    setFocusPolicy(Qt::ClickFocus);
    follow(std::nullopt);
    if (parent) {
        parent->installEventFilter(this);
        // In a parent 800 high, y is 799. The field places itself, so eventFilter() must repeat
        // this whenever the parent's size changes.
        setGeometry(0, parent->height() - 1, 1, 1);
    }
}

bool DeviceKeyboardField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(0, parentWidget()->height() - 1, 1, 1);
    return QLineEdit::eventFilter(watched, event);
}

void DeviceKeyboardField::follow(const std::optional<ImeState>& ime) {
    // With no report this is false, and the lookups below get nothing: no type hints, and Done as
    // the Enter key.
    const bool secure = ime && ime->secure;
    Qt::InputMethodHints hints = HostKeyboard::always | HostKeyboard::typeFor(ime ? ime->kind : std::nullopt);
    if (secure) hints |= Qt::ImhHiddenText;
    const Qt::EnterKeyType enter = HostKeyboard::actionFor(ime ? ime->action : std::nullopt);
    const EchoMode echo = secure ? Password : Normal;
    if (hints == inputMethodHints() && enter == enterKey_ && echo == echoMode()) return;
    setInputMethodHints(hints);
    // Stored before update() below, which makes the input method ask inputMethodQuery() for it
    // again.
    enterKey_ = enter;
    setEchoMode(echo);
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImHints | Qt::ImEnterKeyType);
}

void DeviceKeyboardField::reseed(const QString& seed) {
    setText(seed);
    setCursorPosition(int(seed.size()));
}

QVariant DeviceKeyboardField::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnterKeyType) return int(enterKey_);
    return QLineEdit::inputMethodQuery(query);
}

// Invisible: neither text nor caret is drawn.
void DeviceKeyboardField::paintEvent(QPaintEvent*) {}
