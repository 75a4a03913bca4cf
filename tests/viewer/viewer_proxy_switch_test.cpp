/*
 * Drives a ViewerProxySwitch against a scripted service and checks what a toggle opens, asks,
 * sends and leaves behind. A test first prepares the service's answers or the state in
 * state.proxies(), then starts toggle(), which keeps the running task in a member, and follows it
 * through the switch's own flags. Answers have to be scripted before the call that uses them. A
 * toggle that opened the proxy page stays busy until that page is popped, so tests pop it before
 * they wait for the end.
 */
#include "viewer_test_fixture.h"

#include "phones/device_proxy_screen.h"
#include "state/proxies_area.h"
#include "viewer/proxy_pick_sheet.h"
#include "viewer/viewer_proxy_switch.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast_card.h"

#include "support/accessible.h"

namespace {

using test::waitUntil;

// The switch of the demo account's work phone, with a page of the main window as its context.
class ViewerProxySwitchTest : public ViewerScreenTest {
protected:
    void SetUp() override {
        ViewerScreenTest::SetUp();
        signIn();
        // page_ is the context given to toggle() and to ModalRoute::topOf(), so sheets are looked
        // up from the widget they were opened for.
        page_ = new QWidget;
        navigator_ = new Navigator(page_);
        window.layout()->addWidget(navigator_);
        window.resize(480, 900);
        // The window must really be shown: shown() accepts visible widgets only, and in Qt a child
        // of a hidden window does not count as visible.
        window.show();
        proxySwitch = std::make_unique<ViewerProxySwitch>(state, work);
    }
    void TearDown() override {
        // A test may end with sheets still open. Events are drained after each close, so that a
        // close which finishes through the event loop is done before topOf() is asked again.
        while (ModalRoute* route = ModalRoute::topOf(page_)) {
            route->close();
            test::drainEvents();
        }
        if (proxySwitch) proxySwitch->dispose();
        // Gives a toggle or a read that is still running time to end before reset() destroys the
        // object it works on.
        test::waitUntil([&] { return !proxySwitch->busy() && !proxySwitch->reading(); });
        proxySwitch.reset();
        ViewerScreenTest::TearDown();
    }

    // Saves through the app's state, not through the switch, so the switch learns of it at its
    // next refresh(). Keys the object lacks become an empty string or port 0, but a missing
    // password becomes nullopt, which keeps "no password given" apart from an empty one.
    void setProxy(const QJsonObject& proxy) {
        test::run(state.proxies().saveProxy(work, {}, proxy.value("host").toString(), proxy.value("port").toInt(),
                                           proxy.value("scheme").toString(), proxy.value("username").toString(),
                                           proxy.contains("password") ? std::optional(proxy.value("password").toString()) : std::nullopt));
    }
    // The load takes the scripted answer at once and leaves the list known and empty. That differs
    // from a list that failed to load, where a remembered saved proxy is still tried.
    void noSavedProxies() {
        standin().script("GET", "/v1/proxies", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"items", QJsonArray()}}}}});
        test::run(state.proxies().loadSavedProxies());
    }
    // The 405 is how the state learns that the service has no on/off switch; turning off then goes
    // through a question and a DELETE.
    void switchMissing() {
        standin().script("PATCH", "/v1/devices/ph-1001/proxy",
                         QJsonArray{refusal(405, "method_not_allowed", "Method not allowed")});
    }
    // Starts a toggle; the switch's own flags say when it has ended.
    void toggle() {
        // The task is stored rather than awaited: it does not finish while a sheet or the proxy
        // page is up, and the test has to act on that sheet or page meanwhile.
        toggling_ = proxySwitch->toggle(page_, [this] { ++pagesAnnounced; });
        test::drainEvents();
    }
    // Also true before a toggle has started and after one that was refused, so on its own it does
    // not prove that a toggle ran.
    bool toggleEnded() { return !proxySwitch->busy(); }
    template <typename T>
    T* shown() {
        // Takes the first visible match and gives null if there is none; callers wait for a
        // non-null result before they use it.
        for (T* found : window.findChildren<T*>()) {
            if (found->isVisible()) return found;
        }
        return nullptr;
    }
    // Null when the top of the navigator is some other page or nothing at all, so it also serves
    // to check that the page did not open.
    DeviceProxyScreen* proxyPage() { return dynamic_cast<DeviceProxyScreen*>(navigator_->top()); }
    static QString toastText() {
        // No toast and a toast of another class both read as an empty string.
        auto* card = qobject_cast<ToastCard*>(Toast::current());
        return card ? card->message() : QString();
    }
    // Needs an open pick sheet, which it uses unchecked. Settings rows are searched first, by the
    // name found inside them, then other pressable faces; the first match is clicked. A label
    // found nowhere is recorded as a failure, but the test goes on.
    void clickRow(const QString& label) {
        for (SettingsRow* row : shown<ProxyPickSheet>()->findChildren<SettingsRow*>()) {
            if (row->findChild<StyledText*>() && test::findNamed(*row, label)) {
                click(row->press());
                return;
            }
        }
        for (PressScale* press : shown<ProxyPickSheet>()->findChildren<PressScale*>()) {
            // A face may carry more text than the label, so containing it is enough.
            if (press->faceText().contains(label)) {
                click(press);
                return;
            }
        }
        ADD_FAILURE() << "no row " << label.toStdString();
    }

    // Can be replaced in the middle of a test when a case needs a switch that starts anew.
    std::unique_ptr<ViewerProxySwitch> proxySwitch;
    // Becomes null by itself if the page is destroyed first.
    QPointer<QWidget> page_;
    std::optional<QCoro::Task<>> toggling_;
    // Calls of the callback passed by toggle(); opening the proxy page once counts 1.
    int pagesAnnounced = 0;
};

