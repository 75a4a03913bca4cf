#include "proxy_fixture.h"

#include "phones/proxy_parts.h"
#include "widgets/primary_button.h"

namespace {

using test::waitUntil;

class DeviceProxyScreenTest : public test::ProxyScreensTest {
protected:
    // Gives the phone a proxy of its own, with or without a stored password.
    void ownProxy(const QString& id, std::optional<QString> password) {
        test::run(state.proxies().saveProxy(id, {}, QStringLiteral("own.proxy.example"), 3128, QStringLiteral("http"),
                                            QStringLiteral("ann"), password));
    }
    // The demo account's work phone goes through its office gate.
    void workUsesOfficeGate() { test::run(state.proxies().useSavedProxy(work, QStringLiteral("px-office"))); }
    // Closes the page and waits until it has gone.
    void leave(QPointer<DeviceProxyScreen> page) {
        Navigator::of(page)->pop();
        ASSERT_TRUE(waitUntil([&] { return !page || !Navigator::holds(page); }));
        test::drainEvents();
    }
    int sets(const QString& id) { return requestsTo("PUT", phonePath(id)); }
    bool saveDone(DeviceProxyScreen* page, int before, const QString& id) { return !page->saving() && sets(id) > before; }
};

struct PasteCase {
    const char* pasted;
    const char* schemeBefore;   // picked by an earlier paste
    const char* scheme;
    const char* host;
    const char* port;
    const char* user;
    const char* password;
    bool passwordTyped;
};

TEST_F(DeviceProxyScreenTest, APastedAddressIsSplitAcrossTheFieldsOnEnter) {
    const PasteCase cases[] = {
        {"socks5://us%40er:p%3Ass@proxy.example:1080/x?y", "http", "socks5", "proxy.example", "1080", "us@er", "p:ss", true},
        {"[2001:db8::1]:3128", "socks5", "socks5", "[2001:db8::1]", "3128", "", "", false},
        {"https://h.example:443", "http", "http", "h.example", "443", "", "", false},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.pasted);
        DeviceProxyScreen* page = openPhone(gaming);
        ASSERT_TRUE(page);
        if (QString::fromLatin1(c.schemeBefore) != page->scheme()) {
            type("Host", QStringLiteral("%1://x.example").arg(c.schemeBefore));
            enter("Host");
        }
        ASSERT_EQ(page->scheme(), c.schemeBefore);
        type("Host", QString::fromUtf8(c.pasted));
        enter("Host");
        EXPECT_EQ(page->scheme(), c.scheme);
        EXPECT_EQ(textOf("Host"), c.host);
        EXPECT_EQ(textOf("Port"), c.port);
        EXPECT_EQ(textOf("Username"), c.user);
        EXPECT_EQ(textOf("Password"), c.password);
        EXPECT_EQ(page->passwordTouched(), c.passwordTyped);
        leave(page);
    }
}

struct ProblemCase {
    const char* host;
    const char* port;
    const char* hostError;
    const char* portError;
};

TEST_F(DeviceProxyScreenTest, AddressProblemsShowUnderTheirFieldAndSendNothing) {
    const QString portMessage = QStringLiteral("Enter the proxy port, between 1 and 65535.");
    const ProblemCase cases[] = {
        {"proxy.example", "0", "", "Enter the proxy port, between 1 and 65535."},
        {"proxy.example", "65536", "", "Enter the proxy port, between 1 and 65535."},
        {"proxy.example", "ab", "", "Enter the proxy port, between 1 and 65535."},
        {"   ", "ab", "Enter the proxy host.", ""},
    };
    DeviceProxyScreen* page = openPhone(gaming);
    ASSERT_TRUE(page);
    for (const ProblemCase& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.port);
        type("Host", QString::fromLatin1(c.host));
        type("Port", QString::fromLatin1(c.port));
        press("Save proxy");
        EXPECT_EQ(errorOf("Host"), c.hostError);
        EXPECT_EQ(errorOf("Port"), c.portError);
    }
    // Typing in the field takes its message away.
    type("Port", QStringLiteral("1"));
    EXPECT_EQ(errorOf("Port"), "");
    EXPECT_EQ(sets(gaming), 0);
}

