/*
 * Checks how a state tells its listeners what changed, from the reports of single operations to
 * the question of which listeners are called. A StateChange names parts of the state and possibly
 * phones; ChangeTrail records the changes as the state emits them, and the tests compare that
 * record with an expected list. Changes to phone records are held back until the turn ends, so
 * tests call endTurn before comparing, while notifyListeners reports during the call. The fixture
 * loads the phone list first, so a trail starts from a state that already knows its phones.
 */
#include "state/state_change.h"

#include "models/file_clipboard.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/content_area.h"
#include "state/files_area.h"
#include "state/notifications_area.h"
#include "state/phones_area.h"
#include "state/previews_area.h"
#include "state/proxies_area.h"
#include "state/sharing_area.h"
#include "state/stream_settings_area.h"
#include "state/support_area.h"
#include "state/wallet_area.h"
#include "stream/realtime_event.h"

#include "phones_fixture.h"

#include <functional>
#include <ostream>

using test::run;

// Readable in a failure: the parts as a number, then the phones.
void PrintTo(const StateChange& change, std::ostream* out) {
    *out << "parts 0x" << std::hex << change.parts().toInt() << std::dec;
    if (change.everyPhone()) *out << ", every phone";
    for (const QString& id : change.phoneIds()) *out << ", " << id.toStdString();
}

namespace {

// Every change the state reported, in order.
struct ChangeTrail {
    // The state is both sender and context, so Qt would keep the connection for as long as the
    // state lives, which is longer than the trail.
    explicit ChangeTrail(AppState& state)
        : link(QObject::connect(&state, &AppState::changedIn, &state, [this](const StateChange& change) { seen.append(change); })) {}
    // The lambda writes through `this`. Without the disconnect, a change reported after the trail
    // is gone would write into a dead object.
    ~ChangeTrail() { QObject::disconnect(link); }
    // A copy would share the connection handle, so destroying the copy would silence the original,
    // and the lambda would still fill the original's list alone.
    ChangeTrail(const ChangeTrail&) = delete;
    ChangeTrail& operator=(const ChangeTrail&) = delete;

