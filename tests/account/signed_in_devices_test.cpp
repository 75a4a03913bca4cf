#include "account/signed_in_devices_screen.h"

#include "security_fixture.h"

#include "account/account_page.h"
#include "signin/entry_screen.h"
#include "widgets/destructive_button.h"

#include <QAccessible>

using namespace std::chrono_literals;
using namespace test;

namespace {

// The shared "now" of these tests, in UTC. Both the JSON times and the expected wording are
// derived from it, so results don't depend on when the tests run.
const QDateTime devicesNow = QDateTime::fromString(QStringLiteral("2025-03-01T12:00:00Z"), Qt::ISODate);

// A session as the service lists it; times in minutes before `now`, none when negative.
QJsonObject sessionJson(const QString& id, bool current, int seenMinutesAgo, int createdMinutesAgo = -1,
                        const QString& agent = QStringLiteral("Orvane Cloud/1.12.70 (Windows 11; DESK)"),
                        const QString& ip = QStringLiteral("192.0.2.1"), int signIns = 1, const QDateTime& now = devicesNow) {
    QJsonObject json{{"id", id}, {"current", current}, {"device_label", agent}, {"ip", ip}, {"sign_ins", signIns}};
    // A negative value leaves the key out, so the record has no such time, whereas 0 is a known
    // time equal to `now`. With 5 and a `now` of 12:00 the text reads 11:55:00.
    if (seenMinutesAgo >= 0) json.insert("last_seen_at", now.addSecs(-60LL * seenMinutesAgo).toString(Qt::ISODate));
    if (createdMinutesAgo >= 0) json.insert("created_at", now.addSecs(-60LL * createdMinutesAgo).toString(Qt::ISODate));
    return json;
}

ApiAccountSession sessionRecord(const QJsonObject& json) { return ApiAccountSession(json); }

// Fixture for tests that need the page. The row helpers search `screen` afresh on each call,
// because rows come and go when sessions are signed out.
class DevicesPage : public SecurityTest {
protected:
    // The page over `sessions` as the service's one answer, or over the stand-in's own list.
    SignedInDevicesScreen* open(const QString& email, std::optional<QJsonArray> sessions = std::nullopt) {
        signInAs(email);
        if (sessions) {
            standin().script("GET", "/v1/account/sessions",
                             QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"sessions", *sessions}}}}});
        }
        screen = new SignedInDevicesScreen;
        navigator->push(screen);
        // Loading also ends when the service refuses, so this says nothing about success. It is an
        // EXPECT because the function returns a value, which gtest's ASSERT macros don't allow.
        EXPECT_TRUE(waitUntil([&] { return !screen->loading(); }, promptPatience));
        drainEvents();
        return screen;
    }
    // The visible rows in the order findChildren gives them, which the tests read as the order on
    // the page, with this device first.
    QList<SessionRow*> rows() const {
        QList<SessionRow*> shown;
        for (SessionRow* row : screen->findChildren<SessionRow*>())
            if (row->isVisible()) shown << row;
        return shown;
    }
    // Returns the first row with exactly this title, or null when there is none; the tests use the
    // null to show that a session has left the list.
    SessionRow* rowTitled(const QString& title) const {
        for (SessionRow* row : rows())
            if (row->title() == title) return row;
        return nullptr;
    }
    bool shows(const QString& text) const {
        for (StyledText* shown : screen->findChildren<StyledText*>())
            if (shown->isVisible() && shown->text() == text) return true;
        return false;
    }
    // Just packs the records into an array. The scripting itself happens in open(), which puts the
    // array into the service's answer.
    QJsonArray scriptedNow(std::initializer_list<QJsonObject> sessions) {
        QJsonArray list;
        for (const QJsonObject& session : sessions) list.append(session);
        return list;
    }

    SignedInDevicesScreen* screen = nullptr;
};

}  // namespace

