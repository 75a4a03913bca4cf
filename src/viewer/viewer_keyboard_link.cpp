/*
 * Carries text, keyboard state and clipboard between the computer and the phone's stream. Each
 * link goes through linkOpened, which shuts the gate for insets, then negotiated, which opens it
 * and starts the inset afresh. The typing and clipboard bridges are made on first use and call
 * back through lifetime guards or a QPointer. The keyboard sync and ime handlers do nothing once
 * the mounted hook says no, and otherwise report through the changed hook.
 */
#include "viewer/viewer_keyboard_link.h"

#include "stream/phone_stream.h"
#include "stream/typing_bridge.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/clock.h"
#include "viewer/clipboard_bridge.h"
#include "widgets/after_frame.h"
#include "widgets/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Compared with the last recorded inset, not the last one asked for, so slow drift still adds up:
// after 0.400, 0.405 is skipped and 0.411 is sent.
constexpr double insetStep = 0.01;
constexpr qreal insetMoving = 0.5;

}  // namespace

ViewerKeyboardLink::ViewerKeyboardLink(PhoneStream& stream, Hooks hooks, QWidget* viewer)
    : QObject(viewer), stream_(stream), hooks_(std::move(hooks)), viewer_(viewer) {
    copyDelay_ = stream_.clock().createTimer(this);
    copyDelay_->setSingleShot(true);
    // The viewer may have gone during the delay, so mounted is asked when the timer fires.
    connect(copyDelay_, &ClockTimer::timeout, this, [this] {
        if (hooks_.mounted()) readDeviceClipboard(ClipRead::copy);
    });
}

// Defined here because the unique_ptr needs the whole TypingBridge type to delete it.
ViewerKeyboardLink::~ViewerKeyboardLink() = default;

// ---- Keyboard sync

void ViewerKeyboardLink::linkOpened() {
    stream_.setKeyboardSync();
    insetAllowed_ = false;
}

// Every new link gets its first inset.
void ViewerKeyboardLink::negotiated() {
    insetAllowed_ = true;
    // A value kept from the previous link would make an equal inset look already sent, and the new
    // link would never get it.
    sentKeyboardInset_.reset();
    syncKeyboardInset(0);
}

// From now on the phone takes any text: nothing typed is dropped.
void ViewerKeyboardLink::onKeyboardSyncOk() {
    if (!hooks_.mounted()) return;
    // This makes the bridge if nothing has been typed yet, so the setting is there for the first
    // text.
    typing().setPlainOnly(false);
    hooks_.changed();
}

void ViewerKeyboardLink::onUnsupportedType(const QString& type) {
    if (!hooks_.mounted()) return;
    // An empty type counts as a refusal of keyboard sync too; any other named type is ignored.
    if (type != u"keyboard_sync" && !type.isEmpty()) return;
    stream_.dropKeyboardSync();
    ime_.reset();
    hooks_.changed();
}

void ViewerKeyboardLink::onIme(const ImeState& state) {
    if (!hooks_.mounted()) return;
    ime_ = state;
    hooks_.changed();
}

void ViewerKeyboardLink::forgetIme() { ime_.reset(); }

// ---- Keyboard inset

void ViewerKeyboardLink::syncKeyboardInset(double fraction) {
    if (!hooks_.mounted() || !stream_.link() || !insetAllowed_ || !stream_.viewersKnown()) return;
    // NaN would pass through clamp unchanged, so non-finite values become 0 first; 1.3 becomes 1.
    const double inset = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    if (sentKeyboardInset_ && std::abs(inset - *sentKeyboardInset_) < insetStep) return;
    // A viewer that joins does not reset the keyboard inset of another viewer of the phone.
    if (!sentKeyboardInset_ && inset == 0 && hooks_.shared()) {
        // Recorded though not sent: later zeros then stop at the step test, while a real raise
        // still goes out.
        sentKeyboardInset_ = 0.0;
        return;
    }
    // Only a raised inset waits for the keyboard to settle; zero goes at once. Nothing is recorded
    // here, so the next call judges the inset again.
    if (inset > 0 && keyboardAnimating()) return;
    sentKeyboardInset_ = inset;
    stream_.sendKeyboardInset(inset);
}

