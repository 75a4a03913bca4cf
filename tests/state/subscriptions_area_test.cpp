#include "phones_fixture.h"

#include "state/subscriptions_area.h"
#include "storage/local_store.h"

#include "support/memory_secure_store.h"
#include "support/test_clock.h"

using test::DevicesStandinTest;
using test::run;
using test::waitUntil;

namespace {

const QString shop = QStringLiteral("ph-1002");   // a week of "lite", 4 days left, offline
const QString subscriptionPath = QStringLiteral("/v1/devices/ph-1002/subscription");
constexpr int holdMs = 100;

class SubscriptionsTest : public DevicesStandinTest {
protected:
    void SetUp() override {
        DevicesStandinTest::SetUp();
        run(state.phones().loadDevices());
        // The tests below reach into this phone's record, so a seed without it stops here.
        ASSERT_TRUE(state.phones().deviceOrNull(shop));
        test::answerSecureStoreFrom(stored);
    }
    void TearDown() override {
        // Removed first, as the handler works on `stored`, which goes away with this object.
        NamedChannels::setHostHandler(NamedChannels::secureStore, {});
        DevicesStandinTest::TearDown();
    }

    SubscriptionsArea& subscriptions() { return state.subscriptions(); }
    // Waits until `count` requests of that method and path have reached the stand-in.
    bool reached(const QString& method, const QString& path, qsizetype count) {
        // Asks for at least `count`, so requests that arrived earlier count too. Callers that need
        // a new one add to the number they saw before.
        return waitUntil([&] { return requestsTo(method, path).size() >= count; });
    }
    // An answer to a subscription change, held on the stand-in's clock for `ms`.
    static QJsonObject heldSubscription(const QJsonObject& subscription, int ms) {
        return {{"body", QJsonObject{{"subscription", subscription}}}, {"hold_ms", ms}};
    }
    QHash<QString, QString> stored;   // the store's keys, as written

    // The phone's detail as the service answers it now.
    static QJsonObject detailNow(const QString& id) {
        // Given nothing but the id, the control reports the phone's state. With further fields, as
        // in the expiry test below, it sets them.
        return standin().control(QStringLiteral("phone_state"), QJsonObject{{"id", id}});
    }
};

}  // namespace

TEST_F(SubscriptionsTest, ExtendingMovesTheDaysAndThePaidDateBeforeTheServiceAnswers) {
    RozorOdive& phone = state.at(shop);
    // Fixed starting values make the sums plain: 3 days plus a week is 10, and 10 June plus a week
    // is 17 June.
    phone.daysLeft = 3;
    phone.paidUntil = QDateTime(QDate(2026, 6, 10), QTime(12, 0));
    standin().script("POST", subscriptionPath + "/extend", QJsonArray{heldSubscription({{"term", "week"}}, holdMs)});
    auto extending = subscriptions().extendBy(shop, BillingTerm::week);
    // The checks below mean something only between the request's arrival and its answer, so the
    // test waits for the first and holds back the second.
    ASSERT_TRUE(reached("POST", subscriptionPath + "/extend", 1));
    EXPECT_EQ(state.at(shop).daysLeft, 10);
    EXPECT_EQ(state.at(shop).paidUntil.date(), QDate(2026, 6, 17));
    standin().advance(std::chrono::milliseconds(holdMs));
    // A task can be moved but not copied. Running it to its end also brings out a failure, if
    // there was one.
    run(std::move(extending));
}

TEST_F(SubscriptionsTest, ATermWithoutAWireIdIsRefusedBeforeAnythingChanges) {
    // A copy and not a reference, so it keeps the values from before the two refused calls.
    const RozorOdive before = state.at(shop);
    // These two terms have no wire id, so the calls fail before the record, the busy mark or the
    // service is touched.
    EXPECT_THROW(run(subscriptions().setTerm(shop, BillingTerm::twoMonths)), std::invalid_argument);
    EXPECT_THROW(run(subscriptions().extendBy(shop, BillingTerm::nineMonths)), std::invalid_argument);
    EXPECT_EQ(state.at(shop).term, before.term);
    EXPECT_EQ(state.at(shop).daysLeft, before.daysLeft);
    EXPECT_FALSE(subscriptions().changingTerm(shop));
    EXPECT_TRUE(requestsTo("PATCH", subscriptionPath).isEmpty());
    EXPECT_TRUE(requestsTo("POST", subscriptionPath + "/extend").isEmpty());
}

