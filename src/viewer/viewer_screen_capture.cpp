// The phone's requests to borrow the computer's camera or microphone: the question, the
// capture in the WebRTC session, and the state sent back to the gateway.
#include "viewer/viewer_screen.h"

#include "app/rozorodive_app.h"
#include "models/rozor_odive.h"
#include "stream/camera_request.h"
#include "stream/gateway_connection.h"
#include "stream/webrtc_session.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "util/shared_completion.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/toast.h"

namespace {

// The texts of each kind: the noun, the label and the device word of "no_" + word.
struct CaptureWords {
    QString area;   // of the log's "viewer[…]"
    QString noun;
    QString label;
    QString device;
};

CaptureWords wordsOf(ViewerScreen::Capture kind) {
    if (kind == ViewerScreen::Capture::camera) return {"camera", "camera", "Camera", "camera"};
    return {"mic", "microphone", "Microphone", "microphone"};
}

void sendState(GatewayConnection& gateway, ViewerScreen::Capture kind, const QString& state, const std::optional<QString>& reason = {}) {
    if (kind == ViewerScreen::Capture::camera) gateway.sendCameraState(state, reason);
    else gateway.sendMicState(state, reason);
}

}  // namespace

ViewerScreen::CaptureQuestion ViewerScreen::captureQuestion(Capture kind, const std::optional<QString>& phone) {
    const CaptureWords words = wordsOf(kind);
    const QString on = phone && !phone->isEmpty() ? *phone : QStringLiteral("your phone");
    const QString verb = kind == Capture::camera ? QStringLiteral("see") : QStringLiteral("hear");
    CaptureQuestion question;
    question.title = QStringLiteral("Use your %1?").arg(words.noun);
    question.message = QStringLiteral("An app on %1 is opening its %2. Let it %3 through this computer's %2?").arg(on, words.noun, verb);
    question.note = QStringLiteral("Only while that app has the %1 open. \"%2 on\" shows at the top the whole time, and a tap on it turns the %1 off.")
                        .arg(words.noun, words.label);
    question.confirm = QStringLiteral("Allow %1").arg(words.noun);
    return question;
}

void ViewerScreen::onCameraRequest(const CameraRequest& request) {
    detach(onCaptureRequest(Capture::camera, request.active,
                            [request](WebRtcSession& session) { return session.startCamera(request); }),
           QStringLiteral("viewer[camera]"));
}

void ViewerScreen::onMicRequest(bool open) {
    detach(onCaptureRequest(Capture::mic, open, [](WebRtcSession& session) { return session.startMic(); }), QStringLiteral("viewer[mic]"));
}

int ViewerScreen::nextCaptureTurn(Capture kind) { return ++captureTurns_[kind == Capture::camera ? 0 : 1]; }

QCoro::Task<> ViewerScreen::onCaptureRequest(Capture kind, bool open, CaptureStart start) {
    if (!mounted_ || !session() || !gateway()) co_return;
    // The session and the link of this moment: a retry replaces both.
    const QPointer<WebRtcSession> session = this->session();
    const QPointer<GatewayConnection> gateway = this->gateway();
    const QPointer self(this);
    const int index = kind == Capture::camera ? 0 : 1;
    const int turn = nextCaptureTurn(kind);
    const auto current = [&] { return self && self->mounted_ && self->captureTurns_[index] == turn; };

    if (!open) {
        if (kind == Capture::camera) co_await session->stopCamera();
        else co_await session->stopMic();
        if (gateway) sendState(*gateway, kind, QStringLiteral("stopped"));
        if (self && self->mounted_) self->changed();
        co_return;
    }

    std::optional<bool>& remembered = kind == Capture::camera ? cameraAnswer_ : micAnswer_;
    bool answer = false;
    if (remembered) {
        answer = *remembered;
    } else if (const std::optional<QFuture<bool>> pending = captureQuestions_[index]) {
        answer = co_await QFuture<bool>(*pending);
        if (!self) co_return;
    } else {
        auto asked = std::make_shared<SharedCompletion<bool>>();
        captureQuestions_[index] = asked->future();
        // However the question ends, even by throwing, later requests of this kind stop
        // waiting for it (as a no) and the next one asks again.
        struct Settle {
            std::shared_ptr<SharedCompletion<bool>> asked;
            QPointer<ViewerScreen> self;
            int index;
            ~Settle() {
                asked->complete(false);
                if (self) self->captureQuestions_[index].reset();
            }
        } settle{asked, self, index};
        answer = co_await askFor(kind);
        asked->complete(answer);
        if (!self) co_return;
        // A dismissed sheet is a no, and is remembered as one.
        (kind == Capture::camera ? self->cameraAnswer_ : self->micAnswer_) = answer;
    }
    if (!current() || !session || self->session() != session.data()) co_return;
    if (!answer) {
        if (gateway) sendState(*gateway, kind, QStringLiteral("denied"), QStringLiteral("declined"));
        co_return;
    }

    const CaptureWords words = wordsOf(kind);
    QString failure;
    try {
        const bool started = co_await start(*session);
        if (!started || !current()) {
            if (self && self->mounted_) self->changed();
            co_return;
        }
        if (gateway) sendState(*gateway, kind, QStringLiteral("live"));
        self->changed();
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!current()) co_return;
    const bool permission = failure.contains(QStringLiteral("NotAllowed")) || failure.toLower().contains(QStringLiteral("permission"));
    log(words.area, QStringLiteral("could not open (%1)").arg(failure));
    if (gateway) {
        if (permission) sendState(*gateway, kind, QStringLiteral("denied"), QStringLiteral("permission"));
        else sendState(*gateway, kind, QStringLiteral("unavailable"), QStringLiteral("no_") + words.device);
    }
    Toast::Options options;
    options.icon = &AppIcons::exclaim;
    options.accent = &AppColors::gold;
    const QString text = permission
        ? QStringLiteral("%1 blocked. Allow %2 to use the %3 in your settings, then try again").arg(words.label, RozorOdiveApp::title, words.noun)
        : QStringLiteral("This device's %1 couldn't start").arg(words.noun);
    self->showToast(text, options);
    self->changed();
}

QCoro::Task<bool> ViewerScreen::askFor(Capture kind) {
    const RozorOdive* shown = phone();
    co_return co_await askCapture(this, kind, shown ? std::optional<QString>(shown->name) : std::nullopt);
}

QCoro::Task<bool> ViewerScreen::askCapture(QWidget* context, Capture kind, std::optional<QString> phone) {
    const CaptureQuestion question = captureQuestion(kind, phone);
    ConfirmationOptions options;
    options.cancelLabel = captureSheetNotNow;
    options.icon = kind == Capture::camera ? &AppIcons::eye : &AppIcons::music;
    options.note = question.note;
    co_return co_await showConfirmationSheet(context, question.confirm, question.message, question.title, options);
}

QCoro::Task<> ViewerScreen::stopCapture(Capture kind) {
    QPointer self(this);
    nextCaptureTurn(kind);
    // A retry may retire the session while it stops: what follows reads only the viewer.
    if (const QPointer<WebRtcSession> session = this->session()) {
        if (kind == Capture::camera) co_await session->stopCamera();
        else co_await session->stopMic();
    }
    if (!self || !self->mounted_) co_return;
    if (self->gateway()) {
        if (kind == Capture::camera) self->gateway()->sendCameraState(QStringLiteral("stopped"), QStringLiteral("user"));
        else self->gateway()->sendMicState(QStringLiteral("stopped"), QStringLiteral("user"));
    }
    self->changed();
}
