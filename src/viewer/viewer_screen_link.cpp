// The viewer's one path by which input reaches the phone, the keyboard link's hooks and the
// input layer's hooks.
#include "viewer/viewer_screen.h"

#include "util/clock.h"
#include "viewer/pointer_input.h"
#include "viewer/touch_layer.h"
#include "widgets/toast.h"

ViewerKeyboardLink::Hooks ViewerScreen::keyboardLinkHooks() {
    return {.mounted = [this] { return mounted_; },
            .changed = [this] { changed(); },
            .shared = [this] { return shared(); },
            .toast = [this](const QString& text, ToastOptions options) { showToast(text, std::move(options)); },
            .warnDroppedCharacters = [this] { warnDroppedCharacters(); }};
}

// ---- Input

void ViewerScreen::sendInput(const StreamInput& input) { stream_->sendInput(input); }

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
        if (self) self->keyboardLink_->readOnLeaving();
    };
    // Only once the viewer has begun to connect, and only into a text field the phone reports.
    hooks.tapped = [self] {
        if (!self || !self->mounted_ || self->stream_->stage().isEmpty()) return;
        const std::optional<ImeState>& ime = self->keyboardLink_->ime();
        if (ime && (ime->shown || ime->focused)) self->raiseKeyboardForTap();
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