TEST_F(SubscriptionsTest, ANewTermIsPricedAtOnceUnlessThePriceIsUnknownAndSentByItsWireId) {
    struct Case {
        qint64 price;
        qint64 shown;
    };
    const qint64 monthCents = BillingTerm(BillingTerm::month).priceCentsIn(state.at(shop).plan);
    // A price of -1 stands for unknown and stays -1 under the new term. A known price, 196 here,
    // is replaced by the month's price for the phone's plan.
    const Case cases[] = {{-1, -1}, {196, monthCents}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        // The round before left the phone on a month, so the term and the price are set anew.
        state.at(shop).term = BillingTerm::week;
        state.at(shop).priceCents = c.price;
        // Requests add up over the rounds. Counting from here makes the wait below notice the new
        // one.
        const qsizetype sent = requestsTo("PATCH", subscriptionPath).size();
        standin().script("PATCH", subscriptionPath, QJsonArray{heldSubscription({{"term", "month"}}, holdMs)});
        auto changing = subscriptions().setTerm(shop, BillingTerm::month);
        ASSERT_TRUE(reached("PATCH", subscriptionPath, sent + 1));
        EXPECT_EQ(state.at(shop).term, BillingTerm::month);
        EXPECT_EQ(state.at(shop).priceCents, c.shown);
        EXPECT_TRUE(subscriptions().changingTerm(shop));
        EXPECT_EQ(requestsTo("PATCH", subscriptionPath).last()["body"].toObject(), (QJsonObject{{"term", "month"}}));
        standin().advance(std::chrono::milliseconds(holdMs));
        run(std::move(changing));
        EXPECT_FALSE(subscriptions().changingTerm(shop));
    }
}

TEST_F(SubscriptionsTest, OverlappingTermChangesKeepThePhoneBusyUntilBothHaveSettled) {
    // The answers go out in the order the requests arrived, whichever that was.
    standin().script("PATCH", subscriptionPath,
                     QJsonArray{heldSubscription({{"term", "month"}}, holdMs), heldSubscription({{"term", "quarter"}}, 2 * holdMs)});
    // Neither task is awaited yet, so both changes are under way together. The holds of 100 and
    // 200 ms make their answers come apart.
    auto first = subscriptions().setTerm(shop, BillingTerm::month);
    auto second = subscriptions().setTerm(shop, BillingTerm::threeMonths);
    ASSERT_TRUE(reached("PATCH", subscriptionPath, 2));
    EXPECT_TRUE(subscriptions().changingTerm(shop));
    standin().advance(std::chrono::milliseconds(holdMs));
    // The second call also sets its own term at once, so the test waits for the month to show,
    // which marks the first answer as applied.
    ASSERT_TRUE(waitUntil([&] { return state.at(shop).term == BillingTerm::month; }));
    // One change is still open. A plain on/off mark would have been cleared by the first ending,
    // while the phone must stay busy until the second.
    EXPECT_TRUE(subscriptions().changingTerm(shop));
    standin().advance(std::chrono::milliseconds(holdMs));
    ASSERT_TRUE(waitUntil([&] { return !subscriptions().changingTerm(shop); }));
    // The answer held longest, "quarter", has the last word.
    EXPECT_EQ(state.at(shop).term, BillingTerm::threeMonths);
    run(std::move(first));
    run(std::move(second));
}

