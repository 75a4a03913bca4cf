/*
 * Drives the phone side of signing in on a computer: reading a QR code, loading the request it
 * names and answering it. Most tests script the service's answers by method and path before a
 * screen is opened, then wait until ApproveSignInScreen holds a request or a problem and check its
 * wording and buttons. The scanner tests build on the same fixture and feed painted pictures to a
 * camera source installed through a factory, so no real camera is used. Time-bound scanner
 * behaviour is tested by moving the fixture's clock by hand.
 */
#include "account/approve_sign_in_screen.h"

#include "account/sign_in_scanner_screen.h"
#include "api/api_exception.h"
#include "platform/qr_codes.h"
#include "state/sign_in_area.h"
#include "stream/camera_frames.h"
#include "support/accessible.h"
#include "support/scoped_window_fixture.h"
#include "widgets/navigator.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Upper bound for each wait on the approval screen. A wait ends as soon as its condition holds, so
// a passing test seldom comes near it.
constexpr std::chrono::seconds approvePatience{10};
const QString requestPath = QStringLiteral("/v1/auth/device/dlr_scripted");

// Wraps a body as a scripted 200 answer, in the status and body form that script() is given
// throughout these tests.
QJsonObject requestAnswer(const QJsonObject& body) { return QJsonObject{{"status", 200}, {"body", body}}; }

// Builds the error form of a scripted answer. The default message differs from the texts the tests
// expect, so a screen that merely repeated the service's message would fail them.
QJsonObject approveRefusal(int status, const char* code, const char* message = "The service's words") {
    return QJsonObject{{"status", status}, {"body", QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}}};
}

// A camera picture holding the QR codes of `texts` side by side, large enough to read.
QImage frameWith(const QStringList& texts) {
    // With no texts the width still counts one cell, giving a plain 640 by 480 picture instead of
    // an empty image. Two texts give 1280 by 480.
    QImage frame(640 * std::max<qsizetype>(1, texts.size()), 480, QImage::Format_RGB32);
    frame.fill(Qt::gray);
    QPainter p(&frame);
    for (int i = 0; i < texts.size(); ++i) {
        // Each code is enlarged by the whole factor 8 and centred in its own 640-pixel cell. A
        // drawn code 33 pixels wide becomes 264 square, placed 188 from the cell's left edge and
        // 108 from the top. The height of 480 leaves room for drawn codes up to 60 pixels wide.
        const QImage code = QrCodes::draw(texts[i]);
        const int side = code.width() * 8;
        p.drawImage(QRect(640 * i + (640 - side) / 2, (480 - side) / 2, side, side), code);
    }
    return frame;
}

}  // namespace

// Draws and reads back a link and a text with a non-ASCII letter, so the encoding has to survive
// the round trip. A picture without a code and a null image must both give an empty list.
TEST(QrCodes, WhatIsDrawnIsReadBack) {
    const QStringList texts{QStringLiteral("https://www.orvane.example/open/signin/dlr_abc"), QStringLiteral("WIFI:S:café;;")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(QrCodes::read(frameWith({text})), QStringList{text});
    }
    EXPECT_EQ(QrCodes::read(frameWith({})), QStringList());
    EXPECT_EQ(QrCodes::read(QImage()), QStringList());
}

// The table fixes which of code and status decides. Both "unknown" and "missing" come with 404,
// yet only the first means the feature is absent, so that code has to be checked before the
// status. "gone" is worded by its 410 alone, and "server_error" matches nothing and falls back to
// the exception's own message.
TEST(ApproveSignInExplain, WordsEachFailure) {
    struct Case { const char* code; int status; const char* text; };
    const Case cases[] = {
        {"unknown", 404, "Signing in on a computer isn't available yet."},
        {"request_expired", 400, "This code has expired. Show a new one on the computer and scan it again."},
        {"gone", 410, "This code has expired. Show a new one on the computer and scan it again."},
        {"already_answered", 409, "This sign-in was already answered."},
        {"invalid_user_code", 400, "The code didn't match. Scan the code on the computer again."},
        {"not_found", 400, "That sign-in request doesn't exist. Scan the code again."},
        {"missing", 404, "That sign-in request doesn't exist. Scan the code again."},
        {"server_error", 500, "Broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ApproveSignInScreen::explain(ApiException(c.code, QStringLiteral("Broken"), false, c.status)),
                  QString::fromUtf8(c.text));
    }
}

