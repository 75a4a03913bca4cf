#include "proxy_fixture.h"

#include "widgets/confirmation_sheet.h"
#include "widgets/primary_button.h"
#include "widgets/side_panel.h"

namespace {

using test::waitUntil;

class SavedProxyEditorTest : public test::SavedProxiesTest {
protected:
    SavedProxyEditorScreen* openEditor(std::optional<QString> id) {
        SavedProxyEditorScreen* page = openPage(new SavedProxyEditorScreen(std::move(id)));
        editor_ = page;
        return page;
    }
    bool closed() const { return gone(editor_); }
    static QString path(const QString& id) { return QStringLiteral("/v1/proxies/") + id; }

    QPointer<SavedProxyEditorScreen> editor_;
};

TEST_F(SavedProxyEditorTest, TheChangeToastCountsThePhonesThatFollowAndThoseThatRefused) {
    struct Case {
        int n;
        int k;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Proxy saved"},
        {1, 0, "Saved, and the phone using it follows"},
        {2, 0, "Saved, and the 2 phones using it follow"},
        {3, 1, "Saved, but 1 of the phones using it rejected the change"},
    };
    for (const Case& c : cases) EXPECT_EQ(SavedProxyEditorScreen::savedText(c.n, c.k), c.text);
}

TEST_F(SavedProxyEditorTest, SavingAProxyInUseKeepsItsPasswordAndReportsThePhoneThatRefused) {
    openEditor(team);
    EXPECT_TRUE(named("Team gate"));
    EXPECT_TRUE(named("Used by 3 phones"));
    EXPECT_EQ(textOf("Proxy name"), "Team gate");
    EXPECT_EQ(textOf("Host"), "team.proxy.example");
    EXPECT_EQ(textOf("Port"), "1080");
    EXPECT_EQ(textOf("Username"), "team");
    EXPECT_EQ(qobject_cast<QLineEdit*>(field("Password")->editor())->placeholderText(), "Password stored, leave to keep");
    type("Proxy name", QStringLiteral("  Team gate 2 "));
    press("Save proxy");
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    const QJsonObject body = bodies("PATCH", path(team)).last();
    EXPECT_FALSE(body.contains("password"));
    EXPECT_EQ(body.value("name").toString(), "Team gate 2");
    // Night shift is off: it takes the change when it starts.
    EXPECT_EQ(toastText(), "Saved, but 1 of the phones using it rejected the change");
    ASSERT_TRUE(state.proxies().savedProxyOrNull(team));
    EXPECT_EQ(state.proxies().savedProxyOrNull(team)->name, "Team gate 2");
}

TEST_F(SavedProxyEditorTest, APasswordTypedAndEmptiedIsSentEmpty) {
    const SavedProxy before = *state.proxies().savedProxyOrNull(spare);
    test::run(state.proxies().updateSavedProxy(spare, before.host, before.name, before.port, before.scheme, std::nullopt, QStringLiteral("old")));
    ASSERT_TRUE(state.proxies().savedProxyOrNull(spare)->hasPassword);
    openEditor(spare);
    type("Password", QStringLiteral("x"));
    QTest::keyClick(field("Password")->editor(), Qt::Key_Backspace);
    press("Save proxy");
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_TRUE(bodies("PATCH", path(spare)).last().contains("password"));
    // The log masks the value: the stored proxy shows an empty one was sent, not a kept one.
    ASSERT_TRUE(state.proxies().savedProxyOrNull(spare));
    EXPECT_FALSE(state.proxies().savedProxyOrNull(spare)->hasPassword);
    EXPECT_EQ(toastText(), "Proxy saved");
}

TEST_F(SavedProxyEditorTest, APastedProxySplitsAcrossTheFields) {
    struct Case {
        const char* pasted;
        const char* scheme;
        const char* host;
        const char* port;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"h.example:8080: al ice :pa ss", "socks5", "h.example", "8080", " al ice ", "pa ss"},
        {"http://u%40x:p%3Aw@h.example:9/path", "http", "h.example", "9", "u@x", "p:w"},
        {"socks4://h.example:7", "socks5", "h.example", "7", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        SavedProxyEditorScreen* page = openEditor(std::nullopt);
        ASSERT_TRUE(page);
        EXPECT_TRUE(named("Add a proxy"));
        type("Host", QString::fromUtf8(c.pasted));
        enter("Host");
        EXPECT_EQ(page->scheme(), c.scheme);
        EXPECT_EQ(textOf("Host"), c.host);
        EXPECT_EQ(textOf("Port"), c.port);
        EXPECT_EQ(textOf("Username"), c.user);
        EXPECT_EQ(textOf("Password"), c.password);
        EXPECT_EQ(page->passwordEdited(), QByteArray(c.password).size() > 0);
        Navigator::of(page)->pop();
        ASSERT_TRUE(waitUntil([&] { return closed(); }));
    }
}

TEST_F(SavedProxyEditorTest, SavingRightAfterAPasteSplitsItFirstAndAddsTheProxyFirstInTheList) {
    openEditor(QStringLiteral("px-gone"));   // no longer in the list: a new one
    EXPECT_TRUE(named("Add a proxy"));
    type("Host", QStringLiteral("socks5://neo:pw@new.proxy.example:1090"));
    press("Save proxy");
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    const QJsonObject body = bodies("POST", "/v1/proxies").last();
    EXPECT_EQ(body.value("host").toString(), "new.proxy.example");
    EXPECT_EQ(body.value("port").toInt(), 1090);
    EXPECT_EQ(body.value("username").toString(), "neo");
    EXPECT_TRUE(body.contains("password"));
    EXPECT_EQ(body.value("scheme").toString(), "socks5");
    EXPECT_EQ(toastText(), "Proxy saved");
    EXPECT_EQ(state.proxies().savedProxies().first().host, "new.proxy.example");
    EXPECT_TRUE(state.proxies().savedProxies().first().hasPassword);
    EXPECT_EQ(state.proxies().savedProxies().first().scheme, "socks5");
}

TEST_F(SavedProxyEditorTest, AddressProblemsStayOnThePage) {
    struct Case {
        const char* host;
        const char* port;
        const char* hostError;
        const char* portError;
    };
    const Case cases[] = {
        {"h.example", "0", "", "Enter the proxy port, between 1 and 65535."},
        {"h.example", "65536", "", "Enter the proxy port, between 1 and 65535."},
        {"h.example", "ab", "", "Enter the proxy port, between 1 and 65535."},
        {"  ", "1", "Enter the proxy host.", ""},
    };
    openEditor(std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.port);
        type("Host", QString::fromLatin1(c.host));
        type("Port", QString::fromLatin1(c.port));
        press("Save proxy");
        EXPECT_EQ(errorOf("Host"), c.hostError);
        EXPECT_EQ(errorOf("Port"), c.portError);
    }
    type("Host", QStringLiteral("h"));
    EXPECT_EQ(errorOf("Host"), "");
    ASSERT_TRUE(waitUntil([&] { return editor_ && !editor_->busy(); }));
    test::drainEvents();
    EXPECT_EQ(requestsTo("POST", "/v1/proxies"), 0);
    EXPECT_FALSE(closed());
}