TEST_F(SubscriptionsTest, ARefusedTermComesBackAtOnceAndStaysBusyUntilTheReReadEnds) {
    RozorOdive& phone = state.at(shop);
    const BillingTerm term = phone.term;
    const qint64 price = phone.priceCents;
    // Counted before the refusal, so the re-read it causes can be told from earlier reads.
    const qsizetype reads = requestsTo("GET", "/v1/devices/" + shop).size();
    standin().script("PATCH", subscriptionPath, QJsonArray{error(409, "term_locked")});
    standin().script("GET", "/v1/devices/" + shop, QJsonArray{QJsonObject{{"body", detailNow(shop)}, {"hold_ms", holdMs}}});
    // The caller gets the refusal without waiting for the re-read, which is why the record is
    // already restored while the phone is still busy.
    const ApiException refused = refusal(subscriptions().setTerm(shop, BillingTerm::month));
    EXPECT_EQ(refused.code(), QStringLiteral("term_locked"));
    EXPECT_EQ(state.at(shop).term, term);
    EXPECT_EQ(state.at(shop).priceCents, price);
    EXPECT_TRUE(subscriptions().changingTerm(shop));
    ASSERT_TRUE(reached("GET", "/v1/devices/" + shop, reads + 1));
    EXPECT_TRUE(subscriptions().changingTerm(shop));
    standin().advance(std::chrono::milliseconds(holdMs));
    EXPECT_TRUE(waitUntil([&] { return !subscriptions().changingTerm(shop); }));
}

TEST_F(SubscriptionsTest, TheRenewalSwitchFlipsAtOnceAndBackWhenRefused) {
    QList<bool> seen;
    QObject::connect(&state, &AppState::changed, &state, [&] { seen << state.at(shop).autoRenew; });
    run(subscriptions().setAutoRenew(shop, false));
    ASSERT_FALSE(seen.isEmpty());
    // The first notification already carries the value asked for; the final state alone would not
    // show that.
    EXPECT_FALSE(seen.first());
    EXPECT_FALSE(state.at(shop).autoRenew);
    ASSERT_EQ(requestsTo("PATCH", subscriptionPath).size(), 1);
    EXPECT_EQ(requestsTo("PATCH", subscriptionPath).first()["body"].toObject(), (QJsonObject{{"auto_renew", false}}));
    EXPECT_FALSE(state.at(shop).autoRenew);

    seen.clear();
    const qsizetype reads = requestsTo("GET", "/v1/devices/" + shop).size();
    standin().script("PATCH", subscriptionPath, QJsonArray{error(409, "renewal_locked")});
    EXPECT_EQ(refusal(subscriptions().setAutoRenew(shop, true)).code(), QStringLiteral("renewal_locked"));
    EXPECT_FALSE(state.at(shop).autoRenew);   // put back before the refusal came out
    // Just the first two values are compared, the flip and its undoing, because the re-read may
    // notify again.
    EXPECT_EQ(seen.mid(0, 2), (QList<bool>{true, false}));
    // The re-read runs on after the refusal came out.
    EXPECT_TRUE(waitUntil([&] {
        // A higher count shows that the re-read was sent. The status on its entry is waited for as
        // well, so the test does not end on a read still without an answer.
        const auto sent = requestsTo("GET", "/v1/devices/" + shop);
        return sent.size() > reads && sent.last().contains("status");
    }));
}

TEST_F(SubscriptionsTest, AnAnswerAppliesATermAndOnlyTheFieldsItCarries) {
    struct Case {
        const char* what;
        QJsonObject answer;
        BillingTerm term;
        bool autoRenew;
        std::optional<qint64> price;   // none: as the change left it
    };
    // The switch goes on against a record's default of off, so a missing "auto_renew" must keep it on.
    const Case cases[] = {
        {"bare", {{"term", "quarter"}}, BillingTerm::threeMonths, true, std::nullopt},
        {"no term", {{"term", ""}, {"price_cents", 777}}, BillingTerm::week, true, 777},
        {"all", {{"term", "month"}, {"price_cents", 555}, {"auto_renew", false}}, BillingTerm::month, false, 555},
    };
    // Each round starts from a week at 196 cents with the switch off. "quarter" alone alters just
    // the term; an empty term counts as not sent, so the week stays while 777 is taken; in the
    // last row the answered false overrides the true that was asked for.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.at(shop).term = BillingTerm::week;
        state.at(shop).priceCents = 196;
        state.at(shop).autoRenew = false;
        standin().script("PATCH", subscriptionPath, QJsonArray{QJsonObject{{"body", QJsonObject{{"subscription", c.answer}}}}});
        run(subscriptions().setAutoRenew(shop, true));
        EXPECT_EQ(state.at(shop).term, c.term);
        EXPECT_EQ(state.at(shop).autoRenew, c.autoRenew);
        EXPECT_EQ(state.at(shop).priceCents, c.price.value_or(196));
    }
}

