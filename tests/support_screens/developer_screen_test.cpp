#include "support/developer_screen.h"

#include "developer_fixture.h"

#include "account/account_page.h"
#include "api/api_config.h"
#include "api/client_identity.h"
#include "models/preferences.h"
#include "platform/platform_info.h"
#include "shell/settings_host.h"
#include "signin/welcome_screen.h"
#include "site.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_button.h"
#include "widgets/back_chip.h"

#include <QRegularExpression>

using namespace test;

namespace {

class DeveloperPage : public DeveloperTest {
protected:
    // Events are drained after the push so that the rows are in place before a test looks for
    // them.
    DeveloperScreen* openPage() {
        auto* screen = new DeveloperScreen;
        navigator->push(screen);
        drainEvents();
        return screen;
    }
    static QJsonArray patches() {
        QJsonArray found;
        for (const QJsonObject& entry : standin().sent(QStringLiteral("PATCH"), QStringLiteral("/v1/account/preferences")))
            found.append(entry);
        return found;

    }
    // Empties the catalogue by scripting one answer without regions and refreshing from it. A
    // failed ASSERT leaves only this helper, so the calling test carries on.
    void noRegions() {
        standin().script(QStringLiteral("GET"), QStringLiteral("/v1/regions"),
                         {QJsonObject{{"status", 200}, {"body", QJsonObject{{"regions", QJsonArray()}, {"ice_servers", QJsonArray()}}}}});
        run(state.catalogue().refreshRegions());
        ASSERT_TRUE(state.catalogue().regions().isEmpty());
    }
};

}  // namespace