    QMetaObject::Connection link;
    QList<StateChange> seen;
};

class StateChangeTest : public test::DevicesStandinTest {
protected:
    void SetUp() override {
        DevicesStandinTest::SetUp();
        run(state.phones().loadDevices());
        // A failure here ends the set-up before front() is called on an empty list.
        ASSERT_FALSE(state.phones().devices().isEmpty());
        phoneId = state.phones().devices().front().id;
    }
    QString phoneId;
};

// One row of the table: an operation and the exact list of changes it must produce. Both are given
// the phone's id at run time, because it is known only after the fixture has loaded the list.
struct ReportCase {
    const char* what;
    std::function<void(AppState&, const QString& phoneId)> operation;
    // The changes the operation's notifications report in order, given the phone it was run on.
    std::function<QList<StateChange>(const QString& phoneId)> reported;
};

// Returns a list of one, so rows that expect several reports can join them with + in the order
// they must arrive.
QList<StateChange> only(StateParts parts) { return {StateChange::of(parts)}; }
QList<StateChange> phone(const QString& id, StateParts alsoParts = {}) { return {StateChange::phones({id}, alsoParts)}; }

TEST_F(StateChangeTest, EachAreaReportsItsPartAndThePhonesItChanged) {
    const ReportCase cases[] = {
        {"a phone renamed", [](AppState& s, const QString& id) { run(s.phones().rename(id, QStringLiteral("Renamed"))); },
         [](const QString& id) { return phone(id); }},
        {"a phone's set-up progress",
         [](AppState& s, const QString& id) {
             // Progress is applied directly, without a task to run, so its report is still waiting
             // until the loop below ends the turn.
             s.phones().applyProgress(DeviceProgressEvent{.deviceId = id, .step = QStringLiteral("setting_up"), .pct = 40});
         },
         [](const QString& id) { return phone(id); }},
        {"a phone's last screen kept",
         [](AppState& s, const QString& id) { run(s.previews().keepLastScreen(id, QByteArray("picture"), 0.5)); },
         [](const QString& id) { return phone(id, StatePart::previews); }},
        // The mode itself, then the phone's stream setting as sent and as the service answered.
        {"a phone's quality mode",
         [](AppState& s, const QString& id) { run(s.streamSettings().setStreamQualityMode(id, StreamQualityChoice::high)); },
         [](const QString& id) {
             return only(StatePart::streamSettings) + phone(id, StatePart::streamSettings) + phone(id, StatePart::streamSettings);
         }},
        // The payment options it reads first, then the balance.
        {"the wallet loaded", [](AppState& s, const QString&) { run(s.wallet().loadWallet()); },
         [](const QString&) { return only(StatePart::wallet) + only(StatePart::wallet); }},
        {"the support conversations loaded", [](AppState& s, const QString&) { run(s.support().loadSupportTickets()); },
         [](const QString&) { return only(StatePart::support); }},
        {"the notifications loaded", [](AppState& s, const QString&) { run(s.notificationsArea().loadNotifications()); },
         [](const QString&) { return only(StatePart::notifications); }},
        {"the invitations loaded", [](AppState& s, const QString&) { run(s.sharing().loadInvitations()); },
         [](const QString&) { return only(StatePart::sharing); }},
        // Loading, then loaded.
        {"the saved proxies loaded", [](AppState& s, const QString&) { run(s.proxies().loadSavedProxies()); },
         [](const QString&) { return only(StatePart::proxies) + only(StatePart::proxies); }},
        {"the news loaded", [](AppState& s, const QString&) { run(s.content().loadNews()); },
         [](const QString&) { return only(StatePart::content); }},
        {"the catalogue loaded", [](AppState& s, const QString&) { run(s.catalogue().loadCatalog()); },
         [](const QString&) { return only(StatePart::catalogue); }},
        {"the account loaded", [](AppState& s, const QString&) { run(s.accounts().loadAccount()); },
         [](const QString&) { return only(StatePart::accounts); }},
        {"the file clipboard",
         [](AppState& s, const QString& id) { s.files().setFileClipboard(FileClipboard{.deviceId = id, .paths = {QStringLiteral("/a")}}); },
         [](const QString&) { return only(StatePart::files); }},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new trail for each row keeps out the reports of earlier rows, although the rows share
        // one state and build on what the previous ones left.
        ChangeTrail trail(state);
        c.operation(state, phoneId);
        // Phone records are reported when the turn ends. Without this step the progress row would
        // compare against an empty list.
        test::endTurn(state);
        // Comparing whole lists checks the number and order of the reports as well as their
        // content, so an extra report fails too.
        EXPECT_EQ(trail.seen, c.reported(phoneId));
    }
}

TEST_F(StateChangeTest, AChangeThatDoesNotSayWhatItTouchedTouchesEverything) {
    ChangeTrail trail(state);
    // Called without parts, and checked with no endTurn in between: the report arrives during the
    // call.
    state.notifyListeners();
    ASSERT_EQ(trail.seen.size(), 1);
    const StateChange change = trail.seen.front();
    EXPECT_TRUE(change.touches(StatePart::wallet));
    EXPECT_TRUE(change.touches(StatePart::session));
    EXPECT_TRUE(change.everyPhone());
    // Three forms differ here. Phones named by id limit the change to those phones, the phones
    // part without ids means every phone, and the wallet part alone does not.
    EXPECT_FALSE(StateChange::phones({phoneId}).everyPhone());
    EXPECT_TRUE(StateChange::of(StatePart::phones).everyPhone());
    EXPECT_FALSE(StateChange::of(StatePart::wallet).everyPhone());
}

TEST(StateChangeOfOnePhone, ReachesAScreenAboutOnePhoneWhenItsRecordOrAnotherPartItShowsChanged) {
    const QString mine = QStringLiteral("ph-1");
    // The screen shows sharing but not previews, which decides two rows: ph-2 with previews passes
    // it by, while ph-2 with sharing reaches it although that is another phone.
    const StateParts shown = StatePart::session | StatePart::phones | StatePart::sharing;
    const struct {
        const char* what;
        StateChange change;
        bool touches;
    } cases[] = {
        {"its record", StateChange::phones({mine}), true},
        {"its record among others", StateChange::phones({QStringLiteral("ph-2"), mine}), true},
        {"another phone's record", StateChange::phones({QStringLiteral("ph-2")}), false},
        {"another phone's preview", StateChange::phones({QStringLiteral("ph-2")}, StatePart::previews), false},
        {"another phone's offer, a part it shows", StateChange::phones({QStringLiteral("ph-2")}, StatePart::sharing), true},
        {"phones come or go", StateChange::of(StatePart::phones), true},
        {"a part it does not show", StateChange::of(StatePart::wallet), false},
        {"everything", StateChange::everything(), true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.change.touches(shown, mine), c.touches) << c.what;
    // Without the phones among the parts, no phone record counts.
    EXPECT_FALSE(StateChange::phones({mine}).touches(StatePart::session | StatePart::sharing, mine));
}

TEST_F(StateChangeTest, AScreenFollowingOnlyTheWalletIsNotCalledOnAPhoneChange) {
    QObject root;
    // The scope has to be in place before the two calls to of(), which are given just a screen.
    // The root object, parent of both screens, is what links them to it.
    new AppScope(state, &root);
    QObject walletScreen(&root);
    QObject phonesScreen(&root);
    int walletCalls = 0;
    QList<StateChange> phoneCalls;
    // Both callback shapes are used here: one that takes nothing and one that receives the change.
    AppScope::of(&walletScreen, StatePart::wallet, [&] { ++walletCalls; });
    AppScope::of(&phonesScreen, StatePart::phones, [&](const StateChange& change) { phoneCalls.append(change); });

    run(state.phones().rename(phoneId, QStringLiteral("Renamed")));
    test::endTurn(state);
    EXPECT_EQ(walletCalls, 0);
    ASSERT_EQ(phoneCalls.size(), 1);
    EXPECT_EQ(phoneCalls.front().phoneIds(), QSet<QString>{phoneId});

    run(state.wallet().loadWallet());
    // At least one call is enough: loading the wallet reports its part twice, as the table above
    // expects, and the exact number does not matter here.
    EXPECT_GE(walletCalls, 1);
    EXPECT_EQ(phoneCalls.size(), 1);

    // A change that says nothing of what it touched reaches both.
    const int walletBefore = walletCalls;
    state.notifyListeners();
    EXPECT_EQ(walletCalls, walletBefore + 1);
    EXPECT_EQ(phoneCalls.size(), 2);
    EXPECT_TRUE(phoneCalls.back().everyPhone());
}

TEST_F(StateChangeTest, TheRecordsChangedInOneTurnAreToldOnceAtItsEndAndBeforeAnyOtherChange) {
    // The list needs at least two phones. With a single one, back() would be the same phone as
    // front(), and the next assertion would stop the test.
    const QString other = state.phones().devices().back().id;
    ASSERT_NE(other, phoneId);
    const auto progress = [this](const QString& id) {
        state.phones().applyProgress(DeviceProgressEvent{.deviceId = id, .step = QStringLiteral("booting"), .pct = 40});
    };
    ChangeTrail trail(state);
    progress(phoneId);
    progress(other);
    // The records hold the news at once; listeners hear of it when the turn ends.
    EXPECT_DOUBLE_EQ(state.phones().device(other).setUpProgress, 0.4);
    EXPECT_TRUE(trail.seen.isEmpty());
    test::endTurn(state);
    // Two progress events give one change naming both phones, not two changes.
    EXPECT_EQ(trail.seen, QList<StateChange>{StateChange::phones({phoneId, other})});

    trail.seen.clear();
    progress(phoneId);
    // A report sent during the turn first pushes out the waiting phone change, so listeners hear
    // of the changes in the order they happened.
    state.notifyListeners(StatePart::wallet);
    EXPECT_EQ(trail.seen, (QList<StateChange>{StateChange::phones({phoneId}), StateChange::of(StatePart::wallet)}));
    test::endTurn(state);
    // Still two: the phone change went out early and is not repeated when the turn ends.
    EXPECT_EQ(trail.seen.size(), 2);
}

TEST_F(StateChangeTest, ADisposedStateReportsNothing) {
    ChangeTrail trail(state);
    int changed = 0;
    // The plain signal is watched beside the trail's changedIn, since both must stay silent after
    // dispose().
    QObject::connect(&state, &AppState::changed, &state, [&] { ++changed; });
    state.dispose();
    state.notifyListeners(StatePart::wallet);
    EXPECT_TRUE(trail.seen.isEmpty());
    EXPECT_EQ(changed, 0);
}

}  // namespace
