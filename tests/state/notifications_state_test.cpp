// The account's notifications: wording and ages, counts, read marks, opened pushes and the
// tray, against the stand-in.

#include "phones_fixture.h"

#include "auth/account_vault.h"
#include "platform/push_tray.h"
#include "records/api_notification.h"
#include "records/notification_page.h"
#include "state/accounts_area.h"
#include "state/files_area.h"
#include "state/notifications_area.h"
#include "state/previews_area.h"
#include "stream/realtime_event.h"

#include "support/log_capture.h"
#include "support/standin_client_fixture.h"
#include "support/temp_app_data.h"

#include "state/sign_in_area.h"

using test::DevicesStandinTest;
using test::run;

namespace {

// What the state asked of the tray, one line per call.
class RecordingTray final : public PushTray {
public:
    // The area owns the tray, so the calls go into a list that belongs to the test and can be read
    // without reaching into the area.
    explicit RecordingTray(QStringList& calls) : calls_(calls) {}
    void remove(const QStringList& ids, bool emptyAll) override {
        // Two ids with emptyAll set read as "remove [nt-1,nt-2] and empty"; without it the suffix
        // is left off.
        calls_ << QStringLiteral("remove [%1]%2").arg(ids.join(u','), emptyAll ? QStringLiteral(" and empty") : QString());
    }
    void clearAll() override { calls_ << QStringLiteral("clear all"); }

private:
    QStringList& calls_;
};

// A fixed "now" in UTC, handed to the mapping, so the ages below do not depend on when the tests
// run.
const QDateTime mappedAt = QDateTime::fromString(QStringLiteral("2026-05-10T12:00:00Z"), Qt::ISODate);

// One row of input and expected result: the kind, payload and age go in, and the title, labels,
// tone and target come out.
struct MappingCase {
    const char* kind;
    QJsonObject payload;
    // Counted back from mappedAt; a negative value places the creation in the future.
    qint64 secondsAgo;
    const char* title;
    const char* timeLabel;
    const char* group;
    NotificationKind tone;
    NotificationTarget target;
};

// A payload title replaces the standard wording for device.ready and payment.failed, but not for
// invoice.paid or share.accepted, which word themselves from the payload. An unknown or empty kind
// gets a fixed title and the appEvent tone. The target can depend on the payload too: a failed
// setup leads to the store when `removed` is true, in any letter case as "TRUE" shows, and to the
// device otherwise.
TEST(NotificationMapping, WordsAgesAndRoutesEachKind) {
    using K = NotificationKind;
    using T = NotificationTarget;
    // Ages round down: 7 days less one second is "6 d ago" and still THIS WEEK, while exactly 7
    // days is "1 w ago" and EARLIER. 23 h 59 min stays "23 h ago" under TODAY. Thirty seconds, or
    // a time in the future, reads "just now".
    constexpr qint64 minute = 60, hour = 3600, day = 86400;
    const MappingCase cases[] = {
        {"device.ready", {}, 59 * minute, "Your cloud phone is ready", "59 min ago", "TODAY", K::deviceReady, T::device},
        {"device.ready", {{"title", "Pixel is ready"}}, day, "Pixel is ready", "1 d ago", "THIS WEEK", K::deviceReady, T::device},
        {"storage.low", {}, 7 * day, "Storage is running low", "1 w ago", "EARLIER", K::caution, T::device},
        {"storage.low", {}, 7 * day - 1, "Storage is running low", "6 d ago", "THIS WEEK", K::caution, T::device},
        {"device.expired", {}, -5 * minute, "A device has expired", "just now", "TODAY", K::critical, T::device},
        {"device.expired", {}, 23 * hour + 59 * minute, "A device has expired", "23 h ago", "TODAY", K::critical, T::device},
        {"invoice.paid", {{"amount_cents", "1250"}, {"description", "Pro plan"}}, 30, "Payment received: $12.50 · Pro plan",
         "just now", "TODAY", K::info, T::billing},
        {"invoice.paid", {{"amount_cents", "1250"}, {"currency", "eur"}, {"description", "Pro plan"}}, 0,
         "Payment received: 12.50 EUR · Pro plan", "just now", "TODAY", K::info, T::billing},
        {"invoice.paid", {{"amount_cents", 1249.6}}, 0, "Payment received: $12.50", "just now", "TODAY", K::info, T::billing},
        {"invoice.paid", {{"amount_cents", "twelve"}}, 0, "Payment received", "just now", "TODAY", K::info, T::billing},
        {"wallet.owing", {{"amount_cents", 1e300}, {"currency", "gbp"}}, 0, "10000000000000.00 GBP not paid on your balance",
         "just now", "TODAY", K::critical, T::billing},
        {"share.received", {{"owner_email", "@x.example"}, {"device_name", "Pixel"}}, 0, "@x.example shared Pixel with you",
         "just now", "TODAY", K::deviceReady, T::devices},
        {"share.received", {{"owner_email", "ann@x.example"}}, 0, "Ann shared a phone with you", "just now", "TODAY",
         K::deviceReady, T::devices},
        {"share.received", {}, 0, "Someone shared a phone with you", "just now", "TODAY", K::deviceReady, T::devices},
        {"device.provision_failed", {{"removed", "TRUE"}, {"device_name", "Pixel"}}, 0, "We couldn't set up Pixel",
         "just now", "TODAY", K::critical, T::store},
        {"device.provision_failed", {{"removed", "no"}}, 0, "Setup failed for your cloud phone", "just now", "TODAY",
         K::critical, T::device},
        {"share.expiring", {{"from_transfer", true}, {"email", "a@b.example"}}, 0,
         "The previous owner's access to a shared phone ends soon", "just now", "TODAY", K::caution, T::sharing},
        {"share.expired", {{"device_name", 7}}, 0, "Your access to 7 has ended", "just now", "TODAY", K::caution, T::devices},
        {"ticket.replied", {{"subject", "Login"}}, 0, "Support replied: Login", "just now", "TODAY", K::info, T::support},
        {"invoice.paid", {{"title", "Thanks!"}, {"amount_cents", 1250}}, 0, "Payment received: $12.50", "just now", "TODAY",
         K::info, T::billing},
        {"share.accepted", {{"title", "Invite accepted"}, {"email", "bo@x.example"}}, 0, "bo@x.example accepted your invite",
         "just now", "TODAY", K::deviceReady, T::sharing},
        // Empty texts are read as missing ones.
        {"device.ready", {{"title", ""}}, 0, "Your cloud phone is ready", "just now", "TODAY", K::deviceReady, T::device},
        {"share.accepted", {{"email", ""}}, 0, "Someone accepted your invite", "just now", "TODAY", K::deviceReady, T::sharing},
        {"invoice.refunded", {{"amount_cents", 1250}, {"currency", ""}}, 0, "Refund issued: $12.50", "just now", "TODAY", K::info,
         T::billing},
        {"payment.failed", {}, 0, "Payment failed", "just now", "TODAY", K::critical, T::billing},
        {"payment.failed", {{"title", "Card declined for Pixel"}}, 0, "Card declined for Pixel", "just now", "TODAY",
         K::critical, T::billing},
        {"mystery.kind", {}, 0, "Orvane Cloud", "just now", "TODAY", K::appEvent, T::device},
        {"", {}, 0, "Orvane Cloud", "just now", "TODAY", K::appEvent, T::device},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Goes through JSON as the service would send it, so the reading of the record is tested
        // along with the wording.
        const QJsonObject json{{"id", "nt-1"},
                               {"kind", c.kind},
                               {"payload", c.payload},
                               {"created_at", mappedAt.addSecs(-c.secondsAgo).toString(Qt::ISODate)}};
        // The mapping takes "now" as an argument and needs no state, which is why these tests run
        // without a fixture.
        const AppNotification n = NotificationsArea::mapNotification(ApiNotification(json), mappedAt);
        // Some titles hold a middle dot, so the expected text is decoded as UTF-8.
        EXPECT_EQ(n.title, QString::fromUtf8(c.title));
        EXPECT_EQ(n.timeLabel, c.timeLabel);
        EXPECT_EQ(n.groupLabel, c.group);
        EXPECT_EQ(n.kind, c.tone);
        EXPECT_EQ(n.target, c.target);
    }
}

// A number is taken as text, so 42 becomes "42", and an empty text counts as no id at all, so
// transfer_id stays unset.
TEST(NotificationMapping, ReadsIdsAsTextAndTheReadMarkLeniently) {
    const QJsonObject json{{"id", "nt-9"},
                           {"kind", "ticket.solved"},
                           {"read_at", "yesterday"},
                           {"payload", QJsonObject{{"ticket_id", 42}, {"transfer_id", ""}, {"share_id", "sh-1"}, {"device_id", "ph-1"}}}};
    const AppNotification n = NotificationsArea::mapNotification(ApiNotification(json), mappedAt);
    EXPECT_EQ(n.ticketId, std::optional<QString>("42"));
    EXPECT_EQ(n.transferId, std::nullopt);
    EXPECT_EQ(n.shareId, std::optional<QString>("sh-1"));
    EXPECT_EQ(n.deviceId, std::optional<QString>("ph-1"));
    EXPECT_TRUE(n.unread);   // an unparsable read time counts as unread
    EXPECT_EQ(n.timeLabel, "just now");   // no creation time: now
    EXPECT_EQ(n.title, "Your conversation was solved");
}

// Gives each test a signed-in state whose notification list comes from scripted answers and whose
// tray calls are written down.
class NotificationsTest : public DevicesStandinTest {
protected:
    void SetUp() override {
        DevicesStandinTest::SetUp();
        // The base has to be set up first; from here on the area owns the recording tray.
        state.notificationsArea().setTray(std::make_unique<RecordingTray>(trayCalls));
    }