TEST_F(ViewerProxySwitchTest, NothingToRestoreAndNoSavedProxiesOpensTheProxyPageAtOnce) {
    noSavedProxies();
    toggle();
    ASSERT_TRUE(waitUntil([&] { return proxyPage() != nullptr; }));
    EXPECT_EQ(proxyPage()->deviceId(), work);
    // Nothing was remembered, so the page opens without a proxy to restore.
    EXPECT_FALSE(proxyPage()->restore());
    EXPECT_EQ(pagesAnnounced, 1);   // the tray closes first
    EXPECT_TRUE(proxySwitch->busy());
    navigator_->maybePop();
    // A read can still be running when the toggle ends, so both flags are awaited before loaded()
    // is checked.
    ASSERT_TRUE(waitUntil([&] { return toggleEnded() && !proxySwitch->reading(); }));
    EXPECT_TRUE(proxySwitch->loaded());
}

TEST_F(ViewerProxySwitchTest, WithSavedProxiesOffersThemAndUsesThePickedOne) {
    test::run(state.proxies().loadSavedProxies());
    toggle();
    ASSERT_TRUE(waitUntil([&] { return shown<ProxyPickSheet>() != nullptr; }));
    const QStringList labels = [&] {
        QStringList found;
        for (SettingsRow* row : shown<ProxyPickSheet>()->findChildren<SettingsRow*>()) {
            for (StyledText* text : row->findChildren<StyledText*>())
                if (!text->isHidden()) found << text->text();   // a status or value the row lacks is hidden
        }
        return found;
    }();
    // The whole list is compared in order, so an extra visible text or a swapped row fails too.
    // One proxy leads with its name, followed by its full address; the other leads with host and
    // port, followed by its scheme. The set-up entry comes last.
    EXPECT_EQ(labels, (QStringList{"Office gate", "http://gate.proxy.example:8080", "home.proxy.example:1080", "SOCKS5",
                                   "Set up a proxy…"}));
    EXPECT_TRUE(test::findNamed(window, "Turn on a proxy"));
    clickRow("Office gate");
    ASSERT_TRUE(waitUntil([&] { return toggleEnded(); }));
    ASSERT_TRUE(proxySwitch->proxy());
    // The device refers to the saved entry by its id, so picking did not merely copy an address.
    EXPECT_EQ(proxySwitch->proxy()->proxyId, "px-office");
    EXPECT_TRUE(proxySwitch->on());
    EXPECT_EQ(toastText(), "Proxy in use");   // the work phone runs: it takes it at once
}

// With saved proxies and nothing loaded by hand, the toggle offers them.
TEST_F(ViewerProxySwitchTest, TheToggleOffersTheSavedProxiesWithoutAManualLoad) {
    toggle();
    ASSERT_TRUE(waitUntil([&] { return shown<ProxyPickSheet>() != nullptr; }));
    EXPECT_TRUE(test::findNamed(window, "Turn on a proxy"));
    // The answer has three values: none while it is unknown, true for a loaded list and false for
    // one the service refused. A loaded list may still be empty, hence the separate check below.
    EXPECT_EQ(state.proxies().savedProxiesAvailable(), std::optional(true));
    EXPECT_FALSE(state.proxies().savedProxies().isEmpty());
    EXPECT_FALSE(proxyPage());
    // Closing the sheet without a pick ends the toggle.
    ModalRoute::topOf(page_)->close();
    ASSERT_TRUE(waitUntil([&] { return toggleEnded(); }));
}