TEST_F(DeviceProxyScreenTest, AStoredPasswordIsKeptUntouchedAndClearedWhenEmptiedAfterTyping) {
    ownProxy(gaming, QStringLiteral("pw"));
    DeviceProxyScreen* page = openPhone(gaming);
    ASSERT_TRUE(page);
    EXPECT_EQ(textOf("Host"), "own.proxy.example");
    EXPECT_EQ(textOf("Port"), "3128");
    EXPECT_EQ(page->scheme(), "http");
    EXPECT_TRUE(showsText("A password is stored. Leave this empty to keep it; type to replace it; save it empty to clear it."));
    EXPECT_EQ(qobject_cast<QLineEdit*>(field("Password")->editor())->placeholderText(), "Password stored, leave to keep");
    EXPECT_EQ(page->statusLine()->tag(), "Signed in");

    int before = sets(gaming);
    press("Save proxy");
    ASSERT_TRUE(waitUntil([&] { return saveDone(page, before, gaming); }));
    EXPECT_FALSE(bodies("PUT", phonePath(gaming)).last().contains("password"));
    ASSERT_TRUE(page->phoneProxy());
    EXPECT_TRUE(page->phoneProxy()->hasPassword);

    type("Password", QStringLiteral("x"));
    QTest::keyClick(field("Password")->editor(), Qt::Key_Backspace);
    EXPECT_FALSE(showsText("A password is stored. Leave this empty to keep it; type to replace it; save it empty to clear it."));
    before = sets(gaming);
    press("Save proxy");
    ASSERT_TRUE(waitUntil([&] { return saveDone(page, before, gaming); }));
    ASSERT_TRUE(bodies("PUT", phonePath(gaming)).last().contains("password"));
    ASSERT_TRUE(page->phoneProxy());
    EXPECT_FALSE(page->phoneProxy()->hasPassword);   // an empty password cleared it
    // The service keeps none: the log masks the sent value, so read back what it stored.
    const std::optional<DeviceProxy> stored = test::run(state.proxies().loadProxy(gaming));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->hasPassword);
    EXPECT_EQ(toastText(), "Saved. It applies the next time this phone starts");   // the gaming is off
}

TEST_F(DeviceProxyScreenTest, SavingToTheAccountWithAnUntouchedStoredPasswordAsksForItAndSendsNothing) {
    ownProxy(gaming, QStringLiteral("pw"));
    DeviceProxyScreen* page = openPhone(gaming);
    ASSERT_TRUE(page);
    ASSERT_TRUE(switchNamed("Save to my account"));
    tapRow("Save to my account");
    EXPECT_TRUE(switchNamed("Save to my account")->value());
    const int sent = int(standin().requests().size());
    press("Save proxy");
    ASSERT_TRUE(waitUntil([&] { return !page->saving(); }));
    test::drainEvents();
    EXPECT_EQ(page->error(), "Type the password again to save this proxy to your account.");
    EXPECT_TRUE(named("Type the password again to save this proxy to your account."));
    EXPECT_EQ(int(standin().requests().size()), sent);
}

TEST_F(DeviceProxyScreenTest, TheBypassListIsSentTrimmedWithoutEmptyEntries) {
    DeviceProxyScreen* page = openPhone(gaming);
    ASSERT_TRUE(page);
    type("Host", QStringLiteral("proxy.example"));
    type("Port", QStringLiteral("1080"));
    type("Hosts that skip the proxy", QStringLiteral(" a , ,b,"));
    press("Save proxy");
    ASSERT_TRUE(waitUntil([&] { return saveDone(page, 0, gaming); }));
    EXPECT_EQ(bodies("PUT", phonePath(gaming)).last().value("bypass").toArray(), (QJsonArray{"a", "b"}));
    EXPECT_EQ(page->statusLine()->label(), "socks5://proxy.example:1080");
}

TEST_F(DeviceProxyScreenTest, TheSavedProxyInUseIsMarkedAndTappingItSendsNothing) {
    workUsesOfficeGate();
    DeviceProxyScreen* page = openPhone(work);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->statusLine()->label(), "Office gate");
    EXPECT_EQ(page->statusLine()->tag(), "Saved proxy");
    EXPECT_TRUE(page->statusLine()->dotLit());
    EXPECT_TRUE(showsText("Manage saved proxies"));
    EXPECT_TRUE(showsText("In use"));
    EXPECT_EQ(textOf("Host"), "");   // a saved proxy leaves the address empty
    const int before = sets(work);
    tapRow("Office gate");
    ASSERT_TRUE(waitUntil([&] { return !page->saving(); }));
    test::drainEvents();
    EXPECT_EQ(sets(work), before);
    EXPECT_FALSE(page->saving());
}