    // Builds one notification as the service sends it, created ten minutes before the test clock's
    // now.
    QJsonObject note(const QString& id, bool read, const char* kind = "device.ready", QJsonObject payload = {}) const {
        QJsonObject json{{"id", id}, {"kind", kind}, {"payload", payload},
                         {"created_at", clock.now().addSecs(-600).toUTC().toString(Qt::ISODate)}};
        // The key is left out for an unread one, since a missing read time is what marks it
        // unread.
        if (read) json.insert("read_at", clock.now().addSecs(-60).toUTC().toString(Qt::ISODate));
        return json;
    }
    // Scripts the next list answer and loads it at once. Without unreadCount the key is missing
    // from the body, which differs from a count of 0: the area then falls back to counting the
    // list.
    void serve(const QJsonArray& notes, std::optional<int> unreadCount = std::nullopt) {
        QJsonObject body{{"notifications", notes}};
        if (unreadCount) body.insert("unread_count", *unreadCount);
        standin().script("GET", "/v1/notifications", QJsonArray{QJsonObject{{"body", body}}});
        run(state.notificationsArea().loadNotifications());
    }
    QList<QJsonObject> readMarks() const { return requestsTo("POST", "/v1/notifications/read"); }
    // The mark-read requests are not awaited: they reach the stand-in on later turns.
    QList<QJsonObject> readMarksAfter(qsizetype count) const {
        // A non-fatal check, because a fatal one cannot be used in a function that returns a
        // value. It waits for at least `count` requests, so a test that means exactly that many
        // has to check the size as well.
        EXPECT_TRUE(test::waitUntil([&] { return readMarks().size() >= count; }));
        return readMarks();
    }
    // Puts a second account in the vault and reloads the list of others, so that the state knows
    // the tray may hold entries that are not its own.
    void park() {
        run(state.vault().park(ParkedAccount{.id = QStringLiteral("acc_other"), .email = QStringLiteral("other@orvane.example"),
                                             .name = QString(), .tokens = AuthTokens{"at", "rt", "acc_other"},
                                             .refreshedAt = std::nullopt}));
        run(state.accounts().reloadOthers());
        ASSERT_EQ(state.accounts().parkedAccounts().size(), 1);
    }
    // Makes ids from nt-0 upwards, so a count of 2 gives nt-0 and nt-1. They have no read time and
    // are therefore unread.
    static QJsonArray unreadNotes(int count, int from = 0) {
        QJsonArray out;
        for (int i = from; i < from + count; ++i) out.append(QJsonObject{{"id", QStringLiteral("nt-%1").arg(i)}, {"kind", "device.ready"}});
        return out;
    }

