#include "signin/phone_sign_in_sheet.h"

#include "api/api_config.h"
#include "auth/app_links.h"
#include "util/detach.h"
#include "shell/app_shell.h"
#include "signin/login_screen.h"
#include "state/sign_in_area.h"
#include "support/accessible.h"
#include "support/scoped_window_fixture.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/primary_button.h"
#include "widgets/qr_code_view.h"
#include "widgets/styled_text.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <gtest/gtest.h>


using namespace std::chrono_literals;

namespace {

constexpr std::chrono::seconds phonePatience{10};

// Changes are laid over a complete default body: a null value removes its key, while other values
// replace or add one. So {"poll_interval_seconds", null} yields an answer without that field, and
// {"poll_interval_seconds", 5} yields one with 5 instead of 2.
QJsonObject startAnswer(const QJsonObject& changes = {}) {
    QJsonObject body{{"request_id", "dlr_scripted"}, {"device_secret", "secret"}, {"user_code", "482913"},
                     {"verification_url", "https://www.orvane.example/open/signin/dlr_scripted"},
                     {"poll_interval_seconds", 2}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isNull()) body.remove(it.key());
        else body.insert(it.key(), it.value());
    }
    return QJsonObject{{"status", 200}, {"body", body}};
}

// A poll the service accepted, with the outcome in the body's status. A positive delayMs holds the
// answer back, which lets a test do something else while the poll is still under way.
QJsonObject pollAnswer(const char* status, int delayMs = 0) {
    return QJsonObject{{"status", 200}, {"delay_ms", delayMs}, {"body", QJsonObject{{"status", status}}}};
}

// The message is a fixed "No", so a test that finds "No" on the sheet knows the service's own
// words were shown, and other text must have been worded by the client.
QJsonObject phoneRefusal(int status, const char* code) {
    return QJsonObject{{"status", status}, {"body", QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "No"}}}}}};
}

}  // namespace

// Fixture that keeps a plain page at the bottom of a Navigator and opens the sheet from it. The
// helpers look the sheet up afresh on each call, so no pointer to a closed sheet is kept between
// cases.
class PhoneSignInSheetTest : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        test::ScopedWindowTest::SetUp();
        window.resize(900, 800);
        // The inner assignment sets page before the Navigator takes it, as the sheet is later
        // opened from that same widget.
        root = new Navigator(page = new QWidget);
        window.layout()->addWidget(root);
        window.show();
        test::drainEvents();
    }
    void TearDown() override {
        // Only a test that ended signed in needs this, and it has to come before the base class
        // takes its own set-up down.
        if (state.signedIn()) test::run(state.signOutApp());
        window.hide();
        test::drainEvents();
        test::ScopedWindowTest::TearDown();
    }
    // Opens the sheet and waits until its start has been answered.
    PhoneSignInSheet* open() {
        // The task is detached instead of awaited, because the test has to go on and act on the
        // sheet while it is open.
        detach(showPhoneSignInSheet(page, [this] { ++signedIn; }), QStringLiteral("test"));
        test::waitUntil([&] { return sheet() && sheet()->stage() != PhoneSignInSheet::Stage::starting; }, phonePatience);
        return sheet();
    }
    // The open sheet; one that is on its way out does not count.
    PhoneSignInSheet* sheet() {
        // A closing sheet stays in the widget tree while it leaves, so finding the widget is not
        // enough. Its route tells whether it still counts, which matters when one sheet follows
        // another in a loop.
        for (PhoneSignInSheet* s : window.findChildren<PhoneSignInSheet*>()) {
            const ModalRoute* route = ModalRoute::of(s);
            if (route && !route->isClosing()) return s;
        }
        return nullptr;
    }
    // Needs an open sheet. The wait looks for the widget itself and not for sheet(), which already
    // gives null once the route starts closing; the next case would otherwise begin beside the old
    // widget.
    void closeSheet() {
        ModalRoute::of(sheet())->close();
        test::waitUntil([&] { return window.findChild<PhoneSignInSheet*>() == nullptr; }, phonePatience);
    }
    // A control of the sheet by its accessible name, while the sheet shows it.
    QWidget* named(const QString& name) {
        // Gives null both without a sheet and for a control that is hidden inside it, so a
        // non-null result also proves the control is on show.
        PhoneSignInSheet* s = sheet();
        if (!s) return nullptr;
        for (QWidget* w : s->findChildren<QWidget*>())
            if (w->accessibleName() == name && w->isVisibleTo(s)) return w;
        return nullptr;
    }
    int polls() {
        return standin().sentCount({}, QStringLiteral("/v1/auth/device/poll"));
    }
    // Moves the clock on and waits for the poll it arms to be asked and answered.
    void pollAfter(std::chrono::milliseconds wait, int expectedPolls) {
        clock.advance(wait);
        ASSERT_TRUE(test::waitUntil([&] { return polls() >= expectedPolls; }, phonePatience));
        test::drainEvents();
        test::waitUntil([&] { return false; }, 50ms);   // the answer's handling
    }
    QStringList texts() {
        QStringList all;
        // Hidden texts are left out, so a message counts only if the current stage shows it.
        if (PhoneSignInSheet* s = sheet())
            for (const StyledText* text : s->findChildren<StyledText*>())
                if (text->isVisibleTo(s)) all << text->text();
        return all;
    }
    QJsonObject raw(const QByteArray& method, const QString& path, const QJsonObject& body = {}, const QString& token = {}) {
        QNetworkAccessManager network;
        QNetworkRequest request(standin().url().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty()) request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, QJsonDocument(body).toJson()));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished will not emit finished again, so entering the loop
        // then would never return.
        if (!reply->isFinished()) loop.exec();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    Navigator* root = nullptr;
    QWidget* page = nullptr;
    int signedIn = 0;
};