// Feeds hand-made facts to the overload that takes them, so the wording is checked without a
// server, a page or a signed-in state.
TEST(DeveloperDiagnostics, EachValueIsWordedForASupportThread) {
    ClientFacts client;
    client.appVersion = QStringLiteral("1.12.73");
    client.userAgent = QStringLiteral("OrvaneCloud/1.12.73 (Windows 11)");
    client.apiBase = QStringLiteral("https://api.orvane.example");
    const RegionLatency measured{.measuring = false, .roundTripMs = 42};
    // Still holds an earlier result of 30 ms while a new measurement runs. The expected line is
    // "latency JP=-", so the old number is not reported.
    const RegionLatency remeasuring{.measuring = true, .roundTripMs = 30};
    struct Case {
        const char* name;
        DeveloperScreen::DiagnosticFacts facts;
        QStringList lines;
    };
    DeveloperScreen::DiagnosticFacts live;
    live.client = client;
    live.realtimeAddress = QStringLiteral("wss://rt.orvane.example/v1");
    live.realtimeConnected = true;
    // Only the finished measurement prints a number, as in "latency US=42". A missing value, one
    // being measured and one not yet measured all print a dash, and the lines keep the order of
    // this list.
    live.latency = {{QStringLiteral("US"), measured},
                    {QStringLiteral("EU"), std::nullopt},
                    {QStringLiteral("SG"), RegionLatency::measuringNow},
                    {QStringLiteral("BR"), RegionLatency::unmeasured},
                    {QStringLiteral("JP"), remeasuring}};
    live.signedIn = true;
    live.devices = 3;
    // Connection, sign-in and device count keep their defaults, which come out as "not connected",
    // signed_in=false and devices=0. With no latency entries there are no latency lines at all.
    DeveloperScreen::DiagnosticFacts quiet;
    quiet.client = client;
    quiet.realtimeAddress = QStringLiteral("wss://rt.orvane.example/v1");
    // A known release adds the server_min line between the realtime and push_token lines; the
    // first case has none and skips it.
    quiet.release = AppRelease{.minimum = QStringLiteral("1.10.0"), .latest = QStringLiteral("1.12.80")};
    // A null string here and the field left alone in the first case both print as "push_token=-".
    quiet.pushToken = QString();
    const Case cases[] = {
        {"connected, with regions",
         live,
         {QStringLiteral("Orvane Cloud 1.12.73"), QStringLiteral("ua=OrvaneCloud/1.12.73 (Windows 11)"),
          QStringLiteral("api=https://api.orvane.example"), QStringLiteral("realtime=wss://rt.orvane.example/v1 connected"),
          QStringLiteral("push_token=-"), QStringLiteral("latency US=42"), QStringLiteral("latency EU=-"),
          QStringLiteral("latency SG=-"), QStringLiteral("latency BR=-"), QStringLiteral("latency JP=-"),
          QStringLiteral("signed_in=true live=true devices=3")}},
        {"signed out, a release, no regions",
         quiet,
         {QStringLiteral("Orvane Cloud 1.12.73"), QStringLiteral("ua=OrvaneCloud/1.12.73 (Windows 11)"),
          QStringLiteral("api=https://api.orvane.example"), QStringLiteral("realtime=wss://rt.orvane.example/v1 not connected"),
          QStringLiteral("server_min=1.10.0 latest=1.12.80"), QStringLiteral("push_token=-"),
          QStringLiteral("signed_in=false live=true devices=0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing split lists checks the number and order of lines along with their wording. A
        // trailing line break would add an empty last entry and fail.
        EXPECT_EQ(DeveloperScreen::diagnostics(c.facts).split(u'\n'), c.lines);
    }
}

// Checks the overload that gathers its facts from the running state: a fixed head, one latency
// line for each region in catalogue order, and a closing line about the account.
TEST_F(DeveloperPage, DiagnosticsListEveryLineInOrder) {
    signIn(demoEmail);
    // The closing line counts devices, so the list has to be in before the text is built.
    ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded(); }, promptPatience));
    ASSERT_FALSE(state.catalogue().regions().isEmpty());
    const QStringList lines = DeveloperScreen::diagnostics(state).split(u'\n');
    QStringList expected{
        QStringLiteral("Orvane Cloud ") + Site::appVersion(),
        QStringLiteral("ua=") + ClientIdentity::userAgent(),
        QStringLiteral("api=") + standin().url().toString(),
        QStringLiteral("realtime=") + standin().realtimeUrl().toString() +
            (state.realtimeConnected() ? QStringLiteral(" connected") : QStringLiteral(" not connected")),
    };
    // Whether a release is known by now depends on what has been loaded, so the expected head
    // follows the state.
    if (state.release())
        expected << QStringLiteral("server_min=") + state.release()->minimum + QStringLiteral(" latest=") + state.release()->latest;
    expected << QStringLiteral("push_token=-");
    // An ASSERT because the indexes below rely on it. Without a release the head has 5 lines, so 3
    // regions would make 5 + 3 + 1 = 9.
    ASSERT_EQ(lines.size(), expected.size() + state.catalogue().regions().size() + 1);
    EXPECT_EQ(lines.mid(0, expected.size()), expected);
    // Accepts digits or a dash, because how far the measuring has come by now is a matter of
    // timing.
    const QRegularExpression latency(QStringLiteral("^latency ([A-Z0-9-]+)=(\\d+|-)$"));
    for (int i = 0; i < state.catalogue().regions().size(); ++i) {
        SCOPED_TRACE(i);
        const auto match = latency.match(lines.at(expected.size() + i));
        ASSERT_TRUE(match.hasMatch()) << lines.at(expected.size() + i).toStdString();
        EXPECT_EQ(match.captured(1), state.catalogue().regions().at(i).code);
    }
    EXPECT_EQ(lines.last(), QStringLiteral("signed_in=true live=true devices=") +
                                QString::number(state.phones().devices().size()));
    // Keeps the check on the closing line from passing with an empty device list, where both sides
    // would say 0.
    EXPECT_GT(state.phones().devices().size(), 0);
}

// Starts with a known release and a filled catalogue, then empties the catalogue while the page is
// open. Both the text and the rows have to follow.
TEST_F(DeveloperPage, AKnownReleaseAddsItsLineAndNoRegionsDropLatency) {
    signIn(demoEmail);
    publish(QJsonObject{{"min_version", "1.10.0"}, {"latest_version", "1.12.80"}});
    run(state.flags().loadRelease());
    ASSERT_FALSE(state.catalogue().regions().isEmpty());
    // Copied now, because noRegions() empties the list this name comes from.
    const QString firstRegion = state.catalogue().regions().first().name;
    DeveloperScreen* screen = openPage();
    EXPECT_NE(row(screen, firstRegion), nullptr);
    EXPECT_EQ(row(screen, QStringLiteral("No regions loaded")), nullptr);
    noRegions();
    const QStringList lines = DeveloperScreen::diagnostics(state).split(u'\n');
    // Makes indexes 4 and 5 valid. The release line takes index 4 and moves push_token to 5.
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.at(4), QStringLiteral("server_min=1.10.0 latest=1.12.80"));
    EXPECT_EQ(lines.at(5), QStringLiteral("push_token=-"));
    for (const QString& line : lines) EXPECT_FALSE(line.startsWith(QStringLiteral("latency "))) << line.toStdString();

    // The open page follows the state.
    drainEvents();
    EXPECT_NE(row(screen, QStringLiteral("No regions loaded")), nullptr);
    EXPECT_EQ(row(screen, firstRegion), nullptr);
}