    // Filled by the recording tray. A load calls the tray too, so tests clear this list before the
    // step they look at.
    QStringList trayCalls;
};

TEST_F(NotificationsTest, TheUnreadCountIsTheListedUnreadCappedByTheServicesCount) {
    struct Case { int listedUnread; std::optional<int> told; int expected; };
    // The count shown is the smaller of the two: 50 listed and 120 told gives 50, 50 and 3 gives
    // 3, and 0 and 7 gives 0. With nothing told, the 2 listed stand.
    const Case cases[] = {{50, 120, 50}, {50, 3, 3}, {2, std::nullopt, 2}, {0, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        serve(unreadNotes(c.listedUnread), c.told);
        EXPECT_EQ(state.notificationsArea().notifications().size(), c.listedUnread);
        EXPECT_EQ(state.notificationsArea().unreadCount(), c.expected);
        // The service's own number is kept uncapped, so the first row still holds 120 here;
        // without one it takes the listed unread.
        EXPECT_EQ(state.notificationsArea().serverUnreadCount(), c.told.value_or(c.listedUnread));
    }
}

TEST_F(NotificationsTest, OneBadNotificationIsSkippedAndLoggedTheOthersStay) {
    test::LogCapture log;
    // Three of the five are unusable: one without an id, one whose payload is a number, and a bare
    // text.
    serve(QJsonArray{note("nt-1", false), QJsonObject{{"kind", "device.ready"}}, QJsonObject{{"id", "nt-3"}, {"payload", 5}},
                     "nt-5", note("nt-4", true)});
    ASSERT_EQ(state.notificationsArea().notifications().size(), 2);
    EXPECT_EQ(state.notificationsArea().notifications()[0].id, std::optional<QString>("nt-1"));
    EXPECT_EQ(state.notificationsArea().notifications()[1].id, std::optional<QString>("nt-4"));
    // The shorter text matches all three log lines. Only the bare text "nt-5" gives the reason
    // checked next.
    EXPECT_EQ(log.lines().filter(QStringLiteral("notifications: one skipped")).size(), 3);
    EXPECT_EQ(log.lines().filter(QStringLiteral("notifications: one skipped (not an object)")).size(), 1);
}

TEST_F(NotificationsTest, MarkingOneReadSendsItsIdOnceAndAReadOneSendsNothing) {
    serve(QJsonArray{note("nt-1", false), note("nt-2", true)}, 1);
    // The base fixture's counter of change notices; comparing with it shows whether a call altered
    // anything.
    const int before = notices;
    state.notificationsArea().markNotificationRead(state.notificationsArea().notifications()[1]);
    EXPECT_EQ(notices, before);
    // The mark, the notice and the lowered count are there as soon as the call returns, before the
    // service has answered.
    state.notificationsArea().markNotificationRead(state.notificationsArea().notifications()[0]);
    EXPECT_EQ(notices, before + 1);
    EXPECT_FALSE(state.notificationsArea().notifications()[0].unread);
    EXPECT_EQ(state.notificationsArea().serverUnreadCount(), 0);
    const auto marks = readMarksAfter(1);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0]["body"].toObject(), (QJsonObject{{"ids", QJsonArray{"nt-1"}}}));
}

// The list holds only the newest load, so older unread ones may exist at the service. The request
// therefore goes out even when nothing here is unread.
TEST_F(NotificationsTest, MarkingAllReadAsksTheServiceEvenWithNothingUnread) {
    serve(QJsonArray{note("nt-1", true)}, 0);
    state.notificationsArea().markAllNotificationsRead();
    EXPECT_EQ(state.notificationsArea().unreadCount(), 0);
    const auto marks = readMarksAfter(1);
    EXPECT_EQ(marks[0]["body"].toObject(), (QJsonObject{{"all", true}}));
}