TEST_F(PhoneSignInSheetTest, PollsAtTheServicesIntervalNeverUnderASecond) {
    struct Case { QJsonValue interval; std::chrono::seconds expected; };
    // A missing interval falls back to 2 seconds, 0 and -3 are raised to 1 second, and 5 is taken
    // as it is.
    const Case cases[] = {{QJsonValue(QJsonValue::Null), 2s}, {0, 1s}, {-3, 1s}, {5, 5s}};
    for (const Case& c : cases) {
        // Null has no integer value and is traced as 0, just like the second case.
        SCOPED_TRACE(c.interval.toInteger());
        standin().reset();
        standin().script("POST", "/v1/auth/device/start", {startAnswer({{"poll_interval_seconds", c.interval}})});
        standin().script("POST", "/v1/auth/device/poll", {pollAnswer("pending")});
        ASSERT_NE(open(), nullptr);
        EXPECT_EQ(sheet()->pollInterval(), c.expected);
        // Stops one millisecond short: for an interval of 5 s the clock stands at 4999 ms and
        // nothing may have been asked; the last millisecond then brings exactly the first poll.
        clock.advance(c.expected - 1ms);
        test::drainEvents();
        EXPECT_EQ(polls(), 0);
        pollAfter(1ms, 1);
        EXPECT_EQ(sheet()->stage(), PhoneSignInSheet::Stage::waiting);
        closeSheet();
    }
}

TEST_F(PhoneSignInSheetTest, CountsDownTwoMinutesWithoutAFutureExpiryThenShowsZeroForTenSeconds) {
    // Null drops expires_at from the answer and the other value is a time already past. Both have
    // to give the same two-minute countdown.
    for (const QJsonValue& expires : {QJsonValue(QJsonValue::Null), QJsonValue("2025-03-01T11:00:00Z")}) {
        SCOPED_TRACE(expires.toString().toStdString());
        // The long poll interval keeps polling out of the way: the test advances 131 seconds in
        // all, far less than 3600, so only the countdown can change the stage.
        standin().reset();
        standin().script("POST", "/v1/auth/device/start",
                         {startAnswer({{"expires_at", expires}, {"poll_interval_seconds", 3600}})});
        ASSERT_NE(open(), nullptr);
        EXPECT_TRUE(texts().contains(QStringLiteral("Expires in 2:00")));
        EXPECT_NE(named(QStringLiteral("Sign-in code")), nullptr);
        // 120 - 65 leaves 55 seconds; the next step of 55 brings the display to zero.
        clock.advance(65s);
        EXPECT_TRUE(texts().contains(QStringLiteral("Expires in 0:55")));
        clock.advance(55s);
        EXPECT_TRUE(texts().contains(QStringLiteral("Expires in 0:00")));
        // At 130 seconds the code still waits and the display stays at 0:00 without going
        // negative. Second 131 ends it.
        clock.advance(10s);
        EXPECT_EQ(sheet()->stage(), PhoneSignInSheet::Stage::waiting);
        EXPECT_TRUE(texts().contains(QStringLiteral("Expires in 0:00")));
        clock.advance(1s);
        EXPECT_EQ(sheet()->stage(), PhoneSignInSheet::Stage::expired);
        EXPECT_TRUE(texts().contains(QStringLiteral("This code has expired.")));
        // Collects the visible buttons only, to prove that an expired code leaves a single way on.
        QStringList buttons;
        for (const PrimaryButton* button : sheet()->findChildren<PrimaryButton*>())
            if (button->isVisibleTo(sheet())) buttons << button->label();
        EXPECT_EQ(buttons, QStringList{QStringLiteral("Show a new code")});
        closeSheet();
    }
}

