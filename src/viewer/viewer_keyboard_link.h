#pragma once

#include "stream/ime_state.h"
#include "util/lifetime.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClipboardBridge;
class ClockTimer;
class PhoneStream;
class QWidget;
class TypingBridge;
struct ToastOptions;
enum class ClipRead;

// The viewer's keyboard link to the phone: keyboard sync, the phone's keyboard state, the
// keyboard inset sent over each link, the typing bridge that turns text into the phone's input,
// and the clipboard bridge with its read a moment after the phone's copy key.
class ViewerKeyboardLink : public QObject {
public:
    static constexpr std::chrono::milliseconds copyDelay{350};

    struct Hooks {
        std::function<bool()> mounted;
        std::function<void()> changed;
        // More than one viewer watches the phone.
        std::function<bool()> shared;
        std::function<void(const QString&, ToastOptions)> toast;
        std::function<void()> warnDroppedCharacters;
    };

    // `viewer` is the view whose frames pace the inset while the computer's keyboard slides.
    ViewerKeyboardLink(PhoneStream& stream, Hooks hooks, QWidget* viewer);
    ~ViewerKeyboardLink() override;

    const std::optional<ImeState>& ime() const { return ime_; }
    // The computer's on-screen keyboard's height as last seen.
    qreal viewInsetBottom() const { return lastViewInsetBottom_; }

    // A link opened: it is asked for keyboard sync, and takes no inset while it handshakes.
    void linkOpened();
    // The link is ready: it gets its first inset.
    void negotiated();
    void onKeyboardSyncOk();
    void onUnsupportedType(const QString& type);
    void onIme(const ImeState& state);
    // The phone's keyboard is gone: a hold or a new attempt.
    void forgetIme();
    void syncKeyboardInset(double fraction);

    TypingBridge& typing();

    ClipboardBridge& clipboard();
    void readDeviceClipboard(ClipRead kind);
    void readOnLeaving();
    void readClipboardSoon();
    // A new attempt: the bridge is off until its first picture, no read is pending.
    void pause();
    // Nothing is asked or told any more.
    void stop();
    // The phone's own keyboard inset is not left raised, unless another viewer still watches it.
    void lowerInsetOnLeaving();

private:
    bool keyboardAnimating();

    PhoneStream& stream_;
    const Hooks hooks_;
    QWidget* const viewer_;
    std::optional<ImeState> ime_;
    // Keyboard insets: none while a connect handshakes; the last one recorded for the link.
    bool insetAllowed_ = false;
    std::optional<double> sentKeyboardInset_;
    qreal lastViewInsetBottom_ = 0;
    std::unique_ptr<TypingBridge> typing_;
    ClipboardBridge* clipboard_ = nullptr;
    ClockTimer* copyDelay_ = nullptr;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