TEST_F(SubscriptionsTest, TermAndSwitchChangesAskNothingForAPhoneNotListed) {
    // The call fails before the phone is marked busy or a request is sent, so nothing is left to
    // clear afterwards.
    EXPECT_THROW(run(subscriptions().setTerm(QStringLiteral("ph-none"), BillingTerm::week)), std::out_of_range);
    EXPECT_THROW(run(subscriptions().setAutoRenew(QStringLiteral("ph-none"), false)), std::out_of_range);
    EXPECT_FALSE(subscriptions().changingTerm(QStringLiteral("ph-none")));
    EXPECT_TRUE(requestsTo("PATCH", "/v1/devices/ph-none/subscription").isEmpty());
}

TEST_F(SubscriptionsTest, ARenewedExpiredPhoneIsSetUpAgainAndComesOnline) {
    standin().control(QStringLiteral("phone_state"),
                      QJsonObject{{"id", shop}, {"state", "expired"}, {"renews_in_days", -2}, {"retained_days", 5}});
    run(state.phones().syncDevice(shop));
    ASSERT_EQ(state.at(shop).status, DeviceStatus::expired);
    ASSERT_TRUE(state.at(shop).retainedUntil.has_value());
    run(subscriptions().renew(shop));
    // Renewing an expired phone starts its set-up again, so it is provisioning and not yet online,
    // and the retention date no longer applies.
    EXPECT_EQ(state.at(shop).status, DeviceStatus::provisioning);
    EXPECT_FALSE(state.at(shop).retainedUntil.has_value());
    // Seven whole days for a week: the two days overdue are not taken off, which would have left
    // 5.
    EXPECT_EQ(state.at(shop).daysLeft, 7);
    for (int step = 0; step < 20 && state.at(shop).status != DeviceStatus::online; ++step) {
        standin().advance(std::chrono::seconds(5));
        run(state.phones().syncDevice(shop));
    }
    EXPECT_EQ(state.at(shop).status, DeviceStatus::online);
}

TEST_F(SubscriptionsTest, HidingAReminderWritesOnlyAChange) {
    run(subscriptions().setRenewalHidden(shop, true));
    EXPECT_EQ(subscriptions().renewalHidden(), QStringList{shop});
    EXPECT_EQ(stored.value(LocalStore::renewalHidden), QStringLiteral("[\"ph-1002\"]"));

    // A mark in the store shows whether anything was written since.
    const QString mark = QStringLiteral("[\"mark\"]");
    stored[LocalStore::renewalHidden] = mark;
    const int before = notices;
    // Hiding a hidden phone and showing one that is not hidden are no changes, so neither may
    // write or notify. A write would have replaced the mark.
    run(subscriptions().setRenewalHidden(shop, true));
    run(subscriptions().setRenewalHidden(QStringLiteral("ph-1001"), false));
    EXPECT_EQ(stored.value(LocalStore::renewalHidden), mark);
    EXPECT_EQ(notices, before);

    run(subscriptions().setRenewalHidden(shop, false));
    EXPECT_TRUE(subscriptions().renewalHidden().isEmpty());
    // With the last phone shown again the key is removed, not saved as an empty list.
    EXPECT_FALSE(stored.contains(LocalStore::renewalHidden));
    stored[LocalStore::renewalHidden] = mark;
    // No phone is hidden at this point, so showing all of them has nothing to write and the mark
    // stays.
    run(subscriptions().showAllRenewals());
    EXPECT_EQ(stored.value(LocalStore::renewalHidden), mark);
}
