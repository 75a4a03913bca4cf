// The viewer's keys: its focus, what a key does (for the phone, for the viewer, or left to the
// window), Esc, the hidden keyboard field, paste, copy and cut, rotation and the haptic tick.
#include "viewer/viewer_screen.h"

#include "state/app_state.h"
#include "state/preferences_area.h"
#include "stream/gateway_connection.h"
#include "stream/typing_bridge.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/time_bound.h"
#include "viewer/clipboard_bridge.h"
#include "viewer/device_keyboard_field.h"
#include "viewer/paste_plan.h"
#include "viewer/pointer_input.h"
#include "viewer/viewer_side_panel.h"
#include "widgets/app_shortcuts.h"
#include "widgets/navigator.h"
#include "widgets/shortcuts_dialog.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QInputMethodEvent>
#include <QKeyEvent>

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

// ---- Focus

DeviceKeyboardField* ViewerScreen::keyboardField() const { return keyboardField_; }

void ViewerScreen::buildKeys() {
    setAttribute(Qt::WA_InputMethodEnabled);
    auto* field = new DeviceKeyboardField(this);
    keyboardField_ = field;
    field->reseed(QString(TypingBridge::seed));
    // Its Enter (a submit) is not the field's: the key comes on to the viewer, which sends "enter".
    connect(field, &QLineEdit::textEdited, this, &ViewerScreen::onKeyboardEdit);
    copyDelay_ = timer(true);
    connect(copyDelay_, &ClockTimer::timeout, this, [this] {
        if (mounted_) readDeviceClipboard(ClipRead::copy);
    });
    // The shell's bindings leave alone every key that goes to the phone.
    AppShortcuts::addKeyHolder(this, [self = QPointer(this)](const QWidget* receiver, const QKeyEvent* key) {
        return self && (receiver == self || self->isAncestorOf(receiver)) && self->claims(key);
    });
    qApp->installEventFilter(this);
}

void ViewerScreen::disposeKeys() {
    qApp->removeEventFilter(this);
    AppShortcuts::removeKeyHolder(this);
    if (copyDelay_) copyDelay_->stop();
    if (clipboard_) clipboard_->stop();
    if (pointer_) pointer_->stop();
}

bool ViewerScreen::sideFocused() const {
    const QWidget* focused = QApplication::focusWidget();
    const QWidget* side = columns_->sidePanel();
    return side && focused && (focused == side || side->isAncestorOf(focused));
}