// While the computer's on-screen keyboard slides, the inset is asked for again after the frame.
bool ViewerKeyboardLink::keyboardAnimating() {
    const qreal bottom = QGuiApplication::inputMethod()->keyboardRectangle().height();
    const bool animating = std::abs(bottom - lastViewInsetBottom_) > insetMoving;
    // Each call compares with the one before: 0 then 300 counts as moving, 300 then 300 as
    // settled, and the inset is sent.
    lastViewInsetBottom_ = bottom;
    if (animating) {
        afterNextFrame(viewer_, life_.guard([this] {
            if (hooks_.mounted()) hooks_.changed();
        }));
    }
    return animating;
}

void ViewerKeyboardLink::lowerInsetOnLeaving() {
    // Needs the link still up, so it has to run before the stream is closed.
    if (stream_.link() && sentKeyboardInset_ && *sentKeyboardInset_ > 0 && !hooks_.shared()) stream_.sendKeyboardInset(0);
}

// ---- Typing

TypingBridge& ViewerKeyboardLink::typing() {
    if (!typing_) {
        typing_ = std::make_unique<TypingBridge>(
            life_.guard([this](const QString& text) { stream_.sendInput(StreamInput::text(text)); }),
            life_.guard([this](const QString& key) { stream_.sendInput(StreamInput::key(key)); }),
            life_.guard([this](const QString&) { hooks_.warnDroppedCharacters(); }));
    }
    return *typing_;
}

// ---- Clipboard bridge

ClipboardBridge& ViewerKeyboardLink::clipboard() {
    if (clipboard_) return *clipboard_;
    ClipboardBridge::Hooks hooks;
    // A question, which a guard cannot answer for.
    hooks.linked = [self = QPointer(this)] { return self && self->stream_.link(); };
    hooks.ask = life_.guard([this] { stream_.requestClipboard(); });
    // The clipboard says nothing of a write it refused: the text is read back.
    hooks.write = [](const QString& text) -> std::optional<QString> {
        QClipboard* board = QGuiApplication::clipboard();
        if (!board) return QStringLiteral("no clipboard");
        board->setText(text);
        // A returned text is the reason for failure; nullopt means the clipboard holds what was
        // written.
        if (board->text() != text) return QStringLiteral("the clipboard kept other text");
        return std::nullopt;
    };
    hooks.tell = life_.guard([this](ClipboardBridge::Note note, const QString& text) {
        if (!hooks_.mounted()) return;
        Toast::Options options;
        options.icon = note == ClipboardBridge::Note::copied ? &AppIcons::copy : &AppIcons::clipboard;
        options.accent = &AppColors::gold;
        hooks_.toast(text, options);
    });
    // Qt deletes this child in the base destructor, after life_ and the other members are gone, so
    // its hooks must not reach them unguarded.
    clipboard_ = new ClipboardBridge(Clock::current(), std::move(hooks), this);
    return *clipboard_;
}

void ViewerKeyboardLink::readDeviceClipboard(ClipRead kind) {
    if (hooks_.mounted()) clipboard().read(kind);
}

void ViewerKeyboardLink::readOnLeaving() {
    if (hooks_.mounted()) clipboard().readOnLeaving();
}

void ViewerKeyboardLink::readClipboardSoon() {
    // Each call restarts the wait: calls at 0 and 200 ms give one read, at 550 ms.
    copyDelay_->stop();
    copyDelay_->start(copyDelay);
}

void ViewerKeyboardLink::pause() {
    // Uses the pointer rather than clipboard(), which would make a bridge just to switch it off.
    if (clipboard_) clipboard_->setOn(false);
    copyDelay_->stop();
    ime_.reset();
}

void ViewerKeyboardLink::stop() {
    copyDelay_->stop();
    if (clipboard_) clipboard_->stop();
}