TEST_F(NotificationsTest, ReadElsewhereMarksLocallyWithoutAskingTheService) {
    serve(QJsonArray{note("nt-1", false), note("nt-2", false), note("nt-3", false)}, 3);
    // These events arrive as UnknownEvent, with the type repeated in the payload. A single id
    // lowers the count from 3 to 2.
    state.handleRealtimeEvent(UnknownEvent{1, "notification.read", QJsonObject{{"type", "notification.read"}, {"notification_id", "nt-2"}}});
    EXPECT_FALSE(state.notificationsArea().notifications()[1].unread);
    EXPECT_EQ(state.notificationsArea().unreadCount(), 2);
    // Here `all` is the text "true", not a boolean, and still marks the whole list.
    state.handleRealtimeEvent(UnknownEvent{2, "notifications.read", QJsonObject{{"type", "notifications.read"}, {"all", "true"}}});
    EXPECT_EQ(state.notificationsArea().unreadCount(), 0);
    EXPECT_EQ(state.notificationsArea().serverUnreadCount(), 0);
    // Gives a request sent by mistake the turns it needs to go out; without this the check for
    // none could pass too early.
    test::drainEvents();
    EXPECT_TRUE(readMarks().isEmpty());
}

TEST_F(NotificationsTest, APushOpenedBeforeItsNotificationIsListedIsSettledByTheNextLoad) {
    serve(QJsonArray{note("nt-1", false)}, 1);
    // The app frame hands an opened push over this way.
    EXPECT_EQ(state.accounts().deviceIdFromPush(QJsonObject{{"notification_id", "nt-9"}, {"device_id", "ph-1001"}}),
              std::optional<QString>("ph-1001"));
    ASSERT_EQ(state.notificationsArea().rememberedPushes().size(), 1);
    test::drainEvents();
    EXPECT_TRUE(readMarks().isEmpty());

    // This load brings nt-9, unread. The remembered push marks it read, is forgotten, and sends
    // its id, leaving 1 unread of the 2 told.
    serve(QJsonArray{note("nt-9", false), note("nt-1", false)}, 2);
    EXPECT_TRUE(state.notificationsArea().rememberedPushes().isEmpty());
    EXPECT_FALSE(state.notificationsArea().notifications()[0].unread);
    EXPECT_EQ(state.notificationsArea().unreadCount(), 1);
    const auto marks = readMarksAfter(1);
    EXPECT_EQ(marks[0]["body"].toObject(), (QJsonObject{{"ids", QJsonArray{"nt-9"}}}));
}

TEST_F(NotificationsTest, AListedPushIsMarkedAtOnceAndANinthRememberedDropsTheOldest) {
    serve(QJsonArray{note("nt-1", false), note("nt-2", false, "share.received", {{"share_id", "sh-7"}})}, 2);
    // Matched by its kind and reference, without naming the listed id.
    state.notificationsArea().resolvePush(QJsonObject{{"notification_id", "nt-x"}, {"kind", "share.received"}, {"share_id", "sh-7"}});
    // The push names nt-x, but its kind and share_id fit nt-2, so that one is marked.
    EXPECT_FALSE(state.notificationsArea().notifications()[1].unread);
    EXPECT_EQ(state.notificationsArea().rememberedPushes().size(), 1);   // its own id is not listed yet
    // With nt-x already remembered, these eight make nine. The limit is eight, so nt-x, the
    // oldest, drops out and nt-p0 becomes the first.
    for (int i = 0; i < 8; ++i) state.notificationsArea().resolvePush(QJsonObject{{"notification_id", QStringLiteral("nt-p%1").arg(i)}});
    ASSERT_EQ(state.notificationsArea().rememberedPushes().size(), 8);
    EXPECT_EQ(state.notificationsArea().rememberedPushes().first()["notification_id"].toString(), "nt-p0");
    state.notificationsArea().resolvePush(QJsonObject{{"notification_id", "nt-1"}});   // listed: not remembered
    EXPECT_EQ(state.notificationsArea().rememberedPushes().size(), 8);
}

TEST_F(NotificationsTest, TheTrayEmptiesOnlyWhenItHoldsThisAccountAloneAndNothingIsUnread) {
    serve(QJsonArray{note("nt-1", false), note("nt-2", false)}, 2);
    // Forgets what the load asked of the tray, so the list starts with the viewing.
    trayCalls.clear();
    // With this account alone, viewing clears the whole tray. Reading nt-1 then removes only its
    // entry, as nt-2 is still unread; reading nt-2 leaves nothing unread and allows the tray to be
    // emptied.
    state.notificationsArea().notificationsViewed();
    state.notificationsArea().markNotificationRead(state.notificationsArea().notifications()[0]);
    state.notificationsArea().markNotificationRead(state.notificationsArea().notifications()[1]);
    EXPECT_EQ(trayCalls, (QStringList{"clear all", "remove [nt-1]", "remove [nt-2] and empty"}));

    // With a second account parked, emptying the tray could remove that account's entries. Viewing
    // therefore names the listed ids, and reading the last unread one no longer adds "and empty".
    park();
    serve(QJsonArray{note("nt-1", false), note("nt-2", true)}, 1);
    trayCalls.clear();
    state.notificationsArea().notificationsViewed();
    state.notificationsArea().markNotificationRead(state.notificationsArea().notifications()[0]);
    EXPECT_EQ(trayCalls, (QStringList{"remove [nt-1,nt-2]", "remove [nt-1]"}));
}

