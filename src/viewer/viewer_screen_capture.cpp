// The phone's requests to borrow the computer's camera or microphone as the viewer shows them:
// the question and the toast of a capture that could not start. The stream's PhoneCapture keeps
// the answers, runs the capture and tells the gateway.
#include "viewer/viewer_screen.h"

#include "app/rozorodive_app.h"
#include "models/rozor_odive.h"
#include "stream/camera_request.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/toast.h"

namespace {

// The texts of each kind: the noun and the label.
struct CaptureWords {
    QString noun;
    QString label;
};

// Every kind other than camera takes the microphone's words, so a new kind would need its own
// branch here.
CaptureWords wordsOf(ViewerScreen::Capture kind) {
    if (kind == ViewerScreen::Capture::camera) return {"camera", "Camera"};
    return {"microphone", "Microphone"};
}

// A finished "no" in the form the ask hook must return: a task to await, even with no viewer left
// to show a sheet.
QCoro::Task<bool> noAnswer() { co_return false; }

}  // namespace

// A missing name and an empty one both read "your phone". For the camera and a phone named Blue:
// "An app on Blue is opening its camera. Let it see through this computer's camera?"
ViewerScreen::CaptureQuestion ViewerScreen::captureQuestion(Capture kind, const std::optional<QString>& phone) {
    const CaptureWords words = wordsOf(kind);
    const QString on = phone && !phone->isEmpty() ? *phone : QStringLiteral("your phone");
    const QString verb = kind == Capture::camera ? QStringLiteral("see") : QStringLiteral("hear");
    CaptureQuestion question;
    question.title = QStringLiteral("Use your %1?").arg(words.noun);
    // One call fills all the places in a single pass, so a phone name that itself holds "%2" stays
    // as it is.
    question.message = QStringLiteral("An app on %1 is opening its %2. Let it %3 through this computer's %2?").arg(on, words.noun, verb);
    question.note = QStringLiteral("Only while that app has the %1 open. \"%2 on\" shows at the top the whole time, and a tap on it turns the %1 off.")
                        .arg(words.noun, words.label);
    question.confirm = QStringLiteral("Allow %1").arg(words.noun);
    return question;
}

// Requests, answers and stops all reach the capture through here, so the hooks are in place before
// its first use.
PhoneCapture& ViewerScreen::phoneCapture() {
    PhoneCapture& capture = stream_->capture();
    // Wiring happens once: a second round of connects would show each failure's toast twice.
    if (captureWatched_) return capture;
    captureWatched_ = true;
    // The capture keeps these hooks and may call them after the viewer is gone, hence the guarded
    // pointer. The connections below end with the viewer by themselves.
    const QPointer self(this);
    PhoneCapture::Hooks hooks;
    hooks.ask = [self](Capture kind) { return self ? self->askFor(kind) : noAnswer(); };
    hooks.alive = [self] { return self && self->mounted_; };
    capture.setHooks(std::move(hooks));
    connect(&capture, &PhoneCapture::changed, this, [this] {
        if (mounted_) changed();
    });
    connect(&capture, &PhoneCapture::failed, this, [this](Capture kind, bool permission) {
        if (!mounted_) return;
        const CaptureWords words = wordsOf(kind);
        Toast::Options options;
        options.icon = &AppIcons::exclaim;
        options.accent = &AppColors::gold;
        // A refused permission points to the settings; any other failure names only the device, as
        // in "This device's camera couldn't start".
        const QString text = permission
            ? QStringLiteral("%1 blocked. Allow %2 to use the %3 in your settings, then try again").arg(words.label, RozorOdiveApp::title, words.noun)
            : QStringLiteral("This device's %1 couldn't start").arg(words.noun);
        showToast(text, options);
    });
    return capture;
}

void ViewerScreen::onCameraRequest(const CameraRequest& request) {
    detach(phoneCapture().request(Capture::camera, request.active, request), QStringLiteral("viewer[camera]"));
}

void ViewerScreen::onMicRequest(bool open) { detach(phoneCapture().request(Capture::mic, open), QStringLiteral("viewer[mic]")); }

QCoro::Task<bool> ViewerScreen::askFor(Capture kind) {
    const RozorOdive* shown = phone();
    co_return co_await askCapture(this, kind, shown ? std::optional<QString>(shown->name) : std::nullopt);
}

// The name comes by value: the coroutine outlives the call while the sheet waits, and a reference
// could dangle.
QCoro::Task<bool> ViewerScreen::askCapture(QWidget* context, Capture kind, std::optional<QString> phone) {
    const CaptureQuestion question = captureQuestion(kind, phone);
    ConfirmationOptions options;
    options.cancelLabel = captureSheetNotNow;
    options.icon = kind == Capture::camera ? &AppIcons::eye : &AppIcons::music;
    options.note = question.note;
    co_return co_await showConfirmationSheet(context, question.confirm, question.message, question.title, options);
}

// Not a coroutine itself: the wiring runs at the call, and the caller awaits or detaches the
// capture's own task.
QCoro::Task<> ViewerScreen::stopCapture(Capture kind) { return phoneCapture().stop(kind); }