// Shows a Navigator in the fixture's window with the demo account signed in. The plain widget at
// its bottom makes the depth 1 whenever no tested screen is open.
class ApproveSignInTest : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        test::ScopedWindowTest::SetUp();
        window.resize(900, 900);
        root = new Navigator(new QWidget);
        window.layout()->addWidget(root);
        window.show();
        test::drainEvents();
        test::run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
    }
    void TearDown() override {
        // The scanner tests install a factory that captures the fixture, so it has to be cleared
        // before the fixture is destroyed. The toast is likewise reached through a static call and
        // could otherwise be seen by the next test.
        CameraFrameSource::setFactory({});
        Toast::dismiss();
        // A test may end signed out, so signing out is tried only while a session exists.
        if (state.signedIn()) test::run(state.signOutApp());
        window.hide();
        test::drainEvents();
        test::ScopedWindowTest::TearDown();
    }
    // Pushes an approval screen and waits until its request has loaded or failed. The result of
    // the wait is not asserted here, so callers check problem() or the buttons themselves. The
    // screen is also kept in the field that buttons() reads, which is why this has to run first.
    ApproveSignInScreen* openRequest(const QString& id = QStringLiteral("dlr_scripted")) {
        screen = new ApproveSignInScreen(id);
        root->push(screen);
        test::waitUntil([&] { return screen->request() || screen->problem(); }, approvePatience);
        test::drainEvents();
        return screen;
    }
    // Lists primary buttons before secondary ones, whatever their place on the screen, so expected
    // lists must follow that order. isVisibleTo asks whether a button would show if the screen
    // did, which leaves the state of the window out of it.
    QStringList buttons() {
        QStringList labels;
        for (const PrimaryButton* b : screen->findChildren<PrimaryButton*>())
            if (b->isVisibleTo(screen)) labels << b->label();
        for (const SecondaryButton* b : screen->findChildren<SecondaryButton*>())
            if (b->isVisibleTo(screen)) labels << b->label();
        return labels;
    }
    QJsonObject lastBodyTo(const QString& path) {
        return standin().lastSent({}, path).value("body").toObject();
    }

    Navigator* root = nullptr;
    // The screen from the latest openRequest call. It is replaced on the next call and is null
    // until the first.
    ApproveSignInScreen* screen = nullptr;
};