// Pins the edges between the units of lastSeen(), with the present time passed in instead of read
// from a clock.
TEST(SignedInDevicesWording, LastActivityInWholeUnits) {
    struct Case {
        const char* trace;
        std::optional<qint64> minutesAgo;
        const char* text;
    };
    // Up to 5 minutes counts as active, and so does a time ahead of the clock. Larger spans are
    // cut, not rounded: 23 x 60 + 59 = 1439 minutes stay 23 h, and 30 h give 1 d. Days are the
    // largest unit used here.
    const Case cases[] = {
        {"unknown", std::nullopt, ""},
        {"ahead of this clock", -3, "Active now"},
        {"5 min", 5, "Active now"},
        {"6 min", 6, "Last active 6 min ago"},
        {"59 min", 59, "Last active 59 min ago"},
        {"23 h", 23 * 60 + 59, "Last active 23 h ago"},
        {"30 h", 30 * 60, "Last active 1 d ago"},
        {"9 d", 9 * 24 * 60, "Last active 9 d ago"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        std::optional<QDateTime> at;
        // The sign is turned round: 6 gives 360 seconds before now, while -3 gives 180 seconds
        // after it, which is the case of a service clock running ahead.
        if (c.minutesAgo) at = devicesNow.addSecs(-60 * *c.minutesAgo);
        EXPECT_EQ(SignedInDevicesScreen::lastSeen(at, devicesNow), QString::fromUtf8(c.text));
    }
}

TEST(SignedInDevicesWording, TheSignInCountJoinsOnlyAboveOne) {
    const ApiAccountSession three = sessionRecord(sessionJson("a", false, 59, -1, {}, {}, 3));
    const ApiAccountSession once = sessionRecord(sessionJson("b", false, 59, -1, {}, {}, 1));
    const ApiAccountSession unseen = sessionRecord(sessionJson("c", false, -1, -1, {}, {}, 4));
    // The separator belongs between two known parts. With one sign-in or without a last activity,
    // a single part is left and no dot may appear.
    EXPECT_EQ(SignedInDevicesScreen::activityOf(three, devicesNow), QStringLiteral("Last active 59 min ago · Signed in 3 times"));
    EXPECT_EQ(SignedInDevicesScreen::activityOf(once, devicesNow), QStringLiteral("Last active 59 min ago"));
    EXPECT_EQ(SignedInDevicesScreen::activityOf(unseen, devicesNow), QStringLiteral("Signed in 4 times"));
}

// sorted() puts the current session first whatever its times, then those with a known activity
// from newest to oldest, then the rest in the order the service listed them.
TEST(SignedInDevicesOrder, CurrentFirstThenNewestThenTheRestAsListed) {
    // "created-only" is placed by its creation time for want of a last activity: 30 minutes ago
    // falls between "new" at 1 and "old" at 600. The three unknown ones are scattered through the
    // list so that a sort which loses their order would show.
    const QList<ApiAccountSession> listed{
        sessionRecord(sessionJson("unknown-1", false, -1)),
        sessionRecord(sessionJson("old", false, 600)),
        sessionRecord(sessionJson("current", true, -1)),
        sessionRecord(sessionJson("created-only", false, -1, 30)),
        sessionRecord(sessionJson("unknown-2", false, -1)),
        sessionRecord(sessionJson("new", false, 1)),
        sessionRecord(sessionJson("unknown-3", false, -1)),
    };
    QStringList ids;
    for (const ApiAccountSession& session : SignedInDevicesScreen::sorted(listed)) ids << session.id();
    EXPECT_EQ(ids, (QStringList{"current", "new", "created-only", "old", "unknown-1", "unknown-2", "unknown-3"}));
    // Without any known activity the current one still leads and the others keep their order.
    const QList<ApiAccountSession> unknown{sessionRecord(sessionJson("x", false, -1)), sessionRecord(sessionJson("y", false, -1)),
                                           sessionRecord(sessionJson("me", true, -1))};
    // The list of names is used again and has to be emptied before the second round.
    ids.clear();
    for (const ApiAccountSession& session : SignedInDevicesScreen::sorted(unknown)) ids << session.id();
    EXPECT_EQ(ids, (QStringList{"me", "x", "y"}));
}

// Four sessions with differing amounts of information, each checked against the title, detail and
// activity line made from it.
TEST_F(DevicesPage, EachSessionShowsWhatIsKnownOfIt) {
    // Set before the page opens, as the ages in the rows are counted from this clock.
    clock.setNow(devicesNow);
    open(demoEmail, scriptedNow({sessionJson("me", true, 0),
                                 sessionJson("desk", false, 5, 900, QStringLiteral("Orvane Cloud/1.12.70 (Windows 10; STUDIO)"),
                                             QStringLiteral("203.0.113.24"), 3),
                                 sessionJson("phone", false, 23 * 60, 900, QStringLiteral("Orvane Cloud/1.12.70 (Android 14; Pixel 8)"),
                                             QStringLiteral("198.51.100.7")),
                                 sessionJson("browser", false, -1, -1, QStringLiteral("Mozilla/5.0"), QStringLiteral("192.0.2.77"), 2)}));
    // The header counts every session, this device included; the heading checked further down
    // counts the three others.
    EXPECT_EQ(screen->header()->subtitle(), QStringLiteral("4 devices"));
    const QList<SessionRow*> shown = rows();
    // Must hold before the at() calls below, which need the index to exist.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.at(0)->activityLine(), QStringLiteral("Active now · 192.0.2.1"));
    ASSERT_NE(rowTitled(QStringLiteral("STUDIO")), nullptr);
    EXPECT_EQ(rowTitled(QStringLiteral("STUDIO"))->detail(), QStringLiteral("Orvane Cloud app · Windows 10"));
    // The label "(Windows 10; STUDIO)" is split into system and device name. Seen 5 minutes ago
    // still counts as active, three sign-ins are worth a mention, and the creation time is not
    // shown.
    EXPECT_EQ(rowTitled(QStringLiteral("STUDIO"))->activityLine(), QStringLiteral("Active now · Signed in 3 times · 203.0.113.24"));
    EXPECT_EQ(rowTitled(QStringLiteral("Pixel 8"))->activityLine(), QStringLiteral("Last active 23 h ago · 198.51.100.7"));
    // A label in another form becomes the title as it stands. With no times known, the line starts
    // at the sign-in count.
    EXPECT_EQ(rowTitled(QStringLiteral("Mozilla/5.0"))->activityLine(), QStringLiteral("Signed in 2 times · 192.0.2.77"));
    // Newest first below this one.
    EXPECT_EQ(shown.at(1)->title(), QStringLiteral("STUDIO"));
    EXPECT_EQ(shown.at(3)->title(), QStringLiteral("Mozilla/5.0"));
    EXPECT_NE(accessibleNamed(screen, QStringLiteral("3 other devices")), nullptr);
    // One button for each of the three other sessions; the current one has none.
    EXPECT_EQ(textButtons(screen, QStringLiteral("Sign out")).size(), 3);
    EXPECT_TRUE(screen->findChild<DestructiveButton*>()->isVisible());
}

// Each row answers to assistive technology as one group whose name joins title, detail and
// activity line, so the texts inside must not turn up as children as well.
TEST_F(DevicesPage, AScreenReaderHearsEachSessionAsOneElement) {
    clock.setNow(devicesNow);
    open(demoEmail, scriptedNow({sessionJson("me", true, 0),
                                 sessionJson("desk", false, 5, 900, QStringLiteral("Orvane Cloud/1.12.70 (Windows 10; STUDIO)"),
                                             QStringLiteral("203.0.113.24"))}));
    SessionRow* other = rowTitled(QStringLiteral("STUDIO"));
    ASSERT_NE(other, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(other);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Grouping);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("STUDIO · Orvane Cloud app · Windows 10 · Active now · 203.0.113.24"));
    // Its lines are not read again one by one: only the sign-out button stays its own.
    ASSERT_EQ(node->childCount(), 1);
    QAccessibleInterface* button = node->child(0);
    ASSERT_NE(button, nullptr);
    // The one child has to be the real button of this row, so that a screen reader can press it,
    // and indexOfChild must agree with child().
    EXPECT_EQ(button->object(), textButtons(other, QStringLiteral("Sign out")).value(0));
    EXPECT_EQ(node->indexOfChild(button), 0);

    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(rows().value(0));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->role(), QAccessible::Grouping);
    // The current session has no sign-out button; its one child is the "Current" mark instead.
    ASSERT_EQ(current->childCount(), 1);
    EXPECT_EQ(current->child(0)->text(QAccessible::Name), QStringLiteral("Current"));
}

