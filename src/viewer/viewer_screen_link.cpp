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
        pointer_ = new PointerInput(touch_, Clock::current(), life_.guard([this](const StreamInput& input) {
            if (mounted_) sendInput(input);
        }), this);
    }
    return *pointer_;
}

TouchLayer* ViewerScreen::makeTouchLayer() {
    TouchLayer::Hooks hooks;
    hooks.pressed = life_.guard([this](bool mouse) {
        if (mouse && trayOpen()) closeTray();
    });
    hooks.left = life_.guard([this] { keyboardLink_->readOnLeaving(); });
    // Only once the viewer has begun to connect, and only into a text field the phone reports.
    hooks.tapped = life_.guard([this] {
        if (!mounted_ || stream_->stage().isEmpty()) return;
        const std::optional<ImeState>& ime = keyboardLink_->ime();
        if (ime && (ime->shown || ime->focused)) raiseKeyboardForTap();
    });
    hooks.gestureTapped = life_.guard([this] {
        if (trayOpen()) closeTray();
    });
    hooks.doubleTapped = life_.guard([this] { setZoom(1.0); });
    hooks.pinched = life_.guard([this](qreal scale) { onPinch(scale); });
    return new TouchLayer(pointer(), std::move(hooks));
}
