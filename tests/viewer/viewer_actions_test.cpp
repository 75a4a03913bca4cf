#include "viewer/viewer_panel.h"
#include "viewer/viewer_panel_rows.h"
#include "viewer/viewer_proxy_switch.h"

#include "billing/subscription_screen.h"
#include "viewer/device_stage.h"
#include "widgets/app_sheet_route.h"
#include "widgets/modal_route.h"
#include "widgets/phone_picker_sheet.h"
#include "widgets/styled_text.h"
#include "widgets/toast_card.h"

#include "desktop/fake_screen_host.h"
#include "support/accessible.h"
#include "viewer_screen_probe.h"
#include "viewer_test_fixture.h"

#include <QUrl>

using test::waitUntil;

namespace {

// The viewer's actions, reached as a user reaches them: keys, the panel's rows and the sheets
// they open.
class ViewerActionsTest : public ViewerScreenTest {
protected:
    void SetUp() override {
        ViewerScreenTest::SetUp();
        signIn();
    }
    void TearDown() override {
        while (ModalRoute* route = window.findChild<ModalRoute*>()) {
            route->close();
            test::drainEvents();
            if (window.findChild<ModalRoute*>() == route) delete route;
        }
        ViewerScreenTest::TearDown();
    }
    // A wide main window: the panel stands at the right.
    ViewerScreen& openWide(const QString& id = work) {
        viewer = new ViewerScreen(id);
        root_ = new QWidget;
        navigator_ = new Navigator(root_);
        window.layout()->addWidget(navigator_);
        window.resize(1100, 800);
        window.show();
        navigator_->push(viewer);
        EXPECT_TRUE(waitUntil([&] { return viewer->viewerPanel() != nullptr; }));
        return *viewer;
    }
    static QString toastText() {
        auto* card = qobject_cast<ToastCard*>(Toast::current());
        return card ? card->message() : QString();
    }
    PanelAction* row(const QString& key) { return viewer->viewerPanel() ? viewer->viewerPanel()->row(key) : nullptr; }
    template <typename T>
    T* shown() {
        for (T* found : window.findChildren<T*>()) {
            if (found->isVisible()) return found;
        }
        return nullptr;
    }
    void answerScreenshot(const QJsonObject& answer) {
        standin().script("POST", "/v1/devices/ph-1001/screenshot", QJsonArray{answer});
    }
    static QJsonObject shotAt(const QString& path) {
        return {{"status", 200},
                {"body", QJsonObject{{"url", "/v1/devices/ph-1001/files/content?path=" + QString::fromLatin1(QUrl::toPercentEncoding(path))}}}};
    }

    QPointer<QWidget> root_;
};

TEST_F(ViewerActionsTest, CtrlSTwiceTakesOneScreenshotAndViewOpensItsFolder) {
    struct Case {
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        {"/sdcard/Pictures/Shots/a.png", "/sdcard/Pictures/Shots"},
        {"a.png", "/sdcard/Pictures"},
        {"/a.png", "/sdcard/Pictures"},
    };
    openWide();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int before = count("POST /v1/devices/ph-1001/screenshot");
        answerScreenshot(shotAt(c.path));
        viewer->setFocus();
        QTest::keyClick(viewer, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(viewer, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(viewer->screenshotBusy());
        ASSERT_TRUE(waitUntil([&] { return !viewer->screenshotBusy(); }));
        EXPECT_EQ(count("POST /v1/devices/ph-1001/screenshot"), before + 1);
        ASSERT_EQ(toastText(), "Screenshot saved to Pictures");
        auto* card = qobject_cast<ToastCard*>(Toast::current());
        ASSERT_TRUE(card && card->action());
        click(card->action());
        ASSERT_TRUE(waitUntil([&] { return viewer->side() == ViewerSide::files; }));
        EXPECT_EQ(ViewerScreenProbe(*viewer).filesPath(), QString(c.folder));
        viewer->closeSide();
    }
}

TEST_F(ViewerActionsTest, AFailedScreenshotSaysWhyAndEndsBusy) {
    struct Case {
        QJsonObject answer;
        const char* toast;
    };
    const Case cases[] = {
        {refusal(409, "device_not_running", "The phone is not running."), "The phone is not running"},
        {refusal(500, "internal", "Disk full"), "Screenshot failed: Disk full"},
    };
    openWide();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        answerScreenshot(c.answer);
        click(row("screenshot"));
        ASSERT_TRUE(waitUntil([&] { return !viewer->screenshotBusy() && toastText() == c.toast; }));
    }
}

TEST_F(ViewerActionsTest, ARefusedQualityIsWordedByItsStatusAndAutoReArmsAutomaticQuality) {
    struct Case {
        QJsonObject answer;
        const char* toast;
    };
    const Case cases[] = {
        {refusal(403, "forbidden", "Not yours"), "This phone's owner sets what it streams at"},
        {refusal(500, "internal", "Broken"), "Couldn't change the quality"},
    };
    openWide();
    ViewerScreenProbe probe(*viewer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        Toast::dismiss();
        standin().script("PATCH", "/v1/devices/ph-1001", QJsonArray{c.answer});
        probe.pickQuality(StreamQualityChoice::balanced);
        ASSERT_TRUE(waitUntil([&] { return toastText() == c.toast; }));
    }
    probe.refuseAutoQuality();
    ASSERT_TRUE(viewer->autoQualityOff());
    probe.pickQuality(StreamQualityChoice::automatic);
    EXPECT_FALSE(viewer->autoQualityOff());
    ASSERT_TRUE(waitUntil([&] { return count("PATCH /v1/devices/ph-1001") == 3; }));
}

TEST_F(ViewerActionsTest, ThePanelFollowsThePhoneAndItsSound) {
    openWide();
    ViewerPanel* panel = viewer->viewerPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), ViewerPanel::wideWidth);
    QStringList labels;
    for (PanelAction* action : panel->rows()) labels << action->faceText();
    // The work phone has no sound before its stream; two phones and more make "Switch phone".
    EXPECT_EQ(labels, (QStringList{"Volume up", "Volume down", "Rotate", "Fullscreen", "Paste text", "Screenshot",
                                   "File manager", "Install an APK", "Switch phone", "Renew", "Proxy", "Device settings",
                                   "Report a problem", "Disconnect"}));
    EXPECT_TRUE(row("disconnect")->look().danger);
    EXPECT_EQ(row("disconnect")->look().shortcut, "Esc");
    EXPECT_EQ(row("volumeUp")->look().shortcut, "Ctrl+Up");
    EXPECT_TRUE(test::findNamed(*panel, "Work phone"));
    EXPECT_TRUE(test::findNamed(*panel, ViewerPanel::hintText));
    // The proxy is read once for the wide layout: "Proxy" with a spinner until then.
    ASSERT_TRUE(waitUntil([&] { return viewer->proxySwitch() && viewer->proxySwitch()->loaded(); }));
    EXPECT_EQ(row("proxy")->look().status, QString("Off"));
    EXPECT_EQ(row("proxy")->accessibleName(), "Proxy: Off");
    EXPECT_FALSE(row("proxy")->look().busy);
    // "File manager" is never highlighted in the wide panel.
    viewer->openFiles();
    EXPECT_FALSE(row("files")->look().active);
}

