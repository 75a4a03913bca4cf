#pragma once

#include "stream/phone_capture.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;
struct CameraRequest;
struct ToastOptions;

// The phone's requests to borrow the computer's camera or microphone as a viewer shows them:
// the question over the viewer and the toast of a capture that could not start. The stream's
// PhoneCapture keeps the answers, runs the capture and tells the gateway; it gets this
// viewer's hooks on the first request or stop.
class ViewerCaptures : public QObject {
public:
    using Capture = PhoneCapture::Kind;

    static inline const QString sheetNotNow = QStringLiteral("Not now");

    struct Hooks {
        // Whether the viewer still shows the phone: nothing is asked or shown after it left.
        std::function<bool()> mounted;
        std::function<void()> changed;
        std::function<void(const QString&, ToastOptions)> toast;
        // The phone's name for the question, when known.
        std::function<std::optional<QString>()> phoneName;
    };

    // The question sheet's title, message, note and confirm label for `phone` (its name, or none).
    struct Question {
        QString title;
        QString message;
        QString note;
        QString confirm;
    };

    ViewerCaptures(PhoneCapture& capture, Hooks hooks, QWidget* viewer);

    static Question question(Capture kind, const std::optional<QString>& phone);
    // The question sheet over `context`'s window; true only when the user allows.
    static QCoro::Task<bool> ask(QWidget* context, Capture kind, std::optional<QString> phone);

    void onCameraRequest(const CameraRequest& request);
    void onMicRequest(bool open);
    // The user turns a capture off.
    QCoro::Task<> stop(Capture kind);

private:
    // The stream's captures, hooked to this viewer on first need.
    PhoneCapture& capture();
    QCoro::Task<bool> askFor(Capture kind);

    PhoneCapture& capture_;
    Hooks hooks_;
    QWidget* viewer_;
    bool watched_ = false;
};
