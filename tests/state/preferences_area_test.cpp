#include "phones_fixture.h"

#include "state/preferences_area.h"

#include "support/scoped_time_zone.h"

using test::DevicesStandinTest;
using test::run;

namespace {

// Both the scripted answers and the request counts use this path, so the two cannot drift apart.
const QString preferencesPath = QStringLiteral("/v1/account/preferences");
const QString notificationsPath = QStringLiteral("/v1/account/notification-settings");

class PreferencesTest : public DevicesStandinTest {
protected:
    PreferencesArea& area() { return state.preferences(); }
    // "GET" and "PATCH" of one document, in the order they reached the stand-in.
    QStringList methodsTo(const QString& path) const {
        QStringList out;
        // The method is left open and only the path selects, so reads and writes come out in one
        // sequence.
        for (const QJsonObject& request : standin().sent({}, path, firstRequest)) out.append(request["method"].toString());
        return out;
    }
    // A scripted success: only a body and no status, in contrast to error().
    static QJsonObject answer(const QJsonObject& body) { return {{"body", body}}; }
};

// A named constant, since an update does not take a temporary. It lives as long as the program and
// so outlasts any queued update.
const PreferencesArea::PreferencesChange noHaptics = [](Preferences& p) { p.haptics = false; };

// Inside the requires-expression the name change is itself an lvalue. Only std::forward passes a
// temporary on as one; without it the concept would hold for both kinds.
template <typename Change>
concept PreferencesUpdateTakes = requires(PreferencesArea& area, Change&& change) {
    area.updatePreferences(std::forward<Change>(change));
};
template <typename Change>
concept NotificationUpdateTakes = requires(PreferencesArea& area, Change&& change) {
    area.updateNotificationSettings(std::forward<Change>(change));
};

}  // namespace

// A change written inside the call (a temporary) is refused at compile time; a named one is taken.
static_assert(PreferencesUpdateTakes<const PreferencesArea::PreferencesChange&>);
// A queued update runs after the full expression that started it, when a temporary written in the
// call would already be destroyed.
static_assert(!PreferencesUpdateTakes<PreferencesArea::PreferencesChange>);
// A named change need not be const to be taken.
static_assert(NotificationUpdateTakes<PreferencesArea::NotificationChange&>);
static_assert(!NotificationUpdateTakes<PreferencesArea::NotificationChange>);

TEST_F(PreferencesTest, QuickUpdatesRunInTurnEachReadingAndWritingTheWholeDocument) {
    // All three are started before any is run, so the last two have to wait behind the first.
    auto first = area().setSidebarCollapsed(true);
    auto second = area().setSidebarCollapsed(false);
    auto third = area().updatePreferences(noHaptics);
    run(std::move(first));
    run(std::move(second));
    run(std::move(third));
    // Strict pairs show that no update reads before the one ahead has written; reading early would
    // lose that one's change.
    EXPECT_EQ(methodsTo(preferencesPath), (QStringList{"GET", "PATCH", "GET", "PATCH", "GET", "PATCH"}));
    const auto writes = requestsTo("PATCH", preferencesPath);
    EXPECT_TRUE(writes[0]["body"].toObject()["extras"].toObject()["desktop_sidebar_collapsed"].toBool());
    // The third update only touches haptics, yet its write also carries the false of the second:
    // the whole document is sent.
    const QJsonObject last = writes[2]["body"].toObject();
    EXPECT_FALSE(last["extras"].toObject()["desktop_sidebar_collapsed"].toBool());
    // Compared as a JSON value, because toBool() would give false for a missing key as well.
    EXPECT_EQ(last["viewer"].toObject()["haptics"], QJsonValue(false));
    EXPECT_FALSE(area().preferences().haptics);
    EXPECT_TRUE(area().preferencesLoaded());
}

TEST_F(PreferencesTest, AnUpdateQueuedBehindAFailureStillRuns) {
    // Meets the first write only; the queued update's write is answered normally.
    standin().script("PATCH", preferencesPath, {error(500, "internal")});
    QList<bool> collapsedShown;
    QObject::connect(&state, &AppState::changed, &state,
                     [&] { collapsedShown.append(area().preferences().sidebarCollapsed()); });
    auto failing = area().setSidebarCollapsed(true);
    auto queued = area().updatePreferences(noHaptics);
    EXPECT_EQ(refusal(std::move(failing)).status(), 500);
    run(std::move(queued));
    // The failed change has been taken back and was not carried along by the update after it.
    EXPECT_FALSE(area().preferences().sidebarCollapsed());
    EXPECT_FALSE(area().preferences().haptics);
    // The change was visible before the refusal came.
    EXPECT_EQ(collapsedShown.first(), true);
    EXPECT_EQ(requestsTo("PATCH", preferencesPath).size(), 2);
}