TEST_F(ViewerActionsTest, ThePanelsProxyRowWaitsForTheFirstReadAndGoesWithoutTheRoute) {
    standin().script("GET", "/v1/devices/ph-1001/proxy",
                     QJsonArray{QJsonObject{{"status", 200}, {"hold_ms", 1000}, {"body", QJsonObject{{"proxy", QJsonValue::Null}}}}});
    openWide();
    ASSERT_TRUE(row("proxy"));
    ASSERT_TRUE(waitUntil([&] { return viewer->proxySwitch() && viewer->proxySwitch()->reading(); }));
    EXPECT_TRUE(row("proxy")->look().busy);
    EXPECT_TRUE(row("proxy")->spinning());
    EXPECT_FALSE(row("proxy")->look().status);
    EXPECT_EQ(row("proxy")->accessibleName(), "Proxy");
    // The hold starts when the read reaches the service: advancing before that would release nothing.
    ASSERT_TRUE(waitUntil([&] { return count("GET /v1/devices/ph-1001/proxy") >= 1; }));
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return !row("proxy")->look().busy; }));
    viewer = nullptr;
    delete navigator_.data();

    standin().script("GET", "/v1/devices/ph-1001/proxy", QJsonArray{refusal(404, "unknown", "No such route")});
    openWide();
    ASSERT_TRUE(waitUntil([&] { return viewer->proxySwitch() && viewer->proxySwitch()->unsupported(); }));
    EXPECT_FALSE(row("proxy"));
}

TEST_F(ViewerActionsTest, SwitchPhoneListsTheOtherPhonesAndFollowsTheirStatus) {
    openWide();
    click(row("switchPhone"));
    ASSERT_TRUE(waitUntil([&] { return shown<PhonePickerSheet>() != nullptr; }));
    PhonePickerSheet* sheet = shown<PhonePickerSheet>();
    ASSERT_TRUE(waitUntil([&] { return test::findNamed(*sheet, "Switch to Shop") != nullptr; }));
    EXPECT_TRUE(test::findNamed(*sheet, "Switch to Gaming rig"));
    EXPECT_FALSE(test::findNamed(*sheet, "Switch to Work phone"));
    const auto statusOf = [&](const QString& label) {
        QWidget* row = test::findNamed(*sheet, label);
        QStringList texts;
        for (StyledText* text : row->findChildren<StyledText*>()) texts << text->text();
        return texts.join('|');
    };
    const QString before = statusOf("Switch to Shop");
    standin().control("phone_state", QJsonObject{{"id", shop}, {"state", "online"}});
    test::run(state.refresh());
    ASSERT_TRUE(waitUntil([&] { return statusOf("Switch to Shop") != before; }));
    EXPECT_TRUE(statusOf("Switch to Shop").contains(DeviceStatus(DeviceStatus::online).label()));
    // Escape chooses nothing: the viewer stays.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    clock.advance(AppSheetRoute::duration);
    ASSERT_TRUE(waitUntil([&] { return !qobject_cast<ModalRoute*>(navigator_->top()); }));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(navigator_->top(), viewer.data());
}