// A renewal answers the expiry reminder and the failed payment of ph-1. The same reminder for ph-2
// and the "ready" notice of ph-1 are about something else and stay unread.
TEST_F(NotificationsTest, ARenewalSettlesOnlyThatPhonesReminders) {
    serve(QJsonArray{note("nt-1", false, "device.expiring", {{"device_id", "ph-1"}}),
                     note("nt-2", false, "payment.failed", {{"device_id", "ph-1"}}),
                     note("nt-3", false, "device.expiring", {{"device_id", "ph-2"}}),
                     note("nt-4", false, "device.ready", {{"device_id", "ph-1"}})},
          4);
    state.notificationsArea().resolveRenewal("ph-1");
    QList<bool> unread;
    for (const AppNotification& n : state.notificationsArea().notifications()) unread << n.unread;
    EXPECT_EQ(unread, (QList<bool>{false, false, true, true}));
    // Two marks take the service's count from 4 to 2, and both ids go out in one request.
    EXPECT_EQ(state.notificationsArea().serverUnreadCount(), 2);
    const auto marks = readMarksAfter(1);
    EXPECT_EQ(marks[0]["body"].toObject(), (QJsonObject{{"ids", QJsonArray{"nt-1", "nt-2"}}}));
}

TEST_F(NotificationsTest, EventsThatSettleAShareOrATransferMarkItsNoticesRead) {
    serve(QJsonArray{note("nt-1", false, "share.received", {{"device_id", "ph-7"}, {"share_id", "sh-7"}}),
                     note("nt-2", false, "device.transfer.offered", {{"device_id", "ph-8"}, {"transfer_id", "tr-8"}}),
                     note("nt-3", false, "device.expired", {{"device_id", "ph-9"}}),
                     // Another share of the same phone, and another phone's reminder: neither is settled.
                     note("nt-4", false, "share.received", {{"device_id", "ph-7"}, {"share_id", "sh-6"}}),
                     note("nt-5", false, "device.expired", {{"device_id", "ph-10"}})},
          5);
    // The share is matched by its id and not just by its phone: nt-4 is about ph-7 too, but about
    // share sh-6, and stays unread.
    state.handleRealtimeEvent(NotificationEvent{1, "nt-x", "share.revoked", {{"device_id", "ph-7"}, {"share_id", "sh-7"}}});
    // A transfer called off settles its offer, matched by transfer_id.
    state.handleRealtimeEvent(NotificationEvent{2, "nt-y", "device.transfer.cancelled", {{"device_id", "ph-8"}, {"transfer_id", "tr-8"}}});
    // The renewal event takes the same effect as resolveRenewal: the expiry notice of ph-9 is
    // settled and that of ph-10 is not.
    state.handleRealtimeEvent(NotificationEvent{3, "nt-z", "subscription.renewed", {{"device_id", "ph-9"}}});
    QList<bool> unread;
    for (const AppNotification& n : state.notificationsArea().notifications()) unread << n.unread;
    EXPECT_EQ(unread, (QList<bool>{false, false, false, true, true}));
    // Five told less three settled. The events' own ids, nt-x to nt-z, are not listed and do not
    // change the count.
    EXPECT_EQ(state.notificationsArea().serverUnreadCount(), 2);
    // One request per settling event; they may reach the service in any order.
    QStringList sent;
    // Gathers the ids of all requests and sorts them, so the comparison does not depend on the
    // order of arrival.
    for (const QJsonObject& mark : readMarksAfter(3)) {
        for (const QJsonValue& id : mark["body"]["ids"].toArray()) sent << id.toString();
    }
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"nt-1", "nt-2", "nt-3"}));
}

TEST_F(NotificationsTest, LocalNoticesComeFirstAndGoWithTheNextLoadOrTheirPhone) {
    serve(QJsonArray{note("nt-1", false, "device.ready", {{"device_id", "ph-1"}})}, 1);
    // Emitting the signal by hand stands for a finished install; the notifications area listens to
    // it and puts a notice at the front.
    emit state.files().apkInstalled("ph-2", "app.apk");
    ASSERT_EQ(state.notificationsArea().notifications().size(), 2);
    const AppNotification& local = state.notificationsArea().notifications().first();
    EXPECT_EQ(local.title, "APK installed");
    EXPECT_EQ(local.deviceId, std::optional<QString>("ph-2"));
    // A notice made on this device has no id, as the service does not know it.
    EXPECT_TRUE(local.unread && !local.id);

    // Forgetting a phone drops the notices about it, here nt-1. The local one is about ph-2 and
    // stays.
    state.phones().forget("ph-1");
    ASSERT_EQ(state.notificationsArea().notifications().size(), 1);
    EXPECT_EQ(state.notificationsArea().notifications().first().title, "APK installed");
    // A load replaces the whole list, so the local notice goes although its phone was not
    // forgotten.
    serve(QJsonArray{note("nt-1", false)}, 1);
    ASSERT_EQ(state.notificationsArea().notifications().size(), 1);
    EXPECT_EQ(state.notificationsArea().notifications().first().id, std::optional<QString>("nt-1"));
}

// Marks made by the app itself, as after a renewal, log a refusal. Those made by the user's own
// tap stay silent, as the next test shows.
TEST_F(NotificationsTest, AFailedResolveIsLoggedAndTheLocalMarkStays) {
    test::LogCapture log;
    serve(QJsonArray{note("nt-1", false, "device.expired", {{"device_id", "ph-1"}})}, 1);
    standin().script("POST", "/v1/notifications/read", QJsonArray{error(503, "unavailable")});
    state.notificationsArea().resolveRenewal("ph-1");
    // The request is not awaited by resolveRenewal, so its failure is seen only through the log,
    // some turns later.
    EXPECT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("notifications: not marked read (")); }));
    EXPECT_FALSE(state.notificationsArea().notifications().first().unread);
}

