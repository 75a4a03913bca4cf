/*
 * Puts a phone's wish to use the computer's camera or microphone to the user, and reports captures
 * that fail to start. Requests and stops pass through capture(), which on its first call hooks
 * this viewer into the stream's PhoneCapture. From then on that object calls back: askFor() opens
 * the question sheet, and the signals lead to a redraw or a toast. The signal handlers do nothing
 * once the viewer is no longer mounted.
 */
#include "viewer/viewer_captures.h"

#include "app/rozorodive_app.h"
#include "stream/camera_request.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/toast.h"

#include <QPointer>
#include <QWidget>

namespace {

// The texts of each kind: the noun and the label.
struct CaptureWords {
    QString noun;
    QString label;
};

CaptureWords wordsOf(ViewerCaptures::Capture kind) {
    if (kind == ViewerCaptures::Capture::camera) return {"camera", "Camera"};
    return {"microphone", "Microphone"};
}

// The ask hook must hand back a task even when the viewer is gone; this one answers no.
QCoro::Task<bool> noAnswer() { co_return false; }

}  // namespace

ViewerCaptures::ViewerCaptures(PhoneCapture& capture, Hooks hooks, QWidget* viewer)
    : QObject(viewer), capture_(capture), hooks_(std::move(hooks)), viewer_(viewer) {}

ViewerCaptures::Question ViewerCaptures::question(Capture kind, const std::optional<QString>& phone) {
    const CaptureWords words = wordsOf(kind);
    const QString on = phone && !phone->isEmpty() ? *phone : QStringLiteral("your phone");
    const QString verb = kind == Capture::camera ? QStringLiteral("see") : QStringLiteral("hear");
    Question text;
    text.title = QStringLiteral("Use your %1?").arg(words.noun);
    // All values go in with one arg() call, so a phone name that itself contains %2 is not filled
    // in again. For a camera on Desk it reads: An app on Desk is opening its camera. Let it see
    // through this computer's camera?
    text.message = QStringLiteral("An app on %1 is opening its %2. Let it %3 through this computer's %2?").arg(on, words.noun, verb);
    text.note = QStringLiteral("Only while that app has the %1 open. \"%2 on\" shows at the top the whole time, and a tap on it turns the %1 off.")
                        .arg(words.noun, words.label);
    text.confirm = QStringLiteral("Allow %1").arg(words.noun);
    return text;
}

PhoneCapture& ViewerCaptures::capture() {
    if (watched_) return capture_;
    // Hooks and connections are made once; a second round would connect the signals again and show
    // each failure twice.
    watched_ = true;
    // capture_ is only referenced, so its hooks may be called after this object ends; the weak
    // pointer then answers no.
    const QPointer self(this);
    PhoneCapture::Hooks hooks;
    hooks.ask = [self](Capture kind) { return self ? self->askFor(kind) : noAnswer(); };
    hooks.alive = [self] { return self && self->hooks_.mounted(); };
    capture_.setHooks(std::move(hooks));
    connect(&capture_, &PhoneCapture::changed, this, [this] {
        if (hooks_.mounted()) hooks_.changed();
    });
    connect(&capture_, &PhoneCapture::failed, this, [this](Capture kind, bool permission) {
        if (!hooks_.mounted()) return;
        const CaptureWords words = wordsOf(kind);
        Toast::Options options;
        options.icon = &AppIcons::exclaim;
        options.accent = &AppColors::gold;
        const QString text = permission
            ? QStringLiteral("%1 blocked. Allow %2 to use the %3 in your settings, then try again").arg(words.label, RozorOdiveApp::title, words.noun)
            : QStringLiteral("This device's %1 couldn't start").arg(words.noun);
        hooks_.toast(text, options);
    });
    return capture_;
}

void ViewerCaptures::onCameraRequest(const CameraRequest& request) {
    detach(capture().request(Capture::camera, request.active, request), QStringLiteral("viewer[camera]"));
}

void ViewerCaptures::onMicRequest(bool open) { detach(capture().request(Capture::mic, open), QStringLiteral("viewer[mic]")); }

QCoro::Task<bool> ViewerCaptures::askFor(Capture kind) { return ask(viewer_, kind, hooks_.phoneName()); }

QCoro::Task<bool> ViewerCaptures::ask(QWidget* context, Capture kind, std::optional<QString> phone) {
    const Question text = question(kind, phone);
    ConfirmationOptions options;
    options.cancelLabel = sheetNotNow;
    options.icon = kind == Capture::camera ? &AppIcons::eye : &AppIcons::music;
    options.note = text.note;
    co_return co_await showConfirmationSheet(context, text.confirm, text.message, text.title, options);
}

QCoro::Task<> ViewerCaptures::stop(Capture kind) { return capture().stop(kind); }
