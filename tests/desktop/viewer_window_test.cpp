#include "desktop/viewer_window.h"

#include "api/api_config.h"
#include "api/api_exception.h"
#include "auth/token_store.h"
#include "records/api_account.h"
#include "api/rozorodive_api.h"
#include "desktop/phone_window_scope.h"
#include "desktop/viewer_link.h"
#include "fake_screen_host.h"
#include "link_pipe.h"
#include "state/app_state.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"
#include "theme/app_colors.h"
#include "theme/app_palette.h"
#include "widgets/app_theme.h"

#include <QAccessible>
#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

// A phone window's root view in this process: the main window's messages come through a pipe,
// the runner is a fake screen host, the service is the stand-in and time is the test clock.

namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

// A shown control by the name a screen reader gives it.
QWidget* findNamed(const QWidget& root, const QString& name) {
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        if (node && node->text(QAccessible::Name) == name && widget->isVisible()) return widget;
    }
    return nullptr;
}

class ViewerWindowTest : public test::StandinClientTest {
protected:
    void SetUp() override {
        test::StandinClientTest::SetUp();
        applyPalette(AppPalette::darkPalette());
        window = std::make_unique<ViewerWindow>(pipe.makeLink(), [this](int code) {
            exitCode = code;
            sessionClosedAtExit = sessionClosed;
        });
        window->resize(456, 892);
        window->show();
        window->link().listen([this] { window->close(); });
        window->start();
    }
    void TearDown() override {
        window.reset();
        RozorOdiveApi::setInstance(std::make_unique<RozorOdiveApi>());
        applyPalette(AppPalette::darkPalette());
        test::StandinClientTest::TearDown();
    }

    QString token() {
        RozorOdiveApi owner;
        run(owner.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        return owner.authTokens()->accessToken;
    }
    void open(const QString& phoneId, int cascade) {
        ViewerHandoff handoff{phoneId, standin().url().toString(), token(), std::nullopt, cascade};
        pipe.feed(LinkLine::encode(handoff.toMembers()));
    }
    bool sent(const QByteArray& line) {
        return waitUntil([&] { return pipe.sent().contains(line); });
    }
    int calls(const QString& method) const { return int(screen.methods().count(method)); }

    TestClock clock;
    test::LogCapture log;
    test::FakeScreenHost screen;
    test::LinkPipe pipe;
    std::unique_ptr<ViewerWindow> window;
    std::optional<int> exitCode;
    bool sessionClosed = false;
    std::optional<bool> sessionClosedAtExit;
};

TEST_F(ViewerWindowTest, WithoutAHandoffIn15sItFailsAndCloseEndsWithZero) {
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("viewer boot: waiting for the handoff")); }));
    clock.advance(ViewerWindow::handoffWait - 1ms);
    EXPECT_TRUE(pipe.sent().isEmpty());
    clock.advance(1ms);
    ASSERT_TRUE(sent("{\"type\":\"failed\",\"reason\":\"could not reach your account\"}\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer window: boot failed: ")));
    ASSERT_TRUE(waitUntil([&] { return findNamed(*window, QStringLiteral("Could not reach your account.")); }));

    QWidget* close = findNamed(*window, QStringLiteral("Close this window"));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
}

TEST_F(ViewerWindowTest, ShowsThePhoneCascadesFocusesAndFollowsTheTheme) {
    open(QStringLiteral("ph-1001"), 3);
    ASSERT_TRUE(sent("{\"type\":\"ready\"}\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer boot: showing Work phone")));
    ASSERT_TRUE(window->state());
    EXPECT_TRUE(waitUntil([&] { return findNamed(*window, QStringLiteral("Work phone")); }));
    ASSERT_TRUE(waitUntil([&] { return calls(QStringLiteral("cascade")) == 1; }));
    for (const auto& call : screen.calls) {
        if (call.method == u"cascade") EXPECT_EQ(call.arguments.toMap().value("step"), QVariant(3));
    }
    EXPECT_TRUE(waitUntil([&] { return calls(QStringLiteral("activate")) == 1; }));

    pipe.feed("{\"type\":\"focus\"}\n");
    EXPECT_TRUE(waitUntil([&] { return calls(QStringLiteral("activate")) == 2; }));

    EXPECT_TRUE(AppColors::isDark());
    pipe.feed("{\"type\":\"theme\",\"theme\":\"light\"}\n");
    ASSERT_TRUE(waitUntil([&] { return !AppColors::isDark(); }));
    window->state()->notifyListeners();
    test::drainEvents();
    EXPECT_FALSE(AppColors::isDark());
}

