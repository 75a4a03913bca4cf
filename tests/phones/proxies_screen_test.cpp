#include "proxy_fixture.h"

#include "widgets/primary_button.h"

#include <QScrollArea>

namespace {

using test::waitUntil;

class ProxiesScreenTest : public test::SavedProxiesTest {
protected:
    ProxiesScreen* openList() {
        ProxiesScreen* page = openPage(new ProxiesScreen(true));
        return page;
    }
    void scriptList(const QJsonArray& answers) { standin().script("GET", "/v1/proxies", answers); }
};

struct UsedByCase {
    QStringList ids;
    const char* expected;
};

// Names are looked up in the signed-in account. An id that is not there reads as "a phone", alone
// or beside a known one; from three ids on only the number is given.
TEST_F(ProxiesScreenTest, WhoUsesAProxyIsNamedUpToTwoPhonesThenCounted) {
    const UsedByCase cases[] = {
        {{}, "Not in use"},
        {{"ph-5001"}, "Used by Shop front"},
        {{"ph-5001", "ph-5002"}, "Used by Shop front and Ads runner"},
        {{"ph-5001", "ph-5002", "ph-5003"}, "Used by 3 phones"},
        {{"ph-9999"}, "Used by a phone"},
        {{"ph-5001", "ph-9999"}, "Used by Shop front and a phone"},
    };
    for (const UsedByCase& c : cases) {
        SCOPED_TRACE(c.expected);
        SavedProxy proxy;
        proxy.deviceIds = c.ids;
        EXPECT_EQ(proxyUsedBy(state, proxy), c.expected);
    }
}

TEST_F(ProxiesScreenTest, TheListShowsEachProxyWithItsAddressUsersAndOrigin) {
    openList();
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 3; })) << rows().join("\n").toStdString();
    // A named proxy shows its name and then its full address. One without a name uses host and
    // port as its title, so its second line keeps only the scheme, "HTTP".
    const QStringList list = rows();
    EXPECT_TRUE(list.contains("Team gate | socks5://team.proxy.example:1080 · Used by 3 phones")) << list.join("\n").toStdString();
    EXPECT_TRUE(list.contains("US residential | http://us.residential.proxy.example:8000 · Not in use | Ours")) << list.join("\n").toStdString();
    EXPECT_TRUE(list.contains("spare.proxy.example:8080 | HTTP · Not in use")) << list.join("\n").toStdString();
    EXPECT_TRUE(named("Add a proxy"));
    EXPECT_TRUE(named("Paste a list"));
    // Each opening reads the list again.
    EXPECT_TRUE(waitUntil([&] { return requestsTo("GET", "/v1/proxies") == 2 && !state.proxies().savedProxiesLoading(); }));

    // Tapping a row must open the editor on that proxy and not as an empty form for a new one.
    tapRow("Team gate");
    ASSERT_TRUE(waitUntil([&] { return shown<SavedProxyEditorScreen>() && shown<SavedProxyEditorScreen>()->editing(); }));
}