// The service answers 200 in all three cases, so it is the status field in the body that must turn
// into a problem. A user code is supplied too, to show that having one doesn't bring the answer
// buttons back.
TEST_F(ApproveSignInTest, ASettledOrExpiredRequestOnlyCloses) {
    struct Case { const char* status; const char* text; };
    const Case cases[] = {
        {"denied", "This sign-in was already answered."},
        {"approved", "This sign-in was already answered."},
        {"expired", "This code has expired. Show a new one on the computer and scan it again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        standin().script("GET", requestPath, {requestAnswer({{"status", c.status}, {"user_code", "123456"}})});
        openRequest();
        EXPECT_EQ(screen->problem(), QString::fromUtf8(c.text));
        EXPECT_EQ(buttons(), QStringList{QStringLiteral("Close")});
        // Pops the screen so that the next round starts from the bottom page, with a new screen
        // loading the newly scripted answer.
        root->pop();
        test::drainEvents();
    }
}

TEST_F(ApproveSignInTest, MissingRoutesAndUnknownRequestsAreTold) {
    // The two answers are used in order, one for each openRequest below. Both are 404: the first
    // is recognised by its code, while "no_such_thing" has no wording of its own and is judged by
    // the status.
    standin().script("GET", requestPath, {approveRefusal(404, "unknown"), approveRefusal(404, "no_such_thing")});
    openRequest();
    EXPECT_EQ(screen->problem(), QStringLiteral("Signing in on a computer isn't available yet."));
    root->pop();
    openRequest();
    EXPECT_EQ(screen->problem(), QStringLiteral("That sign-in request doesn't exist. Scan the code again."));
}

// A pending request lacking user_code is still offered for approval. The approval then carries the
// field with an empty value, and the service's refusal replaces the answer buttons with Close.
TEST_F(ApproveSignInTest, ARequestWithoutItsCodeSendsAnEmptyOneAndAMismatchIsWorded) {
    standin().script("GET", requestPath,
                     {requestAnswer({{"status", "pending"}, {"client", QJsonObject{{"name", "Orvane Cloud on desk"}, {"platform", "windows"}}}})});
    standin().script("POST", requestPath + "/approve", {approveRefusal(400, "invalid_user_code")});
    openRequest();
    ASSERT_FALSE(screen->problem().has_value());
    EXPECT_EQ(buttons(), (QStringList{"Approve", "Refuse"}));
    screen->answer(true);
    ASSERT_TRUE(test::waitUntil([&] { return screen->problem().has_value(); }, approvePatience));
    // The log hides codes: the length tells the empty one sent.
    const QJsonObject sent = standin().lastSent({}, requestPath + "/approve");
    EXPECT_TRUE(sent.value("body").toObject().contains("user_code"));
    // The body must be compact JSON for the byte counts to agree: {"user_code":""} is 16 bytes,
    // while a six-digit code would make it 22.
    EXPECT_EQ(sent.value("body_length").toInt(), QJsonDocument(QJsonObject{{"user_code", ""}}).toJson(QJsonDocument::Compact).size());
    EXPECT_EQ(screen->problem(), QStringLiteral("The code didn't match. Scan the code on the computer again."));
    EXPECT_EQ(buttons(), QStringList{QStringLiteral("Close")});
}

// Plays both sides against the test service. A plain HTTP post starts the request as the computer
// would, then the screen loads it by the returned id and approves it with a mouse click, with no
// scripted answers.
TEST_F(ApproveSignInTest, ApprovingARealRequestTellsAndCloses) {
    QNetworkAccessManager network;
    QNetworkRequest start(standin().url().resolved(QUrl(QStringLiteral("/v1/auth/device/start"))));
    start.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject client{{"client", QJsonObject{{"name", "Orvane Cloud on desk"}, {"platform", "linux"}}}};
    // Declared after the network manager, so the reply is destroyed first. The manager is the
    // reply's parent and would otherwise delete it before the unique_ptr does.
    std::unique_ptr<QNetworkReply> reply(network.post(start, QJsonDocument(client).toJson()));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is entered only while the reply is pending. If finished had already been emitted,
    // nothing would be left to quit the loop.
    if (!reply->isFinished()) loop.exec();
    const QJsonObject started = QJsonDocument::fromJson(reply->readAll()).object();
    const QString id = started.value("request_id").toString();
    openRequest(id);
    ASSERT_FALSE(screen->problem().has_value());
    QWidget* approve = test::findNamed(window, QStringLiteral("Approve"));
    ASSERT_NE(approve, nullptr);
    QTest::mouseClick(approve, Qt::LeftButton, {}, approve->rect().center());
    // Depth 1 means that only the bottom page is left, so the screen has closed itself after the
    // approval.
    ASSERT_TRUE(test::waitUntil([&] { return root->depth() == 1; }, approvePatience));
    // The toast is looked up after the screen has gone, which shows that it outlives the screen.
    // The cast gives null both for no toast and for one of another kind.
    auto* toast = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(), QStringLiteral("The computer is signing in"));
}

// Adds a scanner screen whose camera is a FedCameraSource under the test's control. Pictures and
// failures are handed in by calling feed and fail.
class SignInScannerTest : public ApproveSignInTest {
protected:
    void SetUp() override {
        ApproveSignInTest::SetUp();
        // The factory has to be in place before the scanner is pushed, or the scanner wouldn't get
        // this source. Ownership goes to the caller, and the fixture keeps only a plain pointer
        // for feeding it.
        CameraFrameSource::setFactory([this] {
            auto source = std::make_unique<FedCameraSource>();
            camera = source.get();
            return source;
        });
        scanner = new SignInScannerScreen;
        root->push(scanner);
        test::drainEvents();
    }
    // Turns a missing rejection into an empty string, so that tests can compare one value for both
    // states.
    QString rejectionShown() { return scanner->rejection().value_or(QString()); }

    // Not owned. It stays null until the factory is called, which the first scanner test asserts
    // before using it.
    FedCameraSource* camera = nullptr;
    SignInScannerScreen* scanner = nullptr;
};