// A purchased proxy's fields read as read-only and take no typing, without the paste note; a
// proxy of the user's own is edited in the same fields.
TEST_F(SavedProxyEditorTest, APurchasedProxyIsShownButCannotBeChanged) {
    struct Case {
        const char* what;
        bool purchased;
    };
    const Case cases[] = {{"purchased", true}, {"own", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SavedProxyEditorScreen* page = openEditor(c.purchased ? bought : spare);
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->editing());
        EXPECT_EQ(showsText(SavedProxyEditorScreen::purchasedNote), c.purchased);
        EXPECT_EQ(showsText(SavedProxyEditorScreen::pasteNoteText), !c.purchased);
        EXPECT_EQ(named("Save proxy") != nullptr, !c.purchased);
        EXPECT_EQ(named("Delete proxy") != nullptr, !c.purchased);
        for (const char* label : {"Proxy name", "Host", "Port", "Username"}) {
            SCOPED_TRACE(label);
            ASSERT_TRUE(field(label));
            EXPECT_EQ(field(label)->isReadOnly(), c.purchased);
        }
        const QString host = textOf("Host");
        type("Host", "typed.example");
        EXPECT_EQ(textOf("Host"), c.purchased ? host : QStringLiteral("typed.example"));
        SidePanel::back(page)();
        ASSERT_TRUE(waitUntil([&] { return closed(); }));
    }
}

TEST_F(SavedProxyEditorTest, DeletingAsksAndTakesTheProxyOffThePhonesUsingIt) {
    struct Case {
        QString id;
        const char* message;
        const char* query;
    };
    const Case cases[] = {
        {team, "Used by 3 phones. Those phones go back to a direct connection.", "detach=true"},
        {spare, "It is removed from your saved proxies.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        openEditor(c.id);
        press("Delete proxy");
        ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
        EXPECT_TRUE(test::findNamed(*question(), c.message) || showsText(c.message));
        confirm();
        ASSERT_TRUE(waitUntil([&] { return closed(); }));
        EXPECT_EQ(lastQuery("DELETE", path(c.id)), c.query);
        EXPECT_EQ(toastText(), "Proxy deleted");
        EXPECT_FALSE(state.proxies().savedProxyOrNull(c.id));
    }
}

TEST_F(SavedProxyEditorTest, AProxyTakenIntoUseMeanwhileReloadsAndAsksToTryAgain) {
    openEditor(spare);
    standin().script("DELETE", path(spare), QJsonArray{refusal(409, "proxy_in_use", "Phones use this proxy.")});
    const int reads = requestsTo("GET", "/v1/proxies");
    press("Delete proxy");
    confirm();
    ASSERT_TRUE(waitUntil([&] { return editor_ && editor_->error(); }));
    EXPECT_EQ(editor_->error(), "Phones started using this proxy just now. Try again to take it off them too.");
    EXPECT_FALSE(editor_->busy());
    EXPECT_FALSE(closed());
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", "/v1/proxies") == reads + 1 && !state.proxies().savedProxiesLoading(); }));
}

TEST_F(SavedProxyEditorTest, TheHeaderFollowsThePhonesThatStartUsingTheProxy) {
    openEditor(spare);
    EXPECT_TRUE(showsText("Not in use"));
    test::run(state.proxies().useSavedProxy(QStringLiteral("ph-5001"), spare));
    ASSERT_TRUE(waitUntil([&] {
        const SavedProxy* latest = state.proxies().savedProxyOrNull(spare);
        return latest && latest->deviceIds.contains("ph-5001") && !state.proxies().savedProxiesLoading();
    }));
    ASSERT_TRUE(waitUntil([&] { return showsText("Used by Shop front"); }));
    EXPECT_FALSE(showsText("Not in use"));
}

}  // namespace
