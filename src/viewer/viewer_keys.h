#pragma once

#include "stream/desktop_keys.h"
#include "util/lifetime.h"
#include "viewer/viewer_controls.h"
#include "widgets/haptics.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class DeviceKeyboardField;
class QKeyEvent;
class QWidget;
class TypingBridge;
struct ToastOptions;

// The viewer's keys: its key focus (the viewer is its own, the side panel a scope of its own),
// what a key does (for the phone, for the viewer, or left to the window), Esc, the hidden field
// that stands in for the phone's keyboard, paste, copy and cut, rotation and the haptic tick.
// It claims the keys it handles as one of the key layer's holders, and watches presses so that
// one left of the side panel takes the keys back.
class ViewerKeys : public QObject {
public:
    static inline const QString escAgainText = QStringLiteral("Press Esc again to leave");
    static inline const QString droppedText = QStringLiteral("The phone only accepts plain text; emoji and accents were left out");
    static inline const QString pasteShortenedText = QStringLiteral("Pasted the first 20k characters");
    static inline const QString clipboardUnreadText = QStringLiteral("Could not read the clipboard");

    struct Hooks {
        ViewerActions actions;   // input to the phone, full screen, screenshot, sound
        std::function<void()> changed;
        std::function<void(const QString&, ToastOptions)> toast;
        std::function<QWidget*()> sidePanel;
        std::function<bool()> touring;
        std::function<void()> finishTour;
        std::function<bool()> trayOpen;
        std::function<void()> openTray;
        std::function<void()> closeTray;
        std::function<bool()> hapticsOn;
        // The phone's link: there is one; it takes an orientation; the phone's keyboard shows.
        std::function<bool()> linked;
        std::function<bool()> canSetRotation;
        std::function<bool()> imeShown;
        std::function<void()> dismissIme;
        // A PNG frame on screen turns with the phone.
        std::function<void(int turns)> turned;
        // The phone's clipboard is read a moment after its copy or cut key.
        std::function<void()> readClipboardSoon;
        // What a paste sends, which the clipboard bridge must not echo back.
        std::function<void(QSet<QString>)> pasted;
        std::function<TypingBridge&()> typing;
        // Leaving: the last screen is kept first; `close` is the viewer's own way out, if any.
        std::function<QCoro::Task<>()> keepLastScreen;
        std::function<void()> close;
    };

    // `viewer` is the key focus; a phone window (`inWindow`) has no tray to arm.
    ViewerKeys(bool inWindow, Hooks hooks, QWidget* viewer);
    ~ViewerKeys() override;

    DeviceKeyboardField* keyboardField() const;
    int rotation() const { return rotation_; }
    // Focus is inside the side panel: keys are the panel's.
    bool sideFocused() const;
    bool typing() const;

    bool claims(const QKeyEvent* event) const;
    bool onHardwareKey(const QKeyEvent* event);
    // Text an input method committed; what it is still composing sends nothing.
    void onCommit(const QString& text);
    void dismiss(bool repeat = false);
    bool dismissOne();
    void leave();
    void warnDroppedCharacters();
    void putKeyboardAway();
    void pasteText();
    void copyFromDevice(bool cut = false);
    void rotateStep();
    void tick(HapticImpact kind = HapticImpact::light);
    // Nothing acts once the viewer is leaving; the key holder and the press watch go.
    void dispose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void unhook();
    void runIntent(AppKeyIntent intent, bool repeat);
    void pointerDown(QPoint windowPosition);
    void onKeyboardEdit(const QString& text);
    void leaveNow();

    const bool inWindow_;
    const Hooks hooks_;
    QWidget* const viewer_;
    bool live_ = true;
    bool leaving_ = false;   // the first leave wins; later Esc presses wait for it
    bool droppedWarned_ = false;
    int rotation_ = 0;
    QPointer<DeviceKeyboardField> keyboardField_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