TEST_F(DevicesPage, AloneThereIsNothingElseToSignOut) {
    open(demoEmail, scriptedNow({sessionJson("me", true, 0)}));
    EXPECT_EQ(screen->header()->subtitle(), QStringLiteral("Only this device"));
    EXPECT_NE(accessibleNamed(screen, QStringLiteral("0 other devices")), nullptr);
    EXPECT_TRUE(shows(QStringLiteral("No other device is signed in.")));
    // With no other session the button for signing out the others is not created at all, while
    // signing out everywhere stays on offer because it includes this device.
    EXPECT_EQ(screen->findChild<DestructiveButton*>(), nullptr);
    EXPECT_EQ(textButtons(screen, QStringLiteral("Sign out everywhere")).size(), 1);
}

TEST_F(DevicesPage, WithoutACurrentSessionThisDeviceIsDescribedPlainly) {
    // The list has one session and none is marked as current. The page still leads with a row for
    // this device, in general words and without a system name, and shows the listed session as
    // another device.
    open(demoEmail, scriptedNow({sessionJson("a", false, 100, -1, QStringLiteral("Orvane Cloud/1.12.70 (Windows 11; LAPTOP)"))}));
    SessionRow* first = rows().value(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title(), QStringLiteral("This device"));
    EXPECT_EQ(first->detail(), QStringLiteral("Orvane Cloud app"));
    EXPECT_EQ(first->activityLine(), QStringLiteral("Active now"));
    EXPECT_NE(rowTitled(QStringLiteral("LAPTOP")), nullptr);
}