TEST_F(DeviceProxyScreenTest, ARememberedProxyWithAPasswordFillsTheFormAndWarnsUntilOneIsTyped) {
    RememberedProxy remembered;
    remembered.scheme = QStringLiteral("http");
    remembered.host = QStringLiteral("back.proxy.example");
    remembered.port = 8080;
    remembered.username = QStringLiteral("bo");
    remembered.hasPassword = true;
    remembered.bypass = {QStringLiteral("a.example"), QStringLiteral("b.example")};
    DeviceProxyScreen* page = openPhone(gaming, remembered);
    ASSERT_TRUE(page);
    const QString warning = QStringLiteral("Type the password to turn this proxy back on. It was not kept when the proxy was turned off.");
    EXPECT_EQ(page->scheme(), "http");
    EXPECT_EQ(textOf("Host"), "back.proxy.example");
    EXPECT_EQ(textOf("Port"), "8080");
    EXPECT_EQ(textOf("Username"), "bo");
    EXPECT_EQ(textOf("Hosts that skip the proxy"), "a.example, b.example");
    EXPECT_TRUE(showsText(warning));
    type("Password", QStringLiteral("s"));
    EXPECT_FALSE(showsText(warning));
}

TEST_F(DeviceProxyScreenTest, RemovingEmptiesEveryFieldAndSaysTheConnectionIsDirect) {
    workUsesOfficeGate();
    DeviceProxyScreen* page = openPhone(work);
    ASSERT_TRUE(page);
    type("Host", QStringLiteral("typed.example"));
    type("Hosts that skip the proxy", QStringLiteral("x.example"));
    press("Remove proxy");
    confirm();
    ASSERT_TRUE(waitUntil([&] { return !page->saving() && !page->phoneProxy(); }));
    for (const char* label : {"Host", "Port", "Username", "Password", "Hosts that skip the proxy"}) EXPECT_EQ(textOf(label), "") << label;
    EXPECT_EQ(page->statusLine()->label(), "Direct connection");
    EXPECT_EQ(page->statusLine()->tag(), "");
    EXPECT_FALSE(page->statusLine()->dotLit());
    EXPECT_EQ(toastText(), "Direct connection");   // the work phone runs: it applied at once
    EXPECT_FALSE(named("Remove proxy"));
}

TEST_F(DeviceProxyScreenTest, AMissingRouteSaysSoWithoutRetryAndAnotherFailureOffersTryAgain) {
    standin().script("GET", phonePath(gaming), QJsonArray{refusal(404, "unknown", "Not found")});
    DeviceProxyScreen* page = openPhone(gaming);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->error(), "This server doesn't support a device proxy yet.");
    EXPECT_FALSE(named("Try again"));
    leave(page);

    standin().script("GET", phonePath(gaming), QJsonArray{refusal(500, "internal", "The proxy service is down")});
    page = openPhone(gaming);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->error(), "The proxy service is down");
    ASSERT_TRUE(named("Try again"));
    // The phone gains a proxy meanwhile, so the reload's answer shows when it has been applied.
    ownProxy(gaming, std::nullopt);
    press("Try again");
    ASSERT_TRUE(waitUntil([&] { return page->statusLine()->label() == "http://own.proxy.example:3128"; }));
    EXPECT_FALSE(page->error());
    EXPECT_FALSE(named("Try again"));
}

// "Try again" reloads the page: it answers a failed load, never a failed save.
TEST_F(DeviceProxyScreenTest, ASaveFailingAfterAFailedLoadOffersNoReload) {
    standin().script("GET", phonePath(gaming), QJsonArray{refusal(500, "internal", "The proxy service is down")});
    DeviceProxyScreen* page = openPhone(gaming);
    ASSERT_TRUE(page);
    ASSERT_TRUE(named("Try again"));
    type("Host", QStringLiteral("typed.proxy.example"));
    type("Port", QStringLiteral("1080"));
    standin().script("PUT", phonePath(gaming), QJsonArray{refusal(503, "unavailable", "The phone did not answer")});
    press("Save proxy");
    ASSERT_TRUE(waitUntil([&] { return !page->saving() && page->error() == "The phone did not answer"; }));
    test::drainEvents();
    EXPECT_FALSE(named("Try again"));
}