TEST_F(ViewerWindowTest, APhoneNotOnTheAccountFailsAtOnce) {
    open(QStringLiteral("ph-2001"), 0);
    ASSERT_TRUE(sent("{\"type\":\"failed\",\"reason\":\"it is not on this account any more\"}\n"));
    EXPECT_TRUE(waitUntil([&] { return findNamed(*window, QStringLiteral("That phone is not on this account any more.")); }));
    EXPECT_EQ(calls(QStringLiteral("cascade")), 0);
    EXPECT_FALSE(pipe.sent().contains("{\"type\":\"ready\"}\n"));
}

TEST_F(ViewerWindowTest, ARefusedTokenIsRenewedByAskingTheMainWindow) {
    open(QStringLiteral("ph-1001"), 1);
    ASSERT_TRUE(sent("{\"type\":\"ready\"}\n"));
    const QString fresh = token();
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/account"), QJsonArray{QJsonObject{{"status", 401}}});
    RozorOdiveApi& client = RozorOdiveApi::instance();
    auto asking = client.account();
    ASSERT_TRUE(sent("{\"type\":\"need_token\"}\n"));
    pipe.feed(LinkLine::encode({{QStringLiteral("type"), QStringLiteral("token")}, {QStringLiteral("accessToken"), fresh}}));
    EXPECT_EQ(run(std::move(asking)).email(), QStringLiteral("demo@orvane.example"));
    EXPECT_EQ(client.authTokens()->accessToken, fresh);
    // The window's store holds nothing: the session stays the main window's.
    EXPECT_FALSE(run(client.tokenStore().read()));
}

// The stream session's close as the viewer holds it; the stand-in knows no such session and
// refuses it, which does not matter here: it was sent and answered.
QCoro::Task<> closeSession(RozorOdiveApi& api, QString id, bool& closed) {
    try {
        co_await api.closeStreamSession(std::move(id));
    } catch (const ApiException&) {
    }
    closed = true;
}

TEST_F(ViewerWindowTest, EndOfInputLetsTheSessionCloseLeaveFirst) {
    open(QStringLiteral("ph-1001"), 1);
    ASSERT_TRUE(sent("{\"type\":\"ready\"}\n"));
    auto* scope = window->findChild<PhoneWindowScope*>();
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->phoneId(), QStringLiteral("ph-1001"));
    scope->holdExit(closeSession(RozorOdiveApi::instance(), QStringLiteral("sess-gone"), sessionClosed));
    pipe.closeInput();
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
    EXPECT_EQ(sessionClosedAtExit, true);
    EXPECT_TRUE(window->state()->disposed());
    bool deleted = false;
    for (const auto& request : standin().requests()) {
        const QJsonObject r = request.toObject();
        deleted |= r.value("method") == "DELETE" && r.value("path") == "/v1/sessions/sess-gone";
    }
    EXPECT_TRUE(deleted);
}

TEST_F(ViewerWindowTest, ARequestHeldBeyondTheBoundStillLetsTheWindowExit) {
    open(QStringLiteral("ph-1001"), 1);
    ASSERT_TRUE(sent("{\"type\":\"ready\"}\n"));
    auto* scope = window->findChild<PhoneWindowScope*>();
    ASSERT_TRUE(scope);
    scope->holdExit(clock.sleep(1h));
    scope->close();
    test::drainEvents();
    clock.advance(ViewerWindow::exitHoldLimit - 1ms);
    EXPECT_FALSE(exitCode);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
    // The slow request ends after all, so nothing of it outlives the test.
    clock.advance(1h);
    test::drainEvents();
}

TEST_F(ViewerWindowTest, TheWindowsOwnCloseTakesTheSameRoad) {
    QCloseEvent event;
    QCoreApplication::sendEvent(window.get(), &event);
    EXPECT_FALSE(event.isAccepted());
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
}

}  // namespace
