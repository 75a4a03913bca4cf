// Registration and its controls: the form (fresh and refusing), the date-of-birth picker typed
// and as a calendar, the date-of-birth gate, sign-in with a phone (its code and an expired one),
// the approval of a computer's sign-in and the scanner (refusing a code, and without a camera).
#include "gallery_backdrop_page.h"
#include "gallery_screen.h"
#include "gallery_standin.h"

#include "account/approve_sign_in_screen.h"
#include "account/sign_in_scanner_screen.h"
#include "platform/qr_codes.h"
#include "records/api_device_login_request.h"
#include "signin/date_of_birth_screen.h"
#include "signin/login_screen.h"
#include "signin/phone_sign_in_sheet.h"
#include "signin/register_screen.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"
#include "stream/camera_frames.h"
#include "support/test_clock.h"
#include "util/detach.h"
#include "widgets/calendar_grid.h"
#include "widgets/date_of_birth_field.h"
#include "widgets/date_of_birth_picker.h"
#include "widgets/page_opening.h"
#include "widgets/press_scale.h"

#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

namespace {

// Adds gallery screens for registration, date of birth, phone sign-in, sign-in approval and the
// scanner. A screen's build makes the page, its shown step (where there is one) drives the page to
// the wanted state, and its ready test tells when that state is reached. The driving is mostly
// asynchronous, so the shown steps detach their work and the ready tests look at what is on
// display. Some ready tests also act, turning a picker to its calendar or moving the clock, and
// count on being asked again. The scanner screens share a camera pointer between build and shown.
const QString registrationArea = QStringLiteral("gallery");

template <typename T>
T* shownIn(const QWidget* screen) {
    // The search starts at the window because sheets, pickers and pushed screens open over the
    // page and need not be its children. A match that is hidden counts as absent.
    auto* found = screen->window()->findChild<T*>();
    return found && found->isVisible() ? found : nullptr;
}

// The common shape of the signed-out screens on a plain form: they differ in name, in what is done
// once shown and in what counts as ready. An empty `shown` leaves the form untouched.
GalleryScreen registration(const QString& name, std::function<void(QWidget*, GalleryContext&)> shown,
                           std::function<bool(const QWidget*)> ready) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = false,
            .build = [](GalleryContext&) -> QWidget* { return new RegisterScreen(false); },
            .shown = std::move(shown),
            .ready = std::move(ready)};
}

// The form is ready once its documents have a value. A widget of another type gives false, so this
// can serve directly as a ready test.
bool documentsIn(const QWidget* screen) {
    const auto* form = dynamic_cast<const RegisterScreen*>(screen);
    return form && form->documents().has_value();
}

// What a camera might see: a dim room with a code held up in it.
QImage cameraPicture(const QString& code) {
    QImage picture(640, 480, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient ground(0, 0, 640, 480);
    ground.setColorAt(0, QColor(0x3A, 0x3F, 0x44));
    ground.setColorAt(1, QColor(0x14, 0x17, 0x1A));
    p.fillRect(picture.rect(), ground);
    // The drawn code is enlarged by the whole factor 6, which keeps its squares even, and then
    // centred. An image 29 pixels wide becomes 174 and sits at x = (640 - 174) / 2 = 233 and y =
    // (480 - 174) / 2 = 153. It fits the picture's height up to a width of 80, as 80 * 6 = 480.
    const QImage qr = QrCodes::draw(code);
    const int side = qr.width() * 6;
    p.drawImage(QRect((640 - side) / 2, (480 - side) / 2, side, side), qr);
    return picture;
}

GalleryScreen scanner(const QString& name, std::function<void(FedCameraSource&)> feed) {
    // The source does not exist until the screen asks for it, so build and shown share this
    // holder, filled in later. The inner QPointer turns null when the source is destroyed, and the
    // outer shared pointer keeps the holder alive for as long as either lambda does.
    auto camera = std::make_shared<QPointer<FedCameraSource>>();
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [camera](GalleryContext&) -> QWidget* {
                // The factory is set just around the constructor and cleared straight after, so
                // the fed camera does not reach other screens. The scanner therefore has to ask
                // for its source while it is being constructed.
                CameraFrameSource::setFactory([camera] {
                    auto source = std::make_unique<FedCameraSource>();
                    *camera = source.get();
                    // Ownership goes to whoever asked for the source; the holder keeps a mere
                    // observer, noted before the move.
                    return source;
                });
                auto* screen = new SignInScannerScreen;
                CameraFrameSource::setFactory({});
                return screen;
            },
            .shown = [camera, feed](QWidget*, GalleryContext&) {
                // Without a live source nothing is fed, and the ready test then has neither a
                // refusal nor a camera problem to find.
                if (*camera) feed(**camera);
            },
            .ready = [](const QWidget* screen) {
                // One test serves both scanner screens: a code that is no sign-in request ends in
                // a rejection, a failed camera in a camera problem.
                const auto* scan = dynamic_cast<const SignInScannerScreen*>(screen);
                return scan && (scan->rejection() || scan->cameraProblem());
            }};
}