TEST_F(ProxiesScreenTest, WithoutTheRoutesOnlyTheNoteShowsEvenAfterAFailedLoad) {
    // Leaves an error in the state first, so the test can show that the missing routes win over it
    // and no error or retry is left on the page.
    scriptList(QJsonArray{refusal(500, "internal", "Try later")});
    test::run(state.proxies().loadSavedProxies());
    ASSERT_TRUE(state.proxies().savedProxiesError());
    scriptList(QJsonArray{refusal(404, "unknown", "Not found")});
    openList();
    // The value is unset until an answer comes, so comparing with false waits for a definite no
    // and not just for "not known yet".
    ASSERT_TRUE(waitUntil([&] { return state.proxies().savedProxiesAvailable() == false; }));
    test::drainEvents();
    EXPECT_TRUE(showsText(ProxiesScreen::unavailableNote));
    EXPECT_FALSE(named("Add a proxy"));
    EXPECT_FALSE(named("Paste a list"));
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(ProxiesScreenTest, AFailedReloadOverALoadedListKeepsTheListWithoutAnError) {
    scriptList(QJsonArray{refusal(500, "internal", "Try later")});
    openList();
    // The state does record the failed reload. The page leaves it out because the three proxies
    // from the sign-in are still there to show.
    ASSERT_TRUE(waitUntil([&] { return state.proxies().savedProxiesError() && !state.proxies().savedProxiesLoading(); }));
    test::drainEvents();
    EXPECT_EQ(rows().size(), 3);
    EXPECT_FALSE(named("Couldn't load your proxies: Try later"));
}

// The session's first read fails, and so does the page's own.
class ProxiesFirstLoadTest : public ProxiesScreenTest {
protected:
    // Two refusals, one for each read. With a single one the page's own read would succeed and the
    // error would be gone before the test could see it.
    void beforeSignIn() override {
        scriptList(QJsonArray{refusal(500, "internal", "Try later"), refusal(500, "internal", "Try later")});
    }
};

TEST_F(ProxiesFirstLoadTest, AFailedFirstLoadShowsOnlyTheErrorUntilTryAgainSucceeds) {
    openList();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", "/v1/proxies") == 2 && !state.proxies().savedProxiesLoading(); }));
    test::drainEvents();
    EXPECT_TRUE(named("Couldn't load your proxies: Try later"));
    EXPECT_FALSE(named("Add a proxy"));
    EXPECT_TRUE(rows().isEmpty());
    // The third read finds no scripted answer left, so it gets the real list and the page
    // recovers.
    press("Try again");
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 3; }));
    EXPECT_FALSE(named("Couldn't load your proxies: Try later"));
    EXPECT_TRUE(named("Add a proxy"));
}

TEST_F(ProxiesScreenTest, OnAWideWindowEachPageKeepsItsFormAndButtonsInACentredColumn) {
    // Wide enough that an unlimited form would stretch far past the column; the check on the
    // page's width below makes sure the page really got that space.
    resize(1800, 1000);
    const struct {
        const char* page;
        // A function and not a widget, so each page is opened only when its turn comes.
        std::function<QWidget*()> open;
        const char* button;
        const char* field;   // "" for a page without one
    } cases[] = {
        {"the list", [&] { return openList(); }, "Add a proxy", ""},
        {"the editor", [&] { return openPage(new SavedProxyEditorScreen(std::nullopt)); }, "Save proxy", "Username"},
        {"the import", [&] { return openPage(new ProxyImportScreen); }, "Save 0 proxies", ""},
        {"a phone's proxy", [&] { return openPhone(QStringLiteral("ph-5001")); }, "Save proxy", "Username"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        QWidget* page = c.open();
        ASSERT_TRUE(page);
        ASSERT_GT(page->width(), 1200);
        QList<QWidget*> parts;
        ASSERT_TRUE(waitUntil([&] { return test::findNamed(*page, QString::fromLatin1(c.button)); }));
        parts << test::findNamed(*page, QString::fromLatin1(c.button));
        if (*c.field) parts << field(QString::fromLatin1(c.field));
        for (QWidget* part : parts) {
            ASSERT_TRUE(part);
            // Taken in the page's coordinates, like the viewport below, so that the two centres
            // can be compared.
            const QRect box(part->mapTo(page, QPoint(0, 0)), part->size());
            EXPECT_LE(box.width(), proxyPageWidth) << part->accessibleName().toStdString();
            // The lower bound makes sure the part fills its column and is not merely small enough
            // to fit.
            EXPECT_GT(box.width(), proxyPageWidth / 2) << part->accessibleName().toStdString();
            // Centred in what the page shows: a scroll bar, when the page is taller, takes its side.
            QWidget* viewport = part;
            while (viewport && !qobject_cast<QScrollArea*>(viewport->parentWidget())) viewport = viewport->parentWidget();
            ASSERT_TRUE(viewport);
            const QRect shown(viewport->mapTo(page, QPoint(0, 0)), viewport->size());
            // Two pixels of play, since the centres are rounded to whole pixels.
            EXPECT_NEAR(box.center().x(), shown.center().x(), 2) << part->accessibleName().toStdString();
        }
    }
}

TEST_F(ProxiesScreenTest, TheStatusLineSaysWhatAPhoneGoesThrough) {
    // Each variant copies an earlier one and changes one thing, so a different label or tag comes
    // from that change alone.
    DeviceProxy own;
    own.scheme = QStringLiteral("http");
    own.host = QStringLiteral("own.proxy.example");
    own.port = 3128;
    DeviceProxy signedIn = own;
    signedIn.hasPassword = true;
    DeviceProxy unnamedSaved = own;
    unnamedSaved.proxyId = QStringLiteral("px-spare");
    DeviceProxy namedSaved = unnamedSaved;
    namedSaved.name = QStringLiteral("Spare");
    // A proxy that is off keeps its name, but "Off" takes the place of "Saved proxy" and the dot
    // goes dark.
    DeviceProxy off = namedSaved;
    off.enabled = false;
    struct Case {
        std::optional<DeviceProxy> proxy;
        const char* label;
        const char* tag;
        bool lit;
    };
    const Case cases[] = {
        {std::nullopt, "Direct connection", "", false},
        {own, "http://own.proxy.example:3128", "", true},
        {signedIn, "http://own.proxy.example:3128", "Signed in", true},
        {unnamedSaved, "http://own.proxy.example:3128", "Saved proxy", true},
        {namedSaved, "Spare", "Saved proxy", true},
        {off, "Spare", "Off", false},
    };
    // One line is used for all the cases, so a tag or a lit dot left over from the case before
    // would show.
    ProxyStatusLine line;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + std::string(" ") + c.tag);
        line.setProxy(c.proxy);
        EXPECT_EQ(line.label(), c.label);
        EXPECT_EQ(line.tag(), c.tag);
        EXPECT_EQ(line.dotLit(), c.lit);
    }
}

}  // namespace