// Compares rows as shown, leaving out hidden texts, and then presses the two rows that copy
// something.
TEST_F(DeveloperPage, ShowsTheConnectionTheRegionsAndThisApp) {
    signIn(demoEmail);
    ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded(); }, promptPatience));
    DeveloperScreen* screen = openPage();
    // A screen pushed directly on the navigator has a back control; inside the settings dialog it
    // has none, as the last test shows.
    ASSERT_NE(screen->header()->backChip(), nullptr);
    EXPECT_EQ(row(screen, QStringLiteral("No regions loaded")), nullptr);

    struct Case {
        QString label;
        QStringList texts;   // label, status and value as shown, in that order
    };
    const QString system = PlatformInfo::current().systemName();
    const QString release = ClientIdentity::osRelease();
    // The address rows show just the host, while the diagnostics carry the whole address. A row
    // without a status or value gives a shorter list, so Version has two texts and Realtime three.
    const Case cases[] = {
        {QStringLiteral("API"), {QStringLiteral("API"), QStringLiteral("127.0.0.1")}},
        {QStringLiteral("Realtime"),
         {QStringLiteral("Realtime"), QStringLiteral("127.0.0.1"),
          state.realtimeConnected() ? QStringLiteral("Connected") : QStringLiteral("Not connected")}},
        {QStringLiteral("Version"), {QStringLiteral("Version"), Site::appVersion()}},
        {QStringLiteral("System"),
         {QStringLiteral("System"), release.isEmpty() ? system : system + QStringLiteral(" · ") + release}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        SettingsRow* found = row(screen, c.label);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(rowTexts(found), c.texts);
    }
    // The build names the system it runs on, whatever that is.
    EXPECT_FALSE(system.isEmpty());

    const Region first = state.catalogue().regions().first();
    SettingsRow* region = row(screen, first.name);
    ASSERT_NE(region, nullptr);
    const QStringList texts = rowTexts(region);
    // Guards the reads at indexes 1 and 2 below.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.at(1), first.zone);
    // Measuring may be waiting, running, failed or done when the page is read, so the pattern
    // accepts a wording for each, such as "42 ms" for a result.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(not yet|…|no answer|\\d+ ms)$")).match(texts.at(2)).hasMatch())
        << texts.at(2).toStdString();

    SettingsRow* agent = row(screen, QStringLiteral("User agent"));
    ASSERT_NE(agent, nullptr);
    agent->press()->activate();
    EXPECT_TRUE(toastSays(QStringLiteral("User agent copied")));
    EXPECT_EQ(clipboardText(), ClientIdentity::userAgent());

    SettingsRow* copy = row(screen, QStringLiteral("Copy diagnostics"));
    ASSERT_NE(copy, nullptr);
    copy->press()->activate();
    EXPECT_TRUE(toastSays(QStringLiteral("Diagnostics copied")));
    // The copied text was built at the press and this one is built now, so they match only if
    // nothing they report changed in between.
    EXPECT_EQ(clipboardText(), DeveloperScreen::diagnostics(state));
}

// Row identity is what counts here: finding the same object after a notification means the page
// did not rebuild its rows.
TEST_F(DeveloperPage, AChangeThatTouchesNoRowKeepsTheRows) {
    signIn(demoEmail);
    DeveloperScreen* screen = openPage();
    SettingsRow* before = row(screen, QStringLiteral("API"));
    ASSERT_NE(before, nullptr);
    const bool connected = state.realtimeConnected();
    SettingsRow* realtime = row(screen, QStringLiteral("Realtime"));
    ASSERT_NE(realtime, nullptr);
    EXPECT_EQ(rowTexts(realtime).last(), connected ? QStringLiteral("Connected") : QStringLiteral("Not connected"));
    // An unrelated change leaves the rows as they are.
    state.notifyListeners();
    drainEvents();
    // The old pointer is only compared and not followed, so the check works even if that row has
    // been deleted.
    EXPECT_EQ(row(screen, QStringLiteral("API")), before);
}