TEST_F(NotificationsTest, FailedReadsOfTheUserStaySilentAndKeepTheLocalMarks) {
    test::LogCapture log;
    serve(QJsonArray{note("nt-1", false), note("nt-2", false)}, 2);
    // Two refusals, one for the single mark and one for marking all.
    standin().script("POST", "/v1/notifications/read", QJsonArray{error(503, "unavailable"), error(503, "unavailable")});
    state.notificationsArea().markNotificationRead(state.notificationsArea().notifications()[0]);
    state.notificationsArea().markAllNotificationsRead();
    ASSERT_EQ(readMarksAfter(2).size(), 2);
    // Both refusals have come back once a later request has been answered.
    run(api.notifications());
    // Lets the failure handling run to its end, so that the missing log line and the kept marks
    // mean something.
    test::drainEvents();
    EXPECT_FALSE(state.notificationsArea().notifications()[0].unread);
    EXPECT_FALSE(state.notificationsArea().notifications()[1].unread);
    // The refusals do not raise the count again: it stays at the 0 set by marking all.
    EXPECT_EQ(state.notificationsArea().serverUnreadCount(), 0);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("not marked read")).isEmpty());
}

TEST_F(NotificationsTest, ReadingANoticeMadeHereLeavesTheServicesCount) {
    serve(QJsonArray{note("nt-1", false), note("nt-2", false)}, 2);
    emit state.files().apkInstalled("ph-2", "app.apk");
    // Three are unread in the list now, but the service told 2, and the smaller number is shown.
    ASSERT_EQ(state.notificationsArea().unreadCount(), 2);
    // The local notice stands first. Reading it leaves two unread in the list, and the service's 2
    // is not lowered, since it did not include this notice. The shown count stays at 2.
    state.notificationsArea().markNotificationRead(state.notificationsArea().notifications().first());
    EXPECT_FALSE(state.notificationsArea().notifications().first().unread);
    EXPECT_EQ(state.notificationsArea().serverUnreadCount(), 2);
    EXPECT_EQ(state.notificationsArea().unreadCount(), 2);
    test::drainEvents();
    // Without an id there is nothing to tell the service.
    EXPECT_TRUE(readMarks().isEmpty());
}

TEST_F(NotificationsTest, OfTwoAlikeNoticesOnlyTheTappedOneIsRead) {
    serve(QJsonArray{note("nt-1", false)}, 1);
    // The two notices share title and phone and have no id, so the area has to tell them apart by
    // something else.
    emit state.previews().screenshotSaved("ph-1");
    emit state.previews().screenshotSaved("ph-1");
    ASSERT_EQ(state.notificationsArea().notifications().size(), 3);
    EXPECT_EQ(state.notificationsArea().notifications()[0].title, "Screenshot saved");
    EXPECT_EQ(state.notificationsArea().notifications()[1].title, "Screenshot saved");
    EXPECT_EQ(state.notificationsArea().notifications()[0].deviceId, std::optional<QString>("ph-1"));
    const int before = notices;
    // The newest is first, so index 1 is the earlier of the two screenshots.
    const AppNotification tapped = state.notificationsArea().notifications()[1];   // the screen's copy
    state.notificationsArea().markNotificationRead(tapped);
    EXPECT_TRUE(state.notificationsArea().notifications()[0].unread);
    EXPECT_FALSE(state.notificationsArea().notifications()[1].unread);
    EXPECT_TRUE(state.notificationsArea().notifications()[2].unread);
    EXPECT_EQ(notices, before + 1);
    // The copy still says unread, so the area must go by its own list and not by what it is
    // handed.
    state.notificationsArea().markNotificationRead(tapped);   // already read: nothing more
    EXPECT_EQ(notices, before + 1);
}

TEST_F(NotificationsTest, AgesComeFromTheClockOfTheState) {
    // Built once, so the creation time stays put while the clock moves.
    const QJsonArray notes{note("nt-1", false)};   // made ten minutes before the clock's now
    serve(notes, 1);
    EXPECT_EQ(state.notificationsArea().notifications()[0].timeLabel, "10 min ago");
    EXPECT_EQ(state.notificationsArea().notifications()[0].groupLabel, "TODAY");
    // The same notification is now 24 hours and 10 minutes old, which rounds down to one day and
    // leaves TODAY. The age is worked out at the load, hence the second serve.
    clock.advance(std::chrono::hours(24));
    serve(notes, 1);
    EXPECT_EQ(state.notificationsArea().notifications()[0].timeLabel, "1 d ago");
    EXPECT_EQ(state.notificationsArea().notifications()[0].groupLabel, "THIS WEEK");
}

TEST_F(NotificationsTest, AFailedLoadReachesTheCallerAndKeepsTheListAndCount) {
    // One is unread in the list but the service tells 4, so a count rebuilt from the list after
    // the failure would show up as 1.
    serve(QJsonArray{note("nt-1", false), note("nt-2", true)}, 4);
    standin().script("GET", "/v1/notifications", QJsonArray{error(503, "unavailable")});
    const int before = notices;
    // The error is passed on to the caller with the service's code, unlike the marks, which are
    // sent without waiting. List, count and notices stay as they were.
    EXPECT_EQ(refusal(state.notificationsArea().loadNotifications()).code(), "unavailable");
    ASSERT_EQ(state.notificationsArea().notifications().size(), 2);
    EXPECT_EQ(state.notificationsArea().notifications()[0].id, std::optional<QString>("nt-1"));
    EXPECT_EQ(state.notificationsArea().serverUnreadCount(), 4);
    EXPECT_EQ(notices, before);
}