TEST_F(PhoneSignInSheetTest, SlowDownWidensTheIntervalAndANetworkFailureKeepsTheCode) {
    standin().script("POST", "/v1/auth/device/start", {startAnswer()});
    const QJsonObject drop{{"drop", true}};
    standin().script("POST", "/v1/auth/device/poll",
                     {phoneRefusal(400, "slow_down"), phoneRefusal(400, "slow_down"), phoneRefusal(400, "slow_down")});
    ASSERT_NE(open(), nullptr);
    // Each slow_down adds 5 seconds to the interval in force: 2 becomes 7, then 12, then 17. The
    // waits passed here follow that series, since a shorter one would not reach the next poll.
    pollAfter(2s, 1);
    EXPECT_EQ(sheet()->pollInterval(), 7s);
    pollAfter(7s, 2);
    pollAfter(12s, 3);
    EXPECT_EQ(sheet()->pollInterval(), 17s);

    // Nothing answers: the code stays and the next poll comes after the same interval.
    ApiConfig::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:1"));
    clock.advance(17s);
    test::waitUntil([&] { return false; }, 300ms);
    EXPECT_EQ(sheet()->stage(), PhoneSignInSheet::Stage::waiting);
    EXPECT_EQ(sheet()->pollInterval(), 17s);
    EXPECT_NE(named(QStringLiteral("Sign-in code")), nullptr);
    ApiConfig::setBaseUrlOverride(standin().url().toString());
    standin().script("POST", "/v1/auth/device/poll", {pollAnswer("denied")});
    pollAfter(17s, 4);
    EXPECT_EQ(sheet()->stage(), PhoneSignInSheet::Stage::denied);
    EXPECT_TRUE(texts().contains(QStringLiteral("Your phone refused this sign-in.")));
}

TEST_F(PhoneSignInSheetTest, ANewCodeIgnoresTheOldPollsLateDenialAndNoLinkMeansNoQrCode) {
    // The two starts are answered in turn: the first code has a link and the second has none.
    standin().script("POST", "/v1/auth/device/start", {startAnswer(), startAnswer({{"verification_url", QJsonValue::Null}})});
    standin().script("POST", "/v1/auth/device/poll", {pollAnswer("denied", 300)});
    ASSERT_NE(open(), nullptr);
    EXPECT_NE(sheet()->findChild<QrCodeView*>(), nullptr);
    clock.advance(2s);   // the poll goes out and is answered late
    // Asks for a second code while the first one's poll is still unanswered. The clock is not
    // moved again, so the new code sends no poll and the only answer to arrive is the old denial.
    sheet()->start();
    ASSERT_TRUE(test::waitUntil([&] { return sheet()->stage() == PhoneSignInSheet::Stage::waiting; }, phonePatience));
    // Without waiting for the late answer, and a moment more for the sheet to receive it, the
    // stage check below would pass simply because the denial had not come yet.
    ASSERT_TRUE(test::waitUntil([&] {
        return !standin().answered({}, QStringLiteral("/v1/auth/device/poll")).isEmpty();
    }, phonePatience));
    test::waitUntil([&] { return false; }, 100ms);
    EXPECT_EQ(sheet()->stage(), PhoneSignInSheet::Stage::waiting);
    test::drainEvents();
    EXPECT_EQ(sheet()->findChild<QrCodeView*>(), nullptr);
}