TEST_F(DevicesPage, OneSessionIsSignedOutAndLeavesTheList) {
    open(securityEmail);
    ASSERT_NE(rowTitled(QStringLiteral("Pixel 8")), nullptr);
    const int before = int(rows().size());
    SessionRow* phone = rowTitled(QStringLiteral("Pixel 8"));
    phone->findChild<AppTextButton*>()->activate();
    auto* sheet = openSheet<ConfirmationSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(accessibleNamed(sheet, QStringLiteral("Sign out of Pixel 8?")), nullptr);
    sheet->confirmButton()->activate();
    ASSERT_TRUE(toastSays(QStringLiteral("Pixel 8 signed out")));
    drainEvents();
    // Looked up again by title, because `phone` may point to a deleted row once the list has
    // changed.
    EXPECT_EQ(rowTitled(QStringLiteral("Pixel 8")), nullptr);
    EXPECT_EQ(rows().size(), before - 1);
    // Asks the service for a fresh list, which shows that the session was ended there and not
    // merely hidden on the page.
    EXPECT_EQ(run(state.accounts().loadSessions()).size(), before - 1);
}

// The toast repeats the number the service reports, but the list doesn't depend on it: after a
// successful answer the other sessions go, even when the service says it ended 0.
TEST_F(DevicesPage, NoughtEndedStillTakesTheOthersOffTheList) {
    open(demoEmail, scriptedNow({sessionJson("me", true, 0), sessionJson("b", false, 10), sessionJson("c", false, 20)}));
    standin().script("DELETE", "/v1/account/sessions",
                     QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"revoked", 0}}}}});
    screen->findChild<DestructiveButton*>()->activate();
    auto* sheet = openSheet<ConfirmationSheet>();
    ASSERT_NE(sheet, nullptr);
    sheet->confirmButton()->activate();
    ASSERT_TRUE(toastSays(QStringLiteral("0 devices signed out")));
    drainEvents();
    EXPECT_EQ(rows().size(), 1);
    EXPECT_TRUE(shows(QStringLiteral("No other device is signed in.")));
}

// A refused load must show the service's own message with a Retry button, and the retry must bring
// the list. The page is built by hand because open() can script successful answers but not a
// refusal.
TEST_F(DevicesPage, AFailedLoadOffersARetry) {
    signInAs(demoEmail);
    standin().script("GET", "/v1/account/sessions", QJsonArray{refusedWith(503, "unavailable", "The service is busy.")});
    screen = new SignedInDevicesScreen;
    navigator->push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }, promptPatience));
    drainEvents();
    EXPECT_TRUE(shows(QStringLiteral("The service is busy.")));
    const QList<AppTextButton*> retry = textButtons(screen, QStringLiteral("Retry"));
    ASSERT_EQ(retry.size(), 1);
    retry.first()->activate();
    // loading() is also false before the retry has begun, so the wait asks for a list as well.
    ASSERT_TRUE(waitUntil([&] { return !screen->loading() && screen->sessions(); }, promptPatience));
    drainEvents();
    EXPECT_EQ(screen->header()->subtitle(), QStringLiteral("Only this device"));
}

TEST_F(DevicesPage, SigningOutEverywhereLeavesForTheEntryWithAToast) {
    open(demoEmail);
    textButtons(screen, QStringLiteral("Sign out everywhere")).first()->activate();
    auto* sheet = openSheet<ConfirmationSheet>();
    ASSERT_NE(sheet, nullptr);
    sheet->confirmButton()->activate();
    // Waits until the entry screen is on top, which comes after the service has answered; the
    // toast has to be visible there too.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<EntryScreen*>(navigator->top()) != nullptr; }, promptPatience));
    ASSERT_TRUE(toastSays(QStringLiteral("Signed out everywhere")));
    EXPECT_FALSE(state.signedIn());
}

// When another account is parked, ending all sessions of the present one switches to the parked
// account instead of going back to the entry screen.
TEST_F(DevicesPage, SigningOutEverywhereGoesOnWithAParkedAccount) {
    // Replaces signInAs() from open(), which would leave no second account to go on with.
    demoWithOtherParked();
    screen = new SignedInDevicesScreen;
    navigator->push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }, promptPatience));
    drainEvents();
    textButtons(screen, QStringLiteral("Sign out everywhere")).first()->activate();
    auto* sheet = openSheet<ConfirmationSheet>();
    ASSERT_NE(sheet, nullptr);
    sheet->confirmButton()->activate();
    // The order of the conditions lets the email be read just while someone is signed in. Both are
    // needed, since the first account is also signed in until the change is made.
    ASSERT_TRUE(waitUntil([&] { return state.signedIn() && state.accounts().accountEmail() == otherEmail; }, promptPatience));
    drainEvents();
    // The entry screen and its toast belong to the case where no account is left, so neither may
    // appear here.
    EXPECT_EQ(qobject_cast<EntryScreen*>(navigator->top()), nullptr);
    EXPECT_NE(toast(), QStringLiteral("Signed out everywhere"));
}