// Runs once for each way a session can end, since each of them has to make the late answer
// worthless.
TEST_F(NotificationsTest, AnAnswerAfterTheSessionEndedIsDropped) {
    for (const test::SessionEnd& end : test::sessionEnds) {
        SCOPED_TRACE(end.what);
        // A client of its own: a sign-out ends the client's session too.
        RozorOdiveApi otherApi;
        run(otherApi.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        test::DevicesState other(otherApi);
        signedInWithoutPhones(other);
        const qsizetype asked = requestsTo("GET", "/v1/notifications").size();
        standin().script("GET", "/v1/notifications",
                         QJsonArray{QJsonObject{{"hold_ms", 1000}, {"body", QJsonObject{{"notifications", unreadNotes(2)}}}}});
        // Started but not awaited; the task is kept so that it can be finished after the session
        // has ended.
        auto load = other.notificationsArea().loadNotifications();
        // The hold starts when the request reaches the service.
        ASSERT_TRUE(test::waitUntil([&] { return requestsTo("GET", "/v1/notifications").size() > asked; }));
        // Has to come after the request has arrived and before the hold is released, or the answer
        // would not be late.
        end.end(other);
        standin().advance(std::chrono::milliseconds(1000));
        // The load ends without an error; its two notifications are simply not taken over.
        run(std::move(load));
        EXPECT_TRUE(other.notificationsArea().notifications().isEmpty());
        // -1 means that no count is known, as opposed to 0, where nothing is unread.
        EXPECT_EQ(other.notificationsArea().serverUnreadCount(), -1);
    }
}

// A remembered push is settled by a later load, as tested above, so it has to survive the end of
// the session while the list and its count are emptied.
TEST_F(NotificationsTest, TheSessionsEndEmptiesTheListButNotTheRememberedPushes) {
    serve(QJsonArray{note("nt-1", false)}, 1);
    state.notificationsArea().resolvePush(QJsonObject{{"notification_id", "nt-9"}});
    ASSERT_EQ(state.notificationsArea().rememberedPushes().size(), 1);
    run(state.signOutApp(true));
    EXPECT_TRUE(state.notificationsArea().notifications().isEmpty());
    EXPECT_EQ(state.notificationsArea().unreadCount(), 0);
    ASSERT_EQ(state.notificationsArea().rememberedPushes().size(), 1);
    EXPECT_EQ(state.notificationsArea().rememberedPushes().first()["notification_id"].toString(), "nt-9");
}

TEST_F(NotificationsTest, ReadElsewhereTakesListsOfIdsAsWellAsOne) {
    // `unread` gives the expected marks of nt-0 to nt-3 in order, and `tray` the one call expected
    // of the tray.
    struct Case { const char* what; QJsonObject payload; QList<bool> unread; const char* tray; };
    // `ids` is read only when notification_ids is missing or null; when both hold a list, the
    // first wins. A single notification_id is added to either. Empty texts are skipped, so nt-0,
    // "" and nt-2 give two ids, and numbers are read as text.
    const Case cases[] = {
        {"notification_ids", {{"notification_ids", QJsonArray{"nt-0", "", "nt-2"}}}, {false, true, false, true}, "remove [nt-0,nt-2]"},
        {"ids when notification_ids is missing", {{"ids", QJsonArray{"nt-1"}}}, {true, false, true, true}, "remove [nt-1]"},
        {"ids when notification_ids is null", {{"notification_ids", QJsonValue::Null}, {"ids", QJsonArray{"nt-3"}}},
         {true, true, true, false}, "remove [nt-3]"},
        {"notification_ids before ids", {{"notification_ids", QJsonArray{"nt-0"}}, {"ids", QJsonArray{"nt-1"}}},
         {false, true, true, true}, "remove [nt-0]"},
        {"numbers as a single id would be", {{"notification_ids", QJsonArray{7}}, {"notification_id", 8}},
         {true, true, true, true}, "remove [7,8]"},
        {"a list and a single id", {{"notification_ids", QJsonArray{"nt-0"}}, {"notification_id", "nt-3"}},
         {false, true, true, false}, "remove [nt-0,nt-3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loads four unread ones afresh, so that no mark of the row before remains.
        serve(unreadNotes(4), 4);
        trayCalls.clear();
        state.notificationsArea().readElsewhere(c.payload);
        QList<bool> unread;
        for (const AppNotification& n : state.notificationsArea().notifications()) unread << n.unread;
        EXPECT_EQ(unread, c.unread);
        // The service's count drops only by ids that are listed: 7 and 8 are not, so it stays at 4
        // there, although the tray is still asked to remove them.
        EXPECT_EQ(state.notificationsArea().serverUnreadCount(), qint64(c.unread.count(true)));
        EXPECT_EQ(trayCalls, QStringList{c.tray});
    }
    // The numbers again, this time with listed ids "7" and "8", to show that 7 matches "7".
    serve(QJsonArray{QJsonObject{{"id", "7"}, {"kind", "device.ready"}}, QJsonObject{{"id", "8"}, {"kind", "device.ready"}}}, 2);
    state.notificationsArea().readElsewhere({{"notification_ids", QJsonArray{7}}, {"notification_id", 8}});
    EXPECT_EQ(state.notificationsArea().unreadCount(), 0);
    test::drainEvents();
    // The news came from the service, so nothing is sent back to it.
    EXPECT_TRUE(readMarks().isEmpty());
}

// What was read on another device should not stay in the tray, so a load removes the entries of
// the read ones. When it finds nothing unread, the tray is emptied too.
TEST_F(NotificationsTest, EachLoadTakesTheReadOnesOutOfTheTray) {
    serve(QJsonArray{note("nt-1", false), note("nt-2", true), note("nt-3", true)}, 1);
    EXPECT_EQ(trayCalls, QStringList{"remove [nt-2,nt-3]"});
    trayCalls.clear();
    serve(QJsonArray{note("nt-1", true)}, 0);
    EXPECT_EQ(trayCalls, QStringList{"remove [nt-1] and empty"});
}

TEST_F(NotificationsTest, AnOpenedPushTakesItsOwnEntryOutOfTheTray) {
    serve(QJsonArray{note("nt-1", false), note("nt-2", false, "share.received", {{"share_id", "sh-7"}})}, 2);
    trayCalls.clear();
    // Its own notification is not listed yet; the one it is about is.
    state.notificationsArea().resolvePush(QJsonObject{{"notification_id", "nt-x"}, {"kind", "share.received"}, {"share_id", "sh-7"}});
    // The push's own id comes first, then the listed one it is about. Both entries go, although
    // nt-x is not in the list yet.
    EXPECT_EQ(trayCalls, QStringList{"remove [nt-x,nt-2]"});
    trayCalls.clear();
    // Nothing listed fits this push, so only its own entry is removed.
    state.notificationsArea().resolvePush(QJsonObject{{"notification_id", "nt-y"}});
    EXPECT_EQ(trayCalls, QStringList{"remove [nt-y]"});
}

}  // namespace

namespace {

// A whole session at the stand-in: the seed's notifications, its read route and its events.
class NotificationsSession : public test::StandinClientTest {
protected:
    void TearDown() override {
        test::drainEvents();
        StandinClientTest::TearDown();
    }
    test::TempAppData appData;
};

TEST_F(NotificationsSession, TheSeedIsListedAndReadMarksReachTheServiceAndComeBackAsEvents) {
    RozorOdiveApi api;
    AppState state(api);
    // A false result means the sign-in went through; the session is used from here on.
    ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
    // Waits for the list and also for the realtime connection: the push further down would reach
    // nobody without a listener.
    ASSERT_TRUE(test::waitUntil([&] { return state.notificationsArea().notifications().size() == 7 && standin().realtimeListeners() > 0; }));
    EXPECT_EQ(state.notificationsArea().unreadCount(), 2);
    EXPECT_EQ(state.notificationsArea().notifications().first().title, "Work phone is ready");
    EXPECT_EQ(state.notificationsArea().notifications().first().groupLabel, "TODAY");
    EXPECT_EQ(state.notificationsArea().notifications().last().groupLabel, "EARLIER");

    // The sign-in has made requests of its own, so the search for the read mark starts after
    // these.
    const qsizetype before = standin().requests().size();
    state.notificationsArea().markNotificationRead(state.notificationsArea().notifications().first());
    EXPECT_EQ(state.notificationsArea().unreadCount(), 1);
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<QJsonObject> marks = standin().sent({}, QStringLiteral("/v1/notifications/read"), before);
        return !marks.isEmpty() && marks.constFirst()["body"].toObject() == QJsonObject{{"ids", QJsonArray{"nt-seed-1"}}};
    }));

    // Another device reads everything: the service tells this one.
    standin().push(QJsonObject{{"type", "notifications.read"}, {"all", "true"}}, QStringLiteral("demo@orvane.example"));
    // Nothing is asked for here: the count falls to 0 through the event alone.
    EXPECT_TRUE(test::waitUntil([&] { return state.notificationsArea().unreadCount() == 0; }));
    run(state.signOutApp());
}