// A fresh session's list, loaded after sign-in with no screen asking for it.
TEST_F(ViewerProxySwitchTest, SignInLoadsTheSavedList) {
    // Both conditions are needed: a value may be there while another load is still running.
    ASSERT_TRUE(waitUntil([&] { return state.proxies().savedProxiesAvailable().has_value() && !state.proxies().savedProxiesLoading(); }));
    EXPECT_EQ(state.proxies().savedProxiesAvailable(), std::optional(true));
    // These are the two proxies the pick sheet lists above its set-up entry.
    EXPECT_EQ(state.proxies().savedProxies().size(), 2);
}

TEST_F(ViewerProxySwitchTest, SetUpFromTheSheetOpensThePageAndADismissedSheetDoesNothing) {
    test::run(state.proxies().loadSavedProxies());
    toggle();
    ASSERT_TRUE(waitUntil([&] { return shown<ProxyPickSheet>() != nullptr; }));
    // Closed without a pick: no page opens and no proxy is set.
    ModalRoute::topOf(page_)->close();
    ASSERT_TRUE(waitUntil([&] { return toggleEnded(); }));
    EXPECT_FALSE(proxyPage());
    EXPECT_FALSE(proxySwitch->proxy());

    // A dismissed sheet must leave the switch ready, so the same toggle offers the list again.
    toggle();
    ASSERT_TRUE(waitUntil([&] { return shown<ProxyPickSheet>() != nullptr; }));
    clickRow("Set up a proxy…");
    ASSERT_TRUE(waitUntil([&] { return proxyPage() != nullptr; }));
    navigator_->maybePop();
    ASSERT_TRUE(waitUntil([&] { return toggleEnded(); }));
}

// A service without the on/off switch: the proxy is removed after a question, remembered
// without its password, and put back by the next toggle.
TEST_F(ViewerProxySwitchTest, WithoutTheSwitchTurningOffAsksRemembersAndTheNextToggleRestores) {
    struct Case {
        const char* name;
        bool password;
        const char* body;
        bool destructive;
    };
    const Case cases[] = {
        {"no password", false, "The phone connects directly. You can turn it back on from here.", false},
        {"password", true, "Its password will need to be typed again to turn it back on.", true},
    };
    // The cases share one state, and the second starts from what the first left: a proxy set again
    // without a password.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject proxy{{"scheme", "socks5"}, {"host", "own.proxy.example"}, {"port", 1080}, {"username", "me"}};
        if (c.password) proxy.insert("password", "secret");
        setProxy(proxy);
        // Clears anything remembered earlier, so what is found below can only come from this
        // case's removal.
        test::run(state.proxies().forgetProxy(work));
        proxySwitch = std::make_unique<ViewerProxySwitch>(state, work);
        test::run(proxySwitch->refresh());
        // A precondition: the toggle turns off only what is on, and with the proxy off it would
        // take the restoring path instead.
        ASSERT_TRUE(proxySwitch->on());

        switchMissing();
        // The removal answers without saying whether the phone applied it.
        standin().script("DELETE", "/v1/devices/ph-1001/proxy", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject()}}});
        toggle();
        ASSERT_TRUE(waitUntil([&] { return shown<ConfirmationSheet>() != nullptr; }));
        QStringList texts;
        for (StyledText* text : shown<ConfirmationSheet>()->findChildren<StyledText*>()) texts << text->text();
        EXPECT_TRUE(texts.contains("Turn off the proxy?")) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(c.body)) << texts.join('|').toStdString();
        EXPECT_EQ(shown<ConfirmationSheet>()->confirmButton()->label(), "Turn off");
        click(shown<ConfirmationSheet>()->confirmButton());
        ASSERT_TRUE(waitUntil([&] { return toggleEnded(); }));
        // Here the proxy itself is gone. Where the service has the switch, proxy() stays set and
        // only on() turns false.
        EXPECT_FALSE(proxySwitch->proxy());
        EXPECT_EQ(toastText(), "Proxy off");
        // The refused PATCH ends up as knowledge about the service, not as an error shown to the
        // user.
        EXPECT_EQ(state.proxies().proxyToggleSupported(), false);
        const std::optional<RememberedProxy> remembered = test::run(state.proxies().rememberedProxy(work));
        ASSERT_TRUE(remembered);
        EXPECT_EQ(remembered->host, "own.proxy.example");
        // What is checked is the flag that a password existed. The next toggle depends on it: with
        // a password it has to open the page, without one it can restore directly.
        EXPECT_EQ(remembered->hasPassword, c.password);

        toggle();
        if (c.password) {
            ASSERT_TRUE(waitUntil([&] { return proxyPage() != nullptr; }));
            ASSERT_TRUE(proxyPage()->restore());
            EXPECT_EQ(proxyPage()->restore()->host, "own.proxy.example");
            // Leaves the page without saving, which ends the toggle with the proxy still off.
            navigator_->maybePop();
            ASSERT_TRUE(waitUntil([&] { return toggleEnded() && !proxySwitch->reading(); }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return toggleEnded(); }));
            EXPECT_FALSE(proxyPage());
            // Without a password everything needed was remembered, so the proxy is set again and
            // no page opens.
            ASSERT_TRUE(proxySwitch->proxy());
            EXPECT_EQ(proxySwitch->proxy()->host, "own.proxy.example");
            EXPECT_EQ(proxySwitch->proxy()->username, "me");
            // Set again: nothing is left to restore.
            EXPECT_FALSE(test::run(state.proxies().rememberedProxy(work)));
        }
    }
}

