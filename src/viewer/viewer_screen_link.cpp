// The viewer's keyboard link to the phone (keyboard sync, the phone's keyboard state, the
// keyboard inset), the one path by which input reaches the phone, and the clipboard bridge.
#include "viewer/viewer_screen.h"

#include "stream/typing_bridge.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/clock.h"
#include "viewer/clipboard_bridge.h"
#include "viewer/pointer_input.h"
#include "viewer/touch_layer.h"
#include "widgets/after_frame.h"
#include "widgets/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>

#include <cmath>

namespace {

constexpr double insetStep = 0.01;
constexpr qreal insetMoving = 0.5;

}  // namespace

// ---- Keyboard sync

void ViewerScreen::setKeyboardSync() { stream_->setKeyboardSync(); }

// From now on the phone takes any text: nothing typed is dropped.
void ViewerScreen::onKeyboardSyncOk() {
    if (!mounted_) return;
    typing().setPlainOnly(false);
    changed();
}

void ViewerScreen::onUnsupportedType(const QString& type) {
    if (!mounted_) return;
    if (type != u"keyboard_sync" && !type.isEmpty()) return;
    stream_->dropKeyboardSync();
    ime_.reset();
    changed();
}

void ViewerScreen::onIme(const ImeState& state) {
    if (!mounted_) return;
    ime_ = state;
    changed();
}

// ---- Keyboard inset

void ViewerScreen::syncKeyboardInset(double fraction) {
    if (!mounted_ || !stream_->link() || !insetAllowed_ || !stream_->viewersKnown()) return;
    const double inset = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    if (sentKeyboardInset_ && std::abs(inset - *sentKeyboardInset_) < insetStep) return;
    // A viewer that joins does not reset the keyboard inset of another viewer of the phone.
    if (!sentKeyboardInset_ && inset == 0 && shared()) {
        sentKeyboardInset_ = 0.0;
        return;
    }
    if (inset > 0 && keyboardAnimating()) return;
    sentKeyboardInset_ = inset;
    stream_->sendKeyboardInset(inset);
}

// While the computer's on-screen keyboard slides, the inset is asked for again after the frame.
bool ViewerScreen::keyboardAnimating() {
    const qreal bottom = QGuiApplication::inputMethod()->keyboardRectangle().height();
    const bool animating = std::abs(bottom - lastViewInsetBottom_) > insetMoving;
    lastViewInsetBottom_ = bottom;
    if (animating) {
        afterNextFrame(this, [self = QPointer(this)] {
            if (self && self->mounted_) self->changed();
        });
    }
    return animating;
}

// ---- Input

void ViewerScreen::sendInput(const StreamInput& input) { stream_->sendInput(input); }

TypingBridge& ViewerScreen::typing() {
    if (!typing_) {
        const QPointer self(this);
        typing_ = std::make_unique<TypingBridge>(
            [self](const QString& text) {
                if (self) self->sendInput(StreamInput::text(text));
            },
            [self](const QString& key) {
                if (self) self->sendInput(StreamInput::key(key));
            },
            [self](const QString&) {
                if (self) self->warnDroppedCharacters();
            });
    }
    return *typing_;
}

void ViewerScreen::onVolumeKey(const QString& key) {
    if (!mounted_) return;
    tick(HapticImpact::selection);
    sendInput(StreamInput::key(key));
}

PointerInput& ViewerScreen::pointer() {
    if (!pointer_) {
        pointer_ = new PointerInput(touch_, Clock::current(), [self = QPointer(this)](const StreamInput& input) {
            if (self && self->mounted_) self->sendInput(input);
        }, this);
    }
    return *pointer_;
}

TouchLayer* ViewerScreen::makeTouchLayer() {
    const QPointer self(this);
    TouchLayer::Hooks hooks;
    hooks.pressed = [self](bool mouse) {
        if (self && mouse && self->trayOpen()) self->closeTray();
    };
    hooks.left = [self] {
        if (self) self->readOnLeaving();
    };
    // Only once the viewer has begun to connect, and only into a text field the phone reports.
    hooks.tapped = [self] {
        if (self && self->mounted_ && !self->stream_->stage().isEmpty() && self->ime_ && (self->ime_->shown || self->ime_->focused))
            self->raiseKeyboardForTap();
    };
    hooks.gestureTapped = [self] {
        if (self && self->trayOpen()) self->closeTray();
    };
    hooks.doubleTapped = [self] {
        if (self) self->setZoom(1.0);
    };
    hooks.pinched = [self](qreal scale) {
        if (self) self->onPinch(scale);
    };
    return new TouchLayer(pointer(), std::move(hooks));
}

// ---- Clipboard bridge

ClipboardBridge& ViewerScreen::clipboard() {
    if (clipboard_) return *clipboard_;
    const QPointer self(this);
    ClipboardBridge::Hooks hooks;
    hooks.linked = [self] { return self && self->stream_->link(); };
    hooks.ask = [self] {
        if (self) self->stream_->requestClipboard();
    };
    // The clipboard says nothing of a write it refused: the text is read back.
    hooks.write = [](const QString& text) -> std::optional<QString> {
        QClipboard* board = QGuiApplication::clipboard();
        if (!board) return QStringLiteral("no clipboard");
        board->setText(text);
        if (board->text() != text) return QStringLiteral("the clipboard kept other text");
        return std::nullopt;
    };
    hooks.tell = [self](ClipboardBridge::Note note, const QString& text) {
        if (!self || !self->mounted_) return;
        Toast::Options options;
        options.icon = note == ClipboardBridge::Note::copied ? &AppIcons::copy : &AppIcons::clipboard;
        options.accent = &AppColors::gold;
        self->showToast(text, options);
    };
    clipboard_ = new ClipboardBridge(Clock::current(), std::move(hooks), this);
    return *clipboard_;
}

void ViewerScreen::readDeviceClipboard(ClipRead kind) {
    if (mounted_) clipboard().read(kind);
}

void ViewerScreen::readOnLeaving() {
    if (mounted_) clipboard().readOnLeaving();
}