TEST_F(SignInScannerTest, AForeignCodeIsRefusedOnceAndAgainOnlyAfterThreeSeconds) {
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->running());
    const QImage foreign = frameWith({QStringLiteral("https://example.org/menu")});
    camera->feed(foreign);
    EXPECT_EQ(rejectionShown(), QStringLiteral("That isn't an Orvane Cloud sign-in code"));
    clock.advance(2500ms);
    camera->feed(foreign);   // the same code held up: not refused anew, so the time runs on
    // Brings the time since the first refusal to 2500 + 500 = 3000 ms, when the message must be
    // gone. Had the capture at 2500 ms restarted the time, the message would still be showing
    // here.
    clock.advance(500ms);
    EXPECT_EQ(rejectionShown(), QString());
    camera->feed(foreign);
    EXPECT_EQ(rejectionShown(), QStringLiteral("That isn't an Orvane Cloud sign-in code"));
    EXPECT_FALSE(scanner->warmingUp());   // this computer's reader needs no warm-up
}

TEST_F(SignInScannerTest, ACaptureWithAForeignCodeAndASignInLinkOpensTheApproval) {
    // The foreign code stands first in the picture, so the scanner has to look through all the
    // codes of a capture before it refuses one.
    const QImage both = frameWith({QStringLiteral("https://example.org/menu"),
                                   QStringLiteral("https://www.orvane.example/open/signin/dlr_scripted")});
    // Scripted before the picture is fed, because a recognised link opens the approval screen,
    // which loads this request.
    standin().script("GET", requestPath, {requestAnswer({{"status", "pending"}, {"user_code", "482913"}})});
    camera->feed(both);
    EXPECT_TRUE(scanner->handled());
    EXPECT_FALSE(camera->running());
    camera->feed(both);   // later captures open nothing more
    test::drainEvents();
    auto* approval = qobject_cast<ApproveSignInScreen*>(root->top());
    ASSERT_NE(approval, nullptr);
    EXPECT_EQ(approval->requestId(), QStringLiteral("dlr_scripted"));
    // The bottom page and the approval make 2. The approval therefore took the scanner's place,
    // since pushing it on top, or opening a second one, would give 3 or more.
    EXPECT_EQ(root->depth(), 2);
}

TEST_F(SignInScannerTest, TheCardAsksToAimOnlyWhileTheCameraShowsAPicture) {
    const QString aim = QStringLiteral("Point the camera at the code on the computer's screen.");
    // Looks the line up anew on each call, so a line that was removed and one that is only hidden
    // both count as not shown.
    const auto aimShown = [&] {
        QWidget* line = test::findNamed(window, aim);
        return line && line->isVisible();
    };
    EXPECT_FALSE(aimShown());   // not started yet
    camera->feed(frameWith({}));
    EXPECT_TRUE(aimShown());
    // Fails after a picture has been shown, so the line has to be taken away again and not merely
    // held back at the start.
    camera->fail(CameraProblem::unsupported);
    test::drainEvents();
    EXPECT_FALSE(aimShown());
}

// A reader that reports its barcode module still on its way: the card says the scanner is
// getting ready on this computer, until a capture comes.
TEST_F(SignInScannerTest, AReaderWarmingUpSaysSoUntilACaptureComes) {
    const QString warming = QStringLiteral("Getting the scanner ready. The first scan on this computer takes a moment.");
    const auto warmingShown = [&] {
        QWidget* line = test::findNamed(window, warming);
        return line && line->isVisible();
    };
    // The message is handed straight to the screen's error handler, since the reader used in these
    // tests doesn't report a warm-up itself.
    scanner->onDetectError(QStringLiteral("Waiting for the barcode module to be downloaded."));
    test::drainEvents();
    EXPECT_TRUE(scanner->warmingUp());
    EXPECT_TRUE(warmingShown());
    // A picture without any code is enough: what ends the warm-up is that a capture came, not that
    // something was read.
    camera->feed(frameWith({}));
    test::drainEvents();
    EXPECT_FALSE(scanner->warmingUp());
    EXPECT_FALSE(warmingShown());
}

// The problems are raised one after another on the same scanner, so each must replace the one
// before it, both in cameraProblem() and in the text shown.
TEST_F(SignInScannerTest, ACameraThatCannotStartSaysWhy) {
    struct Case { CameraProblem problem; const char* text; };
    const Case cases[] = {
        {CameraProblem::permissionRefused, "Allow Orvane Cloud to use the camera in this computer's settings, then try again."},
        {CameraProblem::unsupported, "This computer has no camera the scanner can use."},
        {CameraProblem::other, "The camera couldn't start. Try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        camera->fail(c.problem);
        test::drainEvents();
        EXPECT_EQ(scanner->cameraProblem(), c.problem);
        EXPECT_NE(test::findNamed(window, QString::fromUtf8(c.text)), nullptr);
    }
}