TEST_F(ViewerProxySwitchTest, WithTheSwitchTurningOffAndOnKeepsTheProxy) {
    setProxy(QJsonObject{{"scheme", "http"}, {"host", "own.proxy.example"}, {"port", 3128}});
    // setProxy() went past the switch, so it must read the proxy before the toggle can know that
    // it is on.
    test::run(proxySwitch->refresh());
    toggle();
    ASSERT_TRUE(waitUntil([&] { return toggleEnded(); }));
    ASSERT_TRUE(proxySwitch->proxy());
    EXPECT_FALSE(proxySwitch->on());
    // This wording differs from the "Proxy off" of a removal, so it also tells which of the two
    // ways was taken.
    EXPECT_EQ(toastText(), "Direct connection");
    EXPECT_EQ(state.proxies().proxyToggleSupported(), true);
    toggle();
    ASSERT_TRUE(waitUntil([&] { return toggleEnded(); }));
    EXPECT_TRUE(proxySwitch->on());
    EXPECT_EQ(toastText(), "Proxy in use");
}

TEST_F(ViewerProxySwitchTest, ARememberedSavedProxyThatIsGoneIsForgottenThenTheSavedOnesAreOffered) {
    // A remembered saved proxy is held by its id alone; host and the other details stay empty and
    // the port is 0.
    test::run(state.proxies().rememberProxy(work, RememberedProxy{QStringLiteral("px-deleted"), {}, {}, 0, {}, false, {}}));
    test::run(state.proxies().loadSavedProxies());
    // Not in the list, so it is not tried: forgotten, and the list offered.
    toggle();
    ASSERT_TRUE(waitUntil([&] { return shown<ProxyPickSheet>() != nullptr; }));
    // Forgotten before the sheet appears, so dismissing the sheet cannot bring it back.
    EXPECT_FALSE(test::run(state.proxies().rememberedProxy(work)));
    ModalRoute::topOf(page_)->close();
    ASSERT_TRUE(waitUntil([&] { return toggleEnded(); }));

    // Remembered again with the list known and empty: not tried, and the page opens.
    test::run(state.proxies().rememberProxy(work, RememberedProxy{QStringLiteral("px-deleted"), {}, {}, 0, {}, false, {}}));
    standin().script("GET", "/v1/proxies", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"items", QJsonArray()}}}}});
    test::run(state.proxies().loadSavedProxies());
    standin().script("PUT", "/v1/devices/ph-1001/proxy", QJsonArray{refusal(404, "not_found", "There is no such saved proxy.")});
    // The refusal above would answer a try, but none may be made. Comparing with the count before
    // the toggle keeps earlier requests out of it.
    const int before = count("PUT /v1/devices/ph-1001/proxy");
    toggle();
    ASSERT_TRUE(waitUntil([&] { return proxyPage() != nullptr; }));
    EXPECT_EQ(count("PUT /v1/devices/ph-1001/proxy"), before);
    navigator_->maybePop();
    ASSERT_TRUE(waitUntil([&] { return toggleEnded() && !proxySwitch->reading(); }));
}