TEST_F(ViewerActionsTest, APickedPhoneOpensThroughTheShellOrAfterThePushedViewerLeaves) {
    // Pushed on a page: the viewer leaves, then the phone opens over the window.
    openWide();
    click(row("switchPhone"));
    ASSERT_TRUE(waitUntil([&] { return shown<PhonePickerSheet>() && test::findNamed(*shown<PhonePickerSheet>(), "Switch to Shop"); }));
    click(test::findNamed(*shown<PhonePickerSheet>(), "Switch to Shop"));
    clock.advance(AppSheetRoute::duration);
    ASSERT_TRUE(waitUntil([&] {
        auto* top = qobject_cast<ViewerScreen*>(navigator_->top());
        return top && top->deviceId() == shop;
    }, std::chrono::seconds(5))) << log.lines().join("\n").toStdString();
    EXPECT_TRUE(waitUntil([&] { return !viewer; }));
    delete navigator_.data();

    // In the shell's pane: the shell's callback decides.
    QStringList asked;
    viewer = new ViewerScreen(work);
    auto* stage = new DeviceStageScope([&asked](const QString& id) -> QCoro::Task<> {
        asked << id;
        co_return;
    }, viewer);
    navigator_ = new Navigator(stage);
    window.layout()->addWidget(navigator_);
    ASSERT_TRUE(waitUntil([&] { return viewer->viewerPanel() != nullptr; }));
    click(row("switchPhone"));
    ASSERT_TRUE(waitUntil([&] { return shown<PhonePickerSheet>() && test::findNamed(*shown<PhonePickerSheet>(), "Switch to Gaming rig"); }));
    click(test::findNamed(*shown<PhonePickerSheet>(), "Switch to Gaming rig"));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QStringList{gaming});
    EXPECT_TRUE(viewer);
}

TEST_F(ViewerActionsTest, RenewOpensThePhonesSubscription) {
    openWide();
    click(row("renew"));
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<SubscriptionScreen*>(navigator_->top()) != nullptr; }));
    EXPECT_EQ(dynamic_cast<SubscriptionScreen*>(navigator_->top())->phoneId(), work);
}

// A phone window: the rail while folded, 264 wider when unfolded, and Disconnect closes it.
TEST_F(ViewerActionsTest, APhoneWindowFoldsItsPanelToTheRailAndDisconnectCloses) {
    test::FakeScreenHost host;
    bool closed = false;
    state.setDemoMode(true);
    viewer = new ViewerScreen(work, ViewerChrome::window, [&closed] { closed = true; });
    window.layout()->addWidget(viewer);
    window.resize(700, 800);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return viewer->viewerPanel() != nullptr; }));
    ViewerPanel* panel = viewer->viewerPanel();
    EXPECT_EQ(panel->width(), ViewerPanel::railWidth);
    ASSERT_TRUE(panel->railIcon("showControls"));
    EXPECT_FALSE(panel->railIcon("switchPhone"));   // never in a phone window
    EXPECT_TRUE(panel->railIcon("disconnect")->look().danger);
    ASSERT_TRUE(panel->railDot());
    EXPECT_EQ(ViewerPanel::railDotTip(ConnectionQuality::excellent, 0), ConnectionQuality(ConnectionQuality::excellent).label());
    EXPECT_EQ(ViewerPanel::railDotTip(ConnectionQuality::excellent, 24), ConnectionQuality(ConnectionQuality::excellent).label() + " · 24 ms");

    click(panel->railIcon("showControls"));
    ASSERT_TRUE(waitUntil([&] { return viewer->panelExpanded(); }));
    ASSERT_TRUE(waitUntil([&] { return viewer->viewerPanel() && viewer->viewerPanel()->width() == ViewerPanel::wideWidth; }));
    QWidget* hide = test::findNamed(*viewer->viewerPanel(), "Hide controls");
    ASSERT_TRUE(hide);
    click(hide);
    ASSERT_TRUE(waitUntil([&] { return !viewer->panelExpanded(); }));
    test::drainEvents();
    QList<int> widths;
    for (const auto& call : host.calls) {
        if (call.method == u"resizeBy") widths << call.arguments.toMap().value("width").toInt();
    }
    EXPECT_EQ(widths, (QList<int>{264, -264}));

    click(viewer->viewerPanel()->railIcon("disconnect"));
    ASSERT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(ViewerActionsTest, TheRailsTooltipShowsAfterItsDelayOnTheClock) {
    state.setDemoMode(true);
    viewer = new ViewerScreen(work, ViewerChrome::window);
    window.layout()->addWidget(viewer);
    window.resize(700, 800);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return viewer->viewerPanel() != nullptr; }));
    RailIcon* icon = viewer->viewerPanel()->railIcon("screenshot");
    ASSERT_TRUE(icon);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), icon->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(icon, &enter);
    clock.advance(RailIcon::tipDelay - std::chrono::milliseconds(1));
    EXPECT_FALSE(icon->tipShown());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(icon->tipShown());
}

}  // namespace