TEST_F(NotificationsSession, TheNextSignInForgetsTheCountOfTheOneBefore) {
    RozorOdiveApi api;
    AppState state(api);
    ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
    ASSERT_TRUE(test::waitUntil([&] { return state.notificationsArea().serverUnreadCount() == 2; }));
    run(state.signOutApp());
    EXPECT_TRUE(state.notificationsArea().notifications().isEmpty());

    const auto asked = [&] {
        return standin().sentCount({}, QStringLiteral("/v1/notifications"));

    };
    // Counts the list requests of the first session, so that the wait below notices the one made
    // by the second.
    const int before = asked();
    // The held answer keeps the second sign-in in the moment between its start and its first list.
    standin().script("GET", "/v1/notifications",
                     QJsonArray{QJsonObject{{"hold_ms", 1000}, {"body", QJsonObject{{"notifications", QJsonArray{}}}}}});
    // The sign-in ends with the held list.
    auto signIn = state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"));
    ASSERT_TRUE(test::waitUntil([&] { return asked() > before; }));
    // While the list is still on its way the count is unknown. A 2 here would be left over from
    // the session before.
    EXPECT_EQ(state.notificationsArea().serverUnreadCount(), -1);
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_FALSE(run(std::move(signIn)));
    // The answer has no unread_count, so the count comes from its empty list: 0, and no longer -1.
    EXPECT_EQ(state.notificationsArea().serverUnreadCount(), 0);
    run(state.signOutApp());
}

}  // namespace