TEST_F(ViewerProxySwitchTest, ATriedSavedProxyThatAnswers404IsForgottenAndThePageOpens) {
    // The list fails to load, so it is unknown: the remembered proxy is tried.
    standin().script("GET", "/v1/proxies", QJsonArray{refusal(404, "unknown", "No such route")});
    test::run(state.proxies().loadSavedProxies());
    ASSERT_EQ(state.proxies().savedProxiesAvailable(), false);
    test::run(state.proxies().rememberProxy(work, RememberedProxy{QStringLiteral("px-deleted"), {}, {}, 0, {}, false, {}}));
    toggle();
    ASSERT_TRUE(waitUntil([&] { return proxyPage() != nullptr; }));
    // Exactly one PUT: with the list unknown the id is worth one try, and the failure forgets it
    // rather than repeating it.
    EXPECT_EQ(count("PUT /v1/devices/ph-1001/proxy"), 1);
    EXPECT_FALSE(test::run(state.proxies().rememberedProxy(work)));
    navigator_->maybePop();
    ASSERT_TRUE(waitUntil([&] { return toggleEnded() && !proxySwitch->reading(); }));
}

TEST_F(ViewerProxySwitchTest, AToggleWhileBusyOrBeforeTheFirstReadEndsDoesNothing) {
    standin().script("GET", "/v1/devices/ph-1001/proxy",
                     QJsonArray{QJsonObject{{"status", 200}, {"hold_ms", 1000}, {"body", QJsonObject{{"proxy", QJsonValue::Null}}}}});
    auto reading = proxySwitch->refresh();
    ASSERT_TRUE(proxySwitch->reading());
    EXPECT_TRUE(proxySwitch->working());
    toggle();
    EXPECT_FALSE(proxySwitch->busy());
    // The hold starts when the read reaches the service: advancing before that would release nothing.
    ASSERT_TRUE(waitUntil([&] { return count("GET /v1/devices/ph-1001/proxy") >= 1; }));
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return !proxySwitch->reading(); }));
    // Still one read: the toggle refused meanwhile did not start another.
    EXPECT_EQ(count("GET /v1/devices/ph-1001/proxy"), 1);

    noSavedProxies();
    toggle();
    ASSERT_TRUE(waitUntil([&] { return proxyPage() != nullptr; }));
    const int puts = count("PUT /v1/devices/ph-1001/proxy");
    // Calls the switch directly, because the helper would replace the first toggle's task, which
    // is still open on the page.
    auto second = proxySwitch->toggle(page_, {});
    test::drainEvents();
    EXPECT_EQ(count("PUT /v1/devices/ph-1001/proxy"), puts);
    EXPECT_EQ(navigator_->top(), proxyPage());
    navigator_->maybePop();
    ASSERT_TRUE(waitUntil([&] { return toggleEnded() && !proxySwitch->reading(); }));
}

TEST_F(ViewerProxySwitchTest, AServiceWithoutTheProxyRouteMakesTheSwitchUnsupportedForGood) {
    standin().script("GET", "/v1/devices/ph-1001/proxy", QJsonArray{refusal(404, "unknown", "No such route")});
    test::run(proxySwitch->refresh());
    // A 404 for the route itself means the service knows no device proxies. The read then counts
    // as unsupported, not as loaded, and a toggle does nothing.
    EXPECT_TRUE(proxySwitch->unsupported());
    EXPECT_FALSE(proxySwitch->loaded());
    toggle();
    EXPECT_FALSE(proxySwitch->busy());
    EXPECT_FALSE(ModalRoute::topOf(page_));
}

TEST_F(ViewerProxySwitchTest, AFailedToggleShowsTheServiceMessageAndKeepsTheProxy) {
    setProxy(QJsonObject{{"scheme", "http"}, {"host", "own.proxy.example"}, {"port", 3128}});
    test::run(proxySwitch->refresh());
    // A 409 is an ordinary failure, unlike the 405 that means there is no switch: nothing is
    // removed, no question follows and the service's own words are shown.
    standin().script("PATCH", "/v1/devices/ph-1001/proxy", QJsonArray{refusal(409, "device_busy", "The phone is busy.")});
    toggle();
    ASSERT_TRUE(waitUntil([&] { return toggleEnded(); }));
    EXPECT_EQ(toastText(), "The phone is busy.");
    EXPECT_TRUE(proxySwitch->on());
}

TEST_F(ViewerProxySwitchTest, ADisposedSwitchNotifiesNoOne) {
    int notices = 0;
    QObject::connect(proxySwitch.get(), &ViewerProxySwitch::changed, [&] { ++notices; });
    test::run(proxySwitch->refresh());
    EXPECT_EQ(notices, 2);   // the read's start and end
    // The object outlives dispose(), and a refresh on it still runs to its end without a signal.
    // TearDown() disposes it once more, so a second call has to be harmless.
    proxySwitch->dispose();
    test::run(proxySwitch->refresh());
    EXPECT_EQ(notices, 2);
}

}  // namespace
