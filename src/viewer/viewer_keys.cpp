#include "viewer/viewer_keys.h"

#include "stream/stream_input.h"
#include "stream/typing_bridge.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "viewer/device_keyboard_field.h"
#include "viewer/paste_plan.h"
#include "widgets/app_shortcuts.h"
#include "widgets/navigator.h"
#include "widgets/shortcuts_dialog.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Qt delivers Shift+Tab and Ctrl+Shift+Tab as Backtab: for the phone they are Tab with the
// modifiers held.
KeyStroke strokeOf(const QKeyEvent* event) {
    KeyStroke stroke;
    stroke.phase = event->type() == QEvent::KeyRelease ? KeyStroke::Phase::up
                   : event->isAutoRepeat()             ? KeyStroke::Phase::repeat
                                                       : KeyStroke::Phase::down;
    stroke.key = event->key() == Qt::Key_Backtab ? Qt::Key_Tab : event->key();
    stroke.modifiers = event->modifiers();
    if (event->key() == Qt::Key_Backtab) stroke.modifiers |= Qt::ShiftModifier;
    stroke.text = event->text();
    return stroke;
}

// Control characters never go out as text, as with typed keys.
QString printable(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() > 31 && c.unicode() != 127) kept.append(c);
    }
    return kept;
}

bool isPress(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: return true;
    default: return false;
    }
}

}  // namespace

ViewerKeys::ViewerKeys(bool inWindow, Hooks hooks, QWidget* viewer)
    : QObject(viewer), inWindow_(inWindow), hooks_(std::move(hooks)), viewer_(viewer) {
    viewer->setAttribute(Qt::WA_InputMethodEnabled);
    auto* field = new DeviceKeyboardField(viewer);
    keyboardField_ = field;
    field->reseed(QString(TypingBridge::seed));
    // Its Enter (a submit) is not the field's: the key comes on to the viewer, which sends "enter".
    connect(field, &QLineEdit::textEdited, this, &ViewerKeys::onKeyboardEdit);
    // The shell's bindings leave alone every key that goes to the phone.
    AppShortcuts::addKeyHolder(viewer, [self = QPointer(this), view = QPointer(viewer)](const QWidget* receiver, const QKeyEvent* key) {
        return self && view && (receiver == view || view->isAncestorOf(receiver)) && self->claims(key);
    });
    qApp->installEventFilter(this);
}

// A viewer disposed of early or never shown must not leave a filter or key holder behind.
ViewerKeys::~ViewerKeys() { unhook(); }

void ViewerKeys::unhook() {
    qApp->removeEventFilter(this);
    AppShortcuts::removeKeyHolder(viewer_);
}

void ViewerKeys::dispose() {
    live_ = false;
    unhook();
}

// ---- Focus

DeviceKeyboardField* ViewerKeys::keyboardField() const { return keyboardField_; }

bool ViewerKeys::typing() const { return keyboardField_ && keyboardField_->hasFocus(); }

bool ViewerKeys::sideFocused() const {
    const QWidget* focused = QApplication::focusWidget();
    const QWidget* side = hooks_.sidePanel();
    return side && focused && (focused == side || side->isAncestorOf(focused));
}

// Presses left of the side panel take the keys back from it.
bool ViewerKeys::eventFilter(QObject* watched, QEvent* event) {
    if (isPress(event) && watched->isWidgetType() && live_) {
        auto* target = static_cast<QWidget*>(watched);
        if ((target == viewer_ || viewer_->isAncestorOf(target)) && sideFocused()) {
            QPoint global;
            if (event->type() == QEvent::TouchBegin) {
                const auto* touch = static_cast<QTouchEvent*>(event);
                if (!touch->points().isEmpty()) global = touch->points().constFirst().globalPosition().toPoint();
            } else {
                global = static_cast<QSinglePointEvent*>(event)->globalPosition().toPoint();
            }
            pointerDown(viewer_->window()->mapFromGlobal(global));
        }
    }
    return QObject::eventFilter(watched, event);
}

void ViewerKeys::pointerDown(QPoint windowPosition) {
    if (!sideFocused()) return;
    const QWidget* side = hooks_.sidePanel();
    const QRect panel(side->mapTo(viewer_->window(), QPoint(0, 0)), side->size());
    if (!side->isVisible() || !panel.contains(windowPosition)) viewer_->setFocus(Qt::MouseFocusReason);
}

// ---- What a key does

bool ViewerKeys::claims(const QKeyEvent* event) const {
    if (sideFocused()) return false;
    const KeyAction action = DesktopKeys::actionFor(strokeOf(event));
    if (std::holds_alternative<KeyToDevice>(action)) return !hooks_.touring();
    return std::holds_alternative<KeyForApp>(action);
}

bool ViewerKeys::onHardwareKey(const QKeyEvent* event) {
    if (sideFocused()) return false;
    const KeyAction action = DesktopKeys::actionFor(strokeOf(event));
    if (const auto* toDevice = std::get_if<KeyToDevice>(&action)) {
        if (hooks_.touring()) return false;
        hooks_.actions.send(toDevice->input);
        return true;
    }
    if (const auto* forApp = std::get_if<KeyForApp>(&action)) {
        runIntent(forApp->intent, event->isAutoRepeat());
        return true;
    }
    return false;
}