TEST_F(PreferencesTest, AQueuedUpdateShowsAtOnceAndOutlivesTheAnswerOrRefusalBeforeIt) {
    struct Case {
        const char* name;
        QJsonObject firstWrite;
        bool firstKept;
    };
    const Case cases[] = {
        {"answered", QJsonObject{{"pass", true}}, true},
        {"refused", error(500, "internal"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Named and kept for the whole round, because the update takes no temporary.
        const PreferencesArea::PreferencesChange haptics = [](Preferences& p) { p.haptics = true; };
        // Haptics must be on at the start, and the round before leaves them off. Otherwise the
        // second change would have nothing to alter.
        run(area().updatePreferences(haptics));
        standin().script("PATCH", preferencesPath, {c.firstWrite});
        auto first = area().setSidebarCollapsed(true);
        auto second = area().updatePreferences(noHaptics);
        // Watching starts after both changes are shown, so any true from here on means that the
        // waiting change was lost from view for a moment.
        QList<bool> hapticsShown;   // at every change from here on
        const auto watch = QObject::connect(&state, &AppState::changed, &state,
                                            [&] { hapticsShown.append(area().preferences().haptics); });
        // Both changes are in sight although neither has been answered.
        EXPECT_TRUE(area().preferences().sidebarCollapsed());
        EXPECT_FALSE(area().preferences().haptics);
        if (c.firstKept) {
            run(std::move(first));
        } else {
            EXPECT_EQ(refusal(std::move(first)).status(), 500);
        }
        // The first answer leaves the waiting change in sight.
        EXPECT_FALSE(area().preferences().haptics);
        EXPECT_EQ(area().preferences().sidebarCollapsed(), c.firstKept);
        run(std::move(second));
        // The lambda writes to hapticsShown, which ends with this round, while the state lives on.
        QObject::disconnect(watch);
        EXPECT_FALSE(area().preferences().haptics);
        EXPECT_EQ(area().preferences().sidebarCollapsed(), c.firstKept);
        // Without any notification the next check would pass with nothing tested.
        EXPECT_FALSE(hapticsShown.isEmpty());
        EXPECT_FALSE(hapticsShown.contains(true));
        // Puts the sidebar back for the next round.
        run(area().setSidebarCollapsed(false));
    }
}

TEST_F(PreferencesTest, AMissingRouteKeepsChangesInMemoryForTheRestOfTheProcess) {
    standin().script("GET", preferencesPath, {error(404, "unknown")});
    // A missing route is no failure for the caller: the call succeeds and the change stays.
    run(area().setSidebarCollapsed(true));
    EXPECT_TRUE(area().preferences().sidebarCollapsed());
    EXPECT_FALSE(area().serverPreferencesAvailable());
    run(area().updatePreferences(noHaptics));
    // One GET in all: after the 404 neither the first change is written nor the second one read or
    // written.
    EXPECT_EQ(methodsTo(preferencesPath), QStringList{"GET"});

    // Signed in again: the preferences are defaults, and still nothing is asked of the service.
    run(state.signOutApp(true));
    EXPECT_FALSE(area().preferences().sidebarCollapsed());
    run(api.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
    run(state.bootstrapForViewer());
    // Even an explicit request to read the document sends nothing, since a new session does not
    // reset what is known about the route.
    run(area().ensurePreferences());
    run(area().setSidebarCollapsed(true));
    EXPECT_EQ(methodsTo(preferencesPath), QStringList{"GET"});
}

TEST_F(PreferencesTest, AFailedReReadWritesWhatTheSessionHoldsOnceItHasReadTheDocument) {
    // "kept" is an entry the tests give no other meaning, used to see whether foreign extras
    // survive a write.
    standin().script("GET", preferencesPath, {answer({{"extras", QJsonObject{{"kept", "here"}}}})});
    run(area().loadPreferences());
    standin().script("GET", preferencesPath, {error(500, "internal")});
    // The re-read fails, but this session has read the document before, so its own copy is a sound
    // base and the call succeeds.
    run(area().setSidebarCollapsed(true));
    const auto writes = requestsTo("PATCH", preferencesPath);
    // Guards the access to writes[0] below.
    ASSERT_EQ(writes.size(), 1);
    const QJsonObject extras = writes[0]["body"].toObject()["extras"].toObject();
    // A write that left out unknown extras would delete them from the stored document.
    EXPECT_EQ(extras["kept"].toString(), "here");
    EXPECT_TRUE(extras["desktop_sidebar_collapsed"].toBool());
    EXPECT_TRUE(area().preferences().sidebarCollapsed());
}

TEST_F(PreferencesTest, AFailedReReadBeforeTheSessionsFirstReadRestoresAndFails) {
    // A new sign-in gives a session that has not read the document, which the ASSERT below
    // confirms.
    run(state.signOutApp(true));
    run(api.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
    ASSERT_FALSE(area().preferencesLoaded());
    standin().script("GET", preferencesPath, {error(500, "internal")});
    EXPECT_EQ(refusal(area().setSidebarCollapsed(true)).status(), 500);
    EXPECT_FALSE(area().preferences().sidebarCollapsed());
    // With nothing read, a write would put defaults over the stored document, so none is sent.
    EXPECT_TRUE(requestsTo("PATCH", preferencesPath).isEmpty());
}

TEST_F(PreferencesTest, AnUpdateWhoseSessionEndedBeforeItsTurnDoesNothing) {
    // The delay keeps the first update waiting for its read, so the sign-out falls between its
    // read and its write.
    standin().script("GET", preferencesPath, {QJsonObject{{"body", QJsonObject{}}, {"delay_ms", 50}}});
    auto first = area().setSidebarCollapsed(true);
    auto queued = area().updatePreferences(noHaptics);
    run(state.signOutApp(true));
    // Both tasks end quietly; an ended session is not reported as an error.
    run(std::move(first));
    run(std::move(queued));
    // True is the default, so the queued change left no trace.
    EXPECT_TRUE(area().preferences().haptics);
    EXPECT_FALSE(area().preferences().sidebarCollapsed());
    EXPECT_TRUE(requestsTo("PATCH", preferencesPath).isEmpty());
}

TEST_F(PreferencesTest, TheViewerTourIsSeenForANumberOfAtLeastOne) {
    struct Case {
        const char* what;
        QJsonValue mark;
        bool seen;
    };
    // The mark counts from 1 upwards: 2.5 passes and 0.5 does not. Text is not converted, so "1"
    // is not a mark.
    const Case cases[] = {
        {"1", 1, true}, {"2.5", 2.5, true}, {"0.5", 0.5, false}, {"the text 1", "1", false}, {"missing", QJsonValue::Undefined, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject extras;
        // An undefined mark stands for a missing key, so nothing is inserted.
        if (!c.mark.isUndefined()) extras.insert("viewer_tour", c.mark);
        standin().script("GET", preferencesPath, {answer({{"extras", extras}})});
        // Reads the document again in each round, unlike the notification settings, which are
        // loaded once per session.
        run(area().loadPreferences());
        EXPECT_EQ(area().viewerTourSeen(), c.seen);
    }
    run(area().markViewerTourSeen());
    EXPECT_TRUE(area().viewerTourSeen());
    // The mark is written as the number 1, the smallest that counts as seen.
    EXPECT_EQ(requestsTo("PATCH", preferencesPath).last()["body"].toObject()["extras"].toObject()["viewer_tour"].toInt(), 1);
    area().resetViewerTour();
    EXPECT_FALSE(area().viewerTourSeen());
}

TEST_F(PreferencesTest, QuietHoursKeptInAnotherZoneAreSentAgainWithThePresentOffset) {
    // The sign looks reversed because POSIX zone names count hours west of UTC as positive.
    ScopedTimeZone zone("XXX-2");   // UTC+2, 120 minutes
    // Stored with 60 minutes while the zone above is at 120. Sent unchanged, the quiet hours would
    // fall an hour off in local time.
    const QJsonObject quiet{{"enabled", true}, {"start", "23:00"}, {"end", "06:00"}, {"timezone_offset_minutes", 60}};
    standin().script("GET", notificationsPath, {answer({{"quiet_hours", quiet}})});
    // The load alone causes the write below; no setting is changed by the test.
    run(area().loadNotificationSettings());
    const auto writes = requestsTo("PATCH", notificationsPath);
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0]["body"].toObject()["quiet_hours"].toObject()["timezone_offset_minutes"].toInt(), 120);
    EXPECT_TRUE(area().notificationSettings().quietHours);

    run(area().loadNotificationSettings());   // once per session
    EXPECT_EQ(methodsTo(notificationsPath), (QStringList{"GET", "PATCH"}));
}

TEST_F(PreferencesTest, QuietHoursOffSendNothingBack) {
    ScopedTimeZone zone("XXX-2");
    // The offset differs here as well, so it is only the disabled state that keeps the load from
    // writing.
    standin().script("GET", notificationsPath, {answer({{"quiet_hours", QJsonObject{{"enabled", false}, {"timezone_offset_minutes", 60}}}})});
    run(area().loadNotificationSettings());
    EXPECT_TRUE(requestsTo("PATCH", notificationsPath).isEmpty());
}

TEST_F(PreferencesTest, ARefusedNotificationChangeRestoresAndAMissingRouteKeepsItLocal) {
    run(area().loadNotificationSettings());
    // Named, because an update does not take a temporary; both calls below use it.
    const PreferencesArea::NotificationChange quietOn = [](NotificationSettings& s) { s.quietHours = true; };
    standin().script("PATCH", notificationsPath, {error(500, "internal")});
    EXPECT_EQ(refusal(area().updateNotificationSettings(quietOn)).status(), 500);
    // The setting was shown as on and is taken back with the refusal.
    EXPECT_FALSE(area().notificationSettings().quietHours);

    standin().script("PATCH", notificationsPath, {error(404, "unknown")});
    // The same change on a missing route is not an error: it stays in memory and the route is
    // marked as not available.
    run(area().updateNotificationSettings(quietOn));
    EXPECT_TRUE(area().notificationSettings().quietHours);
    EXPECT_FALSE(area().notificationSettingsAvailable());

    // Only for the session: the next one asks again.
    run(state.signOutApp(true));
    // In contrast to the preferences route, which stays marked as missing after a new sign-in.
    EXPECT_TRUE(area().notificationSettingsAvailable());
    EXPECT_FALSE(area().notificationSettings().quietHours);
}
