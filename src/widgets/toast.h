#pragma once

#include "theme/color_ref.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class OverlayLayer;
class QWidget;
struct IconSpec;

// Options of a toast.
struct ToastOptions {
    std::optional<ColorRef> accent;   // the badge's fill; online when not given
    QString actionLabel;              // no action without it
    std::chrono::milliseconds duration{2500};
    const IconSpec* icon = nullptr;   // check when not given
    std::function<void()> onAction;   // run after the toast is dismissed by its action
    // Where the view the message is about lies on screen (global coordinates): the toast sits
    // centred over it, above its bottom edge and only as wide as its words, instead of across
    // the bottom of the whole window.
    // None, or an empty rectangle, means the window. Asked again whenever the toast is placed.
    std::function<QRect()> over;

    // A refusal: the exclamation mark on the error colour.
    static ToastOptions failure();
    // Something refused or held back: the exclamation mark on the warning colour.
    static ToastOptions warning();
};

// The one short, self-dismissing message of the process, at the bottom of the window above
// every page. Showing a toast replaces the one on screen.
class Toast {
public:
    Toast() = delete;

    static constexpr std::chrono::milliseconds defaultDuration{2500};

    using Options = ToastOptions;

    // Shows the toast in the root overlay of the window holding `context`; nothing happens
    // (not even an announcement) when there is none.
    static void show(QWidget* context, const QString& message, Options options = {});
    // For callers holding an overlay captured earlier; nothing happens when it is gone.
    static void showIn(const QPointer<OverlayLayer>& overlay, const QString& message, Options options = {});
    // Removes the toast on screen at once, if any.
    static void dismiss();
    // Places the toast on screen again: the view it sits over has changed its shape.
    static void refit();

    // The toast on screen (its card), or null.
    static QWidget* current();
};