void ViewerKeys::runIntent(AppKeyIntent intent, bool repeat) {
    switch (intent) {
    case AppKeyIntent::dismiss: dismiss(repeat); break;
    case AppKeyIntent::toggleFullscreen: hooks_.actions.toggleFullscreen(); break;
    case AppKeyIntent::pasteText: pasteText(); break;
    case AppKeyIntent::copyFromDevice: copyFromDevice(); break;
    case AppKeyIntent::cutFromDevice: copyFromDevice(true); break;
    case AppKeyIntent::toggleControls:
        // A phone window draws no tray: arming it there would only make the next Esc leave.
        if (inWindow_) break;
        if (hooks_.trayOpen()) hooks_.closeTray();
        else hooks_.openTray();
        break;
    case AppKeyIntent::rotate: rotateStep(); break;
    case AppKeyIntent::screenshot: hooks_.actions.screenshot(); break;
    case AppKeyIntent::toggleSound: hooks_.actions.toggleSound(); break;
    case AppKeyIntent::showShortcuts: detach(showShortcutsDialog(viewer_, true), QStringLiteral("viewer[input]")); break;
    }
}

void ViewerKeys::onCommit(const QString& committed) {
    if (sideFocused() || hooks_.touring()) return;
    const QString text = printable(committed);
    if (!text.isEmpty()) hooks_.actions.send(StreamInput::text(text));
}

// ---- Esc

// From a bare picture the first Esc opens the tray and says so; the second, with the tray
// open, leaves. A held Esc never leaves: its repeats only put things away.
void ViewerKeys::dismiss(bool repeat) {
    if (leaving_) return;
    const bool tour = hooks_.touring();
    const bool typingNow = typing();
    if (!dismissOne()) {
        if (!repeat) leave();
        return;
    }
    if (tour || (typingNow && !hooks_.trayOpen())) return;
    Toast::Options options;
    options.icon = &AppIcons::keyboard;
    hooks_.toast(escAgainText, options);
}

bool ViewerKeys::dismissOne() {
    if (hooks_.touring()) {
        hooks_.finishTour();
        return true;
    }
    if (typing()) {
        putKeyboardAway();
        return true;
    }
    if (hooks_.trayOpen()) return false;
    hooks_.openTray();
    return true;
}

// The phone's last screen is kept first, but never holds the leaving up for long.
void ViewerKeys::leave() {
    if (leaving_) return;
    leaving_ = true;
    life_.start(hooks_.keepLastScreen(), QStringLiteral("viewer[last screen]"), [this] {
        if (live_) leaveNow();
    });
}

// By now the viewer may have gone from the top some other way: it pops only itself, never the
// page under it.
void ViewerKeys::leaveNow() {
    if (hooks_.close) {
        const std::function<void()> close = hooks_.close;   // closing may take the viewer with it
        close();
        return;
    }
    Navigator* navigator = Navigator::of(viewer_);
    QWidget* top = navigator ? navigator->top() : nullptr;
    if (top && (top == viewer_ || top->isAncestorOf(viewer_)) && navigator->maybePop()) return;
    leaving_ = false;   // the page stayed (or was not ours to pop): a later Esc may try again
}

// ---- The hidden keyboard field

void ViewerKeys::onKeyboardEdit(const QString& text) {
    TypingBridge& bridge = hooks_.typing();
    bridge.update(text);
    if (text.isEmpty() || bridge.last().size() > TypingBridge::reseedAbove) {
        const QString seed = bridge.reset();
        if (keyboardField_) keyboardField_->reseed(seed);
    }
}

void ViewerKeys::warnDroppedCharacters() {
    if (droppedWarned_ || !live_) return;
    droppedWarned_ = true;
    Toast::Options options;
    options.icon = &AppIcons::lock;
    options.accent = &AppColors::warning;
    hooks_.toast(droppedText, options);
}

void ViewerKeys::putKeyboardAway() {
    if (typing()) viewer_->setFocus(Qt::OtherFocusReason);
    hooks_.changed();
    if (hooks_.imeShown()) hooks_.actions.send(StreamInput::key(QStringLiteral("back")));
    hooks_.dismissIme();
}

// ---- Paste, copy, cut

void ViewerKeys::pasteText() {
    QClipboard* board = QGuiApplication::clipboard();
    if (!board) {
        qDebug().noquote() << QStringLiteral("viewer[clipboard]: could not read this clipboard (no clipboard)");
        if (live_) {
            Toast::Options options;
            options.icon = &AppIcons::clipboard;
            options.accent = &AppColors::gold;
            hooks_.toast(clipboardUnreadText, options);
        }
        return;
    }
    const QString text = board->text();
    if (text.isEmpty() || !live_) return;
    PastePlan plan = PastePlan::of(text);
    hooks_.pasted(std::move(plan.lines));
    for (const StreamInput& input : std::as_const(plan.inputs)) hooks_.actions.send(input);
    if (plan.shortened) {
        Toast::Options options;
        options.icon = &AppIcons::clipboard;
        options.accent = &AppColors::gold;
        hooks_.toast(pasteShortenedText, options);
    }
}

// The phone's own copy or cut key, then its clipboard a moment later.
void ViewerKeys::copyFromDevice(bool cut) {
    if (!hooks_.linked()) return;
    hooks_.actions.send(StreamInput::key(cut ? QStringLiteral("277") : QStringLiteral("278")));
    hooks_.readClipboardSoon();
}

// ---- Rotation and the haptic tick

void ViewerKeys::rotateStep() {
    rotation_ = (rotation_ + 1) % 4;
    tick(HapticImpact::selection);
    if (hooks_.canSetRotation()) hooks_.actions.send(StreamInput::orientation(rotation_));
    else hooks_.actions.send(StreamInput::rotate());
    if (!live_) return;
    hooks_.turned(rotation_);
}

void ViewerKeys::tick(HapticImpact kind) {
    if (hooks_.hapticsOn()) Haptics::impact(kind);
}