// Each switch has to change the local preferences and send a request. The tour row can be pressed
// only once the tour has been seen, and pressing it clears that mark.
TEST_F(DeveloperPage, SwitchesSaveThePreferencesAndTheTourReplays) {
    signIn(demoEmail);
    // The switches and the tour row reflect the preferences, so these have to be loaded before the
    // page is read.
    ASSERT_TRUE(waitUntil([&] { return state.preferences().preferencesLoaded(); }, promptPatience));
    DeveloperScreen* screen = openPage();
    SettingsRow* tour = row(screen, QStringLiteral("Getting-started tour"));
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(rowTexts(tour).at(1), QStringLiteral("It runs the first time you open a cloud phone"));
    EXPECT_EQ(tour->press(), nullptr);

    struct Case {
        const char* label;
        // A function, because one setting is a field of Preferences and the other is a method.
        std::function<bool(const Preferences&)> read;
        const char* key;
    };
    const Case cases[] = {
        {"Show connection stats", [](const Preferences& p) { return p.showStats; }, "show_stats"},
        {"Low-latency audio", [](const Preferences& p) { return p.lowLatencyAudio(); }, "viewer_low_latency_audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SettingsRow* found = row(screen, QString::fromUtf8(c.label));
        ASSERT_NE(found, nullptr);
        auto* toggle = found->findChild<AppSwitch*>();
        ASSERT_NE(toggle, nullptr);
        const int before = patches().size();
        EXPECT_FALSE(toggle->value());
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        // Read right after the key press with no waiting: the local value has to change at once,
        // while the request may arrive later.
        EXPECT_TRUE(c.read(state.preferences().preferences()));
        ASSERT_TRUE(waitUntil([&] { return patches().size() == before + 1; }, promptPatience));
        EXPECT_TRUE(toggle->value());
        // Searches the body as text, so the key is found at whatever depth it sits.
        EXPECT_TRUE(QJsonDocument(patches().last().toObject()["body"].toObject()).toJson().contains(c.key));
    }

    run(state.preferences().markViewerTourSeen());
    drainEvents();
    // Looked up again because the page may have replaced its rows once the tour counted as seen.
    tour = row(screen, QStringLiteral("Getting-started tour"));
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(rowTexts(tour).at(1), QStringLiteral("Walk through the controls next time you open a phone"));
    ASSERT_NE(tour->press(), nullptr);
    // Counted afresh, since the switches above have already sent requests and marking the tour may
    // have sent another.
    const int before = patches().size();
    tour->press()->activate();
    EXPECT_TRUE(toastSays(QStringLiteral("The tour runs next time you open a phone")));
    EXPECT_FALSE(state.preferences().viewerTourSeen());
    // Replaying does send a request, but its body must not mention viewer_tour: the cleared mark
    // shows as a missing key and not as a value.
    ASSERT_GT(patches().size(), before);
    EXPECT_FALSE(QJsonDocument(patches().last().toObject()["body"].toObject()).toJson().contains("viewer_tour"));
}

TEST_F(DeveloperPage, ToolsReloadForgetAndShowTheWelcome) {
    signIn(demoEmail);
    ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded(); }, promptPatience));
    DeveloperScreen* screen = openPage();
    // Signing in has already asked for the devices, so the reload is judged by growth over this
    // count.
    const int devicesAsked = requestsTo(QStringLiteral("/v1/devices"));
    row(screen, QStringLiteral("Reload everything"))->press()->activate();
    EXPECT_TRUE(toastSays(QStringLiteral("Reloaded")));
    EXPECT_GT(requestsTo(QStringLiteral("/v1/devices")), devicesAsked);

    row(screen, QStringLiteral("Forget cached previews"))->press()->activate();
    EXPECT_TRUE(toastSays(QStringLiteral("Previews forgotten")));

    row(screen, QStringLiteral("Welcome slides"))->press()->activate();
    WelcomeScreen* welcome = nullptr;
    // The assignment inside the condition is intended. The cast gives null until the welcome
    // screen is on top, and the pointer is then kept for the check below.
    ASSERT_TRUE(waitUntil([&] { return (welcome = qobject_cast<WelcomeScreen*>(navigator->top())) != nullptr; }, promptPatience));
    EXPECT_TRUE(welcome->isReplay());
}

TEST_F(DeveloperPage, InsideTheSettingsDialogItHasNoBackControl) {
    signIn(demoEmail);
    auto* host = new SettingsHost;
    auto* column = new QVBoxLayout(host);
    auto* screen = new DeveloperScreen;
    // Adding the screen to the layout makes the host its parent. This comes before the push, so
    // the screen already sits inside the host when it is shown.
    column->addWidget(screen);
    navigator->push(host);
    drainEvents();
    EXPECT_EQ(screen->header()->backChip(), nullptr);
}