TEST_F(DeviceProxyScreenTest, ARemovalAfterAFailedOneLeavesNoError) {
    workUsesOfficeGate();
    DeviceProxyScreen* page = openPhone(work);
    ASSERT_TRUE(page);
    standin().script("DELETE", phonePath(work), QJsonArray{refusal(503, "unavailable", "The phone did not answer")});
    press("Remove proxy");
    confirm();
    ASSERT_TRUE(waitUntil([&] { return !page->saving() && page->error() == "The phone did not answer"; }));
    ASSERT_TRUE(page->phoneProxy());
    press("Remove proxy");
    confirm();
    ASSERT_TRUE(waitUntil([&] { return !page->saving() && !page->phoneProxy(); }));
    EXPECT_FALSE(page->error());
    EXPECT_FALSE(named("The phone did not answer"));
}

// A saved proxy made on the first try stays in the account when applying it fails: the same
// form tried again applies that one instead of making another.
TEST_F(DeviceProxyScreenTest, RetryingAfterAFailedApplyUsesTheProxyAlreadyMade) {
    DeviceProxyScreen* page = openPhone(gaming);
    ASSERT_TRUE(page);
    const int savedBefore = int(state.proxies().savedProxies().size());
    type("Host", QStringLiteral("fresh.proxy.example"));
    type("Port", QStringLiteral("1080"));
    tapRow("Save to my account");
    standin().script("PUT", phonePath(gaming), QJsonArray{refusal(503, "unavailable", "The phone did not answer")});
    press("Save proxy");
    ASSERT_TRUE(waitUntil([&] { return !page->saving() && page->error(); }));
    EXPECT_EQ(page->error(), "The phone did not answer");
    EXPECT_EQ(requestsTo("POST", "/v1/proxies"), 1);
    press("Save proxy");
    ASSERT_TRUE(waitUntil([&] { return !page->saving() && sets(gaming) == 2; }));
    EXPECT_EQ(requestsTo("POST", "/v1/proxies"), 1);
    ASSERT_TRUE(page->phoneProxy());
    EXPECT_TRUE(page->phoneProxy()->proxyId);
    EXPECT_EQ(int(state.proxies().savedProxies().size()), savedBefore + 1);
    EXPECT_EQ(textOf("Host"), "");
    EXPECT_FALSE(switchNamed("Save to my account")->value());
}

// The proxy kept by a failed try is made again when it was deleted before the retry.
TEST_F(DeviceProxyScreenTest, RetryingAfterTheKeptProxyWasDeletedMakesItAgain) {
    DeviceProxyScreen* page = openPhone(gaming);
    ASSERT_TRUE(page);
    type("Host", QStringLiteral("fresh.proxy.example"));
    type("Port", QStringLiteral("1080"));
    tapRow("Save to my account");
    standin().script("PUT", phonePath(gaming), QJsonArray{refusal(503, "unavailable", "The phone did not answer")});
    press("Save proxy");
    ASSERT_TRUE(waitUntil([&] { return !page->saving() && page->error(); }));
    ASSERT_EQ(requestsTo("POST", "/v1/proxies"), 1);
    QString made;
    for (const SavedProxy& proxy : state.proxies().savedProxies())
        if (proxy.host == "fresh.proxy.example") made = proxy.id;
    ASSERT_FALSE(made.isEmpty());
    test::run(state.proxies().deleteSavedProxy(made, true));
    ASSERT_FALSE(state.proxies().savedProxyOrNull(made));
    press("Save proxy");
    ASSERT_TRUE(waitUntil([&] { return !page->saving() && sets(gaming) == 2; }));
    EXPECT_EQ(requestsTo("POST", "/v1/proxies"), 2);
    EXPECT_FALSE(page->error());
    ASSERT_TRUE(page->phoneProxy());
    ASSERT_TRUE(page->phoneProxy()->proxyId);
    EXPECT_NE(*page->phoneProxy()->proxyId, made);
    EXPECT_TRUE(state.proxies().savedProxyOrNull(*page->phoneProxy()->proxyId));
}

}  // namespace