TEST_F(PhoneSignInSheetTest, MissingRoutesAndFailuresShowTheirProblem) {
    struct Case { QJsonObject answer; PhoneSignInSheet::Stage stage; const char* text; };
    // A 404 on start means the service lacks the route, and the sheet uses its own wording.
    // Another failure shows the service's message.
    const Case cases[] = {
        {phoneRefusal(404, "unknown"), PhoneSignInSheet::Stage::unavailable, "Signing in with your phone isn't available yet."},
        {phoneRefusal(500, "server_error"), PhoneSignInSheet::Stage::failed, "No"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        standin().reset();
        standin().script("POST", "/v1/auth/device/start", {c.answer});
        ASSERT_NE(open(), nullptr);
        EXPECT_EQ(sheet()->stage(), c.stage);
        EXPECT_TRUE(texts().contains(QString::fromUtf8(c.text)));
        closeSheet();
    }
}

TEST_F(PhoneSignInSheetTest, APollRefusalEndsTheCodeAsItsKindSays) {
    const QJsonObject retryableFailure{
        {"status", 503}, {"body", QJsonObject{{"error", QJsonObject{{"code", "unavailable"}, {"message", "No"}, {"retryable", true}}}}}};
    struct Case { const char* what; QJsonObject answer; bool holdingSession; PhoneSignInSheet::Stage stage; };
    // For a 404 the error code decides: not_found ends this one request as expired, while another
    // code means the route is missing. A 410 expires the request even with a code the sheet has no
    // special case for. The last two rows show that, with a session already held, a retryable
    // refusal ends the code just as a final one does.
    const Case cases[] = {
        {"request_expired", phoneRefusal(400, "request_expired"), false, PhoneSignInSheet::Stage::expired},
        {"410", phoneRefusal(410, "gone"), false, PhoneSignInSheet::Stage::expired},
        {"not_found", phoneRefusal(404, "not_found"), false, PhoneSignInSheet::Stage::expired},
        {"no such route", phoneRefusal(404, "unknown"), false, PhoneSignInSheet::Stage::unavailable},
        {"final, holding a session", phoneRefusal(500, "server_error"), true, PhoneSignInSheet::Stage::failed},
        {"retryable, holding a session", retryableFailure, true, PhoneSignInSheet::Stage::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standin().reset();
        // Must come before the sheet opens, so that the session is already there when the poll is
        // refused.
        if (c.holdingSession) ASSERT_FALSE(test::run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
        standin().script("POST", "/v1/auth/device/start", {startAnswer()});
        standin().script("POST", "/v1/auth/device/poll", {c.answer});
        ASSERT_NE(open(), nullptr);
        pollAfter(2s, 1);
        EXPECT_EQ(sheet()->stage(), c.stage);
        // Nothing more is asked once the code has ended.
        clock.advance(10s);
        // Ten seconds would cover five intervals of 2 seconds, so a poll timer left running would
        // show up in the count.
        test::drainEvents();
        EXPECT_EQ(polls(), 1);
        closeSheet();
        // Gives the next case a start without a session, whatever this one needed.
        if (state.signedIn()) test::run(state.signOutApp());
    }
}

TEST_F(PhoneSignInSheetTest, ApprovalFromAnotherClientOfTheAccountSignsInAndShowsTheShell) {
    auto* login = new LoginScreen();
    root->push(login);
    test::drainEvents();
    QWidget* phone = test::findNamed(window, QStringLiteral("Sign in with your phone"));
    ASSERT_NE(phone, nullptr);
    QTest::mouseClick(phone, Qt::LeftButton, {}, phone->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return sheet() && sheet()->stage() == PhoneSignInSheet::Stage::waiting; }, phonePatience));
    auto* code = sheet()->findChild<QrCodeView*>();
    ASSERT_NE(code, nullptr);
    // The request id is taken from the text inside the QR code, which is all a scanning phone
    // would get.
    const std::optional<QString> id = AppLinks::signInRequestId(code->text());
    ASSERT_TRUE(id.has_value());

    // This login belongs to the second client alone; the app under test is still signed out until
    // its own poll succeeds.
    const QString token = raw("POST", "/v1/auth/login", {{"email", "demo@orvane.example"}, {"password", "demo-password"}})
                              .value("access_token").toString();
    // The approving side reads the user code from the service with its token, then sends it back
    // to approve the request.
    const QJsonObject request = raw("GET", "/v1/auth/device/" + *id, {}, token);
    raw("POST", "/v1/auth/device/" + *id + "/approve", {{"user_code", request.value("user_code")}}, token);

    // Lets the next poll go out after the approval, and its answer carries the sign-in.
    clock.advance(2s);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<AppShell*>(root->top()) != nullptr; }, phonePatience));
    EXPECT_TRUE(state.signedIn());
    test::drainEvents();
    EXPECT_EQ(sheet(), nullptr);
}