// Starts a sign-in request as a computer would, and opens its approval over the page. The
// stand-in draws each request's code at random: the approval is shown one code, as asked.
QCoro::Task<> approval(QWidget* page, AppState& state) {
    // The page may be destroyed during the awaits below, so it is watched here and tested again
    // before anything is pushed over it.
    const QPointer<QWidget> shown(page);
    const ApiDeviceLoginStart start = co_await state.signInArea().startDeviceLogin();
    QJsonObject asked = (co_await state.signInArea().deviceLoginRequest(start.requestId())).json();
    asked.insert(QStringLiteral("user_code"), QStringLiteral("482913"));
    // The answer has to be scripted before the approval screen is pushed, because that screen
    // reads the request itself and would otherwise show the random code.
    gallery::script(QStringLiteral("GET"), QStringLiteral("/v1/auth/device/") + start.requestId(), {QJsonObject{{"body", asked}}});
    if (shown) co_await pushScreen(shown, new ApproveSignInScreen(start.requestId()));
}

// Initialising this constant is what adds the screens, so no other code has to call into this
// list. The names identify the screens and should stay distinct.
const bool registrationAdded = gallery::add({
    registration(QStringLiteral("register"), {}, documentsIn),
    registration(QStringLiteral("register-errors"),
                 [](QWidget* screen, GalleryContext&) {
                     // Submitting the untouched form brings up its error messages. The result is a
                     // task, and `shown` cannot wait for it, so it is detached.
                     auto* form = dynamic_cast<RegisterScreen*>(screen);
                     if (form) detach(form->create(), registrationArea);
                 },
                 [](const QWidget* screen) {
                     // Nothing ticked: the boxes are drawn in the error colour under their message.
                     return documentsIn(screen) && gallery::findNamed(screen, QStringLiteral("Tick all three boxes to continue"));
                 }),
    {.name = QStringLiteral("register-google"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new RegisterScreen(false, QStringLiteral("gallery-token")); },
     .shown = {},
     .ready = documentsIn},
    registration(QStringLiteral("date-of-birth-picker"),
                 [](QWidget* screen, GalleryContext&) {
                     // Activating the field's box opens the picker just as a press would; the
                     // ready test then looks for it in the window.
                     if (auto* field = screen->findChild<DateOfBirthField*>()) field->box()->activate();
                 },
                 [](const QWidget* screen) { return shownIn<DateOfBirthPicker>(screen) != nullptr; }),
    registration(QStringLiteral("date-of-birth-calendar"),
                 [](QWidget* screen, GalleryContext&) {
                     if (auto* field = screen->findChild<DateOfBirthField*>()) field->box()->activate();
                 },
                 [](const QWidget* screen) {
                     // The picker can open in typing mode. The first call that finds it so
                     // switches it to the calendar, and later calls skip the switch and just check
                     // that the calendar is visible.
                     auto* picker = shownIn<DateOfBirthPicker>(screen);
                     if (!picker) return false;
                     if (picker->typing()) picker->setTyping(false);
                     return picker->calendar()->isVisible();
                 }),
    {.name = QStringLiteral("date-of-birth-gate"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new DateOfBirthScreen; },
     .shown = [](QWidget* screen, GalleryContext&) {
         // Nothing has been entered, so submitting makes the gate ask for the date, and that
         // message is what the ready test looks for.
         if (auto* gate = dynamic_cast<DateOfBirthScreen*>(screen)) gate->submit();
     },
     .ready = [](const QWidget* screen) { return gallery::findNamed(screen, QStringLiteral("Enter your date of birth")) != nullptr; }},
    {.name = QStringLiteral("phone-sign-in-sheet"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new LoginScreen(false); },
     .shown = [](QWidget* screen, GalleryContext&) { detach(showPhoneSignInSheet(screen, [] {}), registrationArea); },
     .ready = [](const QWidget* screen) {
         auto* sheet = shownIn<PhoneSignInSheet>(screen);
         return sheet && sheet->stage() == PhoneSignInSheet::Stage::waiting;
     }},
    {.name = QStringLiteral("phone-sign-in-expired"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new LoginScreen(false); },
     .shown = [](QWidget* screen, GalleryContext&) { detach(showPhoneSignInSheet(screen, [] {}), registrationArea); },
     .ready = [](const QWidget* screen) {
         // The order matters: while the sheet is starting there is no request whose time could run
         // out, so the clock is left alone. Once it is waiting, each call adds 11 minutes, more
         // than the request's 10, and the sheet turns to expired when it notices. If the current
         // clock is not a TestClock, nothing is advanced.
         auto* sheet = shownIn<PhoneSignInSheet>(screen);
         if (!sheet || sheet->stage() == PhoneSignInSheet::Stage::starting) return false;
         // The stand-in's request lasts ten minutes; the still clock jumps past it and its grace.
         if (sheet->stage() == PhoneSignInSheet::Stage::waiting) {
             if (auto* clock = dynamic_cast<TestClock*>(&Clock::current())) clock->advance(std::chrono::minutes(11));
         }
         return sheet->stage() == PhoneSignInSheet::Stage::expired;
     }},
    {.name = QStringLiteral("approve-sign-in"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* {
         // A plain page to stand behind the approval, which is pushed over it by the shown step.
         return new GalleryBackdropPage(QStringLiteral("Account"), QStringLiteral("Sign in on a computer"));
     },
     .shown = [](QWidget* screen, GalleryContext& context) { detach(approval(screen, context.state), registrationArea); },
     .ready = [](const QWidget* screen) {
         // The approval is a pushed screen and not the built one, so it is looked up through the
         // window. It opens before its request has arrived, hence the second condition.
         auto* approve = shownIn<ApproveSignInScreen>(screen);
         return approve && approve->request().has_value();
     }},
    {.name = QStringLiteral("approve-sign-in-problem"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new ApproveSignInScreen(QStringLiteral("dlr_gone")); },
     .shown = {},
     .ready = [](const QWidget* screen) {
         // Here the approval is the built screen itself, so a cast is enough. No request was
         // started under its id, so loading ends in a problem instead of a request.
         const auto* approve = dynamic_cast<const ApproveSignInScreen*>(screen);
         return approve && approve->problem().has_value();
     }},
    scanner(QStringLiteral("sign-in-scanner"),
            [](FedCameraSource& camera) { camera.feed(cameraPicture(QStringLiteral("https://example.org/menu"))); }),
    scanner(QStringLiteral("sign-in-scanner-no-camera"),
            [](FedCameraSource& camera) { camera.fail(CameraProblem::unsupported); }),
});

}  // namespace