// The session's first read is still out when the list opens.
class ProxiesHeldFirstLoadTest : public ProxiesScreenTest {
protected:
    void SetUp() override {
        PhonesTest::SetUp();
        // Two empty lists, each held for 1000 ms: one for the session's read and one for the
        // page's.
        scriptList(QJsonArray{QJsonObject{{"status", 200}, {"hold_ms", 1000}, {"body", QJsonObject{{"items", QJsonArray{}}}}},
                              QJsonObject{{"status", 200}, {"hold_ms", 1000}, {"body", QJsonObject{{"items", QJsonArray{}}}}}});
        ASSERT_FALSE(test::run(state.signInArea().signIn(QStringLiteral("proxies@orvane.example"), QStringLiteral("demo-password"))));
        ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded() && state.phones().deviceOrNull("ph-5001"); }));
        open();
    }
};

TEST_F(ProxiesHeldFirstLoadTest, AnEmptyFirstAnswerReplacesTheSpinnerWithTheButtonsAndTheEmptyCard) {
    openList();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", "/v1/proxies") >= 1; }));
    // No answer yet, so it is unknown whether the service offers saved proxies, and the page shows
    // no buttons until it is.
    EXPECT_FALSE(state.proxies().savedProxiesAvailable().has_value());
    EXPECT_FALSE(named("Add a proxy"));
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return state.proxies().savedProxiesAvailable() == true; }));
    ASSERT_TRUE(waitUntil([&] { return named("Add a proxy") && showsText(QStringLiteral("No saved proxies yet")); }));
    EXPECT_TRUE(named("Paste a list"));
    EXPECT_TRUE(rows().isEmpty());
    // The page's own read is answered the same way and changes nothing.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", "/v1/proxies") == 2; }));
    // The second read is held as well, so the clock has to move again before it is answered.
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return !state.proxies().savedProxiesLoading(); }));
    test::drainEvents();
    EXPECT_TRUE(showsText(QStringLiteral("No saved proxies yet")));
}