// Presses left of the side panel take the keys back from it.
bool ViewerScreen::eventFilter(QObject* watched, QEvent* event) {
    if (isPress(event) && watched->isWidgetType() && mounted_) {
        auto* target = static_cast<QWidget*>(watched);
        if ((target == this || isAncestorOf(target)) && sideFocused()) {
            QPoint global;
            if (event->type() == QEvent::TouchBegin) {
                const auto* touch = static_cast<QTouchEvent*>(event);
                if (!touch->points().isEmpty()) global = touch->points().constFirst().globalPosition().toPoint();
            } else {
                global = static_cast<QSinglePointEvent*>(event)->globalPosition().toPoint();
            }
            pointerDown(window()->mapFromGlobal(global));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ViewerScreen::pointerDown(QPoint windowPosition) {
    if (!sideFocused()) return;
    const QWidget* side = columns_->sidePanel();
    const QRect panel(side->mapTo(window(), QPoint(0, 0)), side->size());
    if (!side->isVisible() || !panel.contains(windowPosition)) setFocus(Qt::MouseFocusReason);
}

bool ViewerScreen::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && claims(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// Tab goes to the phone; the viewer's focus never steps on to another control. The side
// panel keeps its own order.
bool ViewerScreen::focusNextPrevChild(bool next) {
    if (sideFocused()) return QWidget::focusNextPrevChild(next);
    return false;
}

void ViewerScreen::keyPressEvent(QKeyEvent* event) {
    if (onHardwareKey(event)) event->accept();
    else event->ignore();
}

// ---- What a key does

bool ViewerScreen::claims(const QKeyEvent* event) const {
    if (sideFocused()) return false;
    const KeyAction action = DesktopKeys::actionFor(strokeOf(event));
    if (std::holds_alternative<KeyToDevice>(action)) return !touring();
    return std::holds_alternative<KeyForApp>(action);
}

bool ViewerScreen::onHardwareKey(const QKeyEvent* event) {
    if (sideFocused()) return false;
    const KeyAction action = DesktopKeys::actionFor(strokeOf(event));
    if (const auto* toDevice = std::get_if<KeyToDevice>(&action)) {
        if (touring()) return false;
        sendInput(toDevice->input);
        return true;
    }
    if (const auto* forApp = std::get_if<KeyForApp>(&action)) {
        runIntent(forApp->intent, event->isAutoRepeat());
        return true;
    }
    return false;
}

void ViewerScreen::runIntent(AppKeyIntent intent, bool repeat) {
    switch (intent) {
    case AppKeyIntent::dismiss: dismiss(repeat); break;
    case AppKeyIntent::toggleFullscreen: toggleFullscreen(); break;
    case AppKeyIntent::pasteText: pasteText(); break;
    case AppKeyIntent::copyFromDevice: copyFromDevice(); break;
    case AppKeyIntent::cutFromDevice: copyFromDevice(true); break;
    case AppKeyIntent::toggleControls:
        // A phone window draws no tray: arming it there would only make the next Esc leave.
        if (chrome_ == ViewerChrome::window) break;
        if (trayOpen()) closeTray();
        else openTray();
        break;
    case AppKeyIntent::rotate: rotateStep(); break;
    case AppKeyIntent::screenshot: screenshot(); break;
    case AppKeyIntent::toggleSound: toggleAudio(); break;
    case AppKeyIntent::showShortcuts: detach(showShortcutsDialog(this, true), QStringLiteral("viewer[input]")); break;
    }
}

// Input methods commit composed text here; what they are still composing sends nothing.
void ViewerScreen::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    if (sideFocused() || touring()) return;
    const QString text = printable(event->commitString());
    if (!text.isEmpty()) sendInput(StreamInput::text(text));
}

QVariant ViewerScreen::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImHints: return int(Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    case Qt::ImCursorRectangle: return QRect(0, height() - 1, 1, 1);
    default: return QWidget::inputMethodQuery(query);
    }
}

// ---- Esc

// From a bare picture the first Esc opens the tray and says so; the second, with the tray
// open, leaves. A held Esc never leaves: its repeats only put things away.
void ViewerScreen::dismiss(bool repeat) {
    if (leaving_) return;
    const bool tour = touring();
    const bool typing = keyboardField_ && keyboardField_->hasFocus();
    if (!dismissOne()) {
        if (!repeat) leave();
        return;
    }
    if (tour || (typing && !trayOpen())) return;
    Toast::Options options;
    options.icon = &AppIcons::keyboard;
    showToast(escAgainText, options);
}

// The viewer's messages are about the phone: they sit over its picture, clear of a sidebar
// beside the viewer, of the viewer's own columns, its keys and its tray.
void ViewerScreen::showToast(const QString& text, ToastOptions options) {
    options.over = [self = QPointer(this)] { return self ? self->hintArea() : QRect(); };
    Toast::show(this, text, std::move(options));
}

bool ViewerScreen::dismissOne() {
    if (touring()) {
        tour_->finish();
        return true;
    }
    if (keyboardField_ && keyboardField_->hasFocus()) {
        putKeyboardAway();
        return true;
    }
    if (trayOpen()) return false;
    openTray();
    return true;
}

void ViewerScreen::leave() {
    if (leaving_) return;
    leaving_ = true;
    detach(leaveAfterSaving(), QStringLiteral("viewer[last screen]"));
}

// The phone's last screen is kept first, but never holds the leaving up for long. By then
// the viewer may have gone from the top some other way: it pops only itself, never the
// page under it.
QCoro::Task<> ViewerScreen::leaveAfterSaving() {
    QPointer self(this);
    co_await keepLastScreenBeforeLeaving();
    if (!self || !self->mounted_) co_return;
    if (onClose_) {
        const OnClose close = onClose_;   // closing may take the viewer with it
        close();
        co_return;
    }
    Navigator* navigator = Navigator::of(this);
    QWidget* top = navigator ? navigator->top() : nullptr;
    if (top && (top == this || top->isAncestorOf(this)) && navigator->maybePop()) co_return;
    leaving_ = false;   // the page stayed (or was not ours to pop): a later Esc may try again
}

QCoro::Task<> ViewerScreen::keepLastScreenBeforeLeaving() {
    QPointer self(this);
    try {
        co_await withinTime(keepLastScreen(true), leaveSaveLimit);
    } catch (...) {
        // A screen that could not be kept must not keep the user in.
        if (self) log(QStringLiteral("last screen"), QStringLiteral("could not keep it (") + describeException(std::current_exception()) + u')');
    }
}

// ---- The hidden keyboard field

void ViewerScreen::onKeyboardEdit(const QString& text) {
    TypingBridge& bridge = typing();
    bridge.update(text);
    if (text.isEmpty() || bridge.last().size() > TypingBridge::reseedAbove) {
        const QString seed = bridge.reset();
        if (keyboardField_) keyboardField_->reseed(seed);
    }
}

void ViewerScreen::warnDroppedCharacters() {
    if (droppedWarned_ || !mounted_) return;
    droppedWarned_ = true;
    Toast::Options options;
    options.icon = &AppIcons::lock;
    options.accent = &AppColors::warning;
    showToast(droppedText, options);
}

void ViewerScreen::putKeyboardAway() {
    if (keyboardField_ && keyboardField_->hasFocus()) setFocus(Qt::OtherFocusReason);
    changed();
    if (ime_ && ime_->shown) sendInput(StreamInput::key(QStringLiteral("back")));
    if (gateway_) gateway_->dismissIme();
}

// ---- Paste, copy, cut

void ViewerScreen::pasteText() {
    QClipboard* board = QGuiApplication::clipboard();
    if (!board) {
        qDebug().noquote() << QStringLiteral("viewer[clipboard]: could not read this clipboard (no clipboard)");
        if (mounted_) {
            Toast::Options options;
            options.icon = &AppIcons::clipboard;
            options.accent = &AppColors::gold;
            showToast(clipboardUnreadText, options);
        }
        return;
    }
    const QString text = board->text();
    if (text.isEmpty() || !mounted_) return;
    PastePlan plan = PastePlan::of(text);
    clipboard().setPasted(std::move(plan.lines));
    for (const StreamInput& input : std::as_const(plan.inputs)) sendInput(input);
    if (plan.shortened) {
        Toast::Options options;
        options.icon = &AppIcons::clipboard;
        options.accent = &AppColors::gold;
        showToast(pasteShortenedText, options);
    }
}

// The phone's own copy or cut key, then its clipboard a moment later.
void ViewerScreen::copyFromDevice(bool cut) {
    if (!gateway_) return;
    sendInput(StreamInput::key(cut ? QStringLiteral("277") : QStringLiteral("278")));
    copyDelay_->stop();
    copyDelay_->start(copyDelay);
}

// ---- Rotation and the haptic tick

void ViewerScreen::rotateStep() {
    rotation_ = (rotation_ + 1) % 4;
    tick(HapticImpact::selection);
    if (gateway_ && gateway_->canSetRotation()) sendInput(StreamInput::orientation(rotation_));
    else sendInput(StreamInput::rotate());
    if (!mounted_) return;
    pngTurns_ = rotation_;
    changed();
}

void ViewerScreen::tick(HapticImpact kind) {
    if (!app_ || app_->preferences().preferences().haptics) Haptics::impact(kind);
}
