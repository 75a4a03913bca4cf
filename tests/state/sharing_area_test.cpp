// Both directions of sharing and ownership offers, against the stand-in.

#include "phones_fixture.h"

#include "models/app_notification.h"
#include "state/previews_area.h"
#include "state/sharing_area.h"

using test::DevicesStandinTest;
using test::run;

namespace {

class SharingAreaTest : public DevicesStandinTest {
protected:
    void SetUp() override {
        DevicesStandinTest::SetUp();
        // The sharing calls read and change entries of the phone list, such as the share count or
        // the outgoing offers, so the list must be there before each test.
        run(state.phones().loadDevices());
    }
    SharingArea& sharing() { return state.sharing(); }
    static QJsonObject answer(const QJsonObject& body) { return {{"body", body}}; }
    // Without `created` the field is sent as null, which gives an undated share.
    static QJsonObject share(const char* id, const char* status, QJsonValue created = QJsonValue()) {
        return {{"id", id}, {"device_id", "ph-1001"}, {"status", status}, {"created_at", created}};
    }
    // An offer of one of the demo account's phones, as this client made it.
    // The joined phone's picture download ends: it is not left running when the state goes.
    void picturesSettle() {
        EXPECT_TRUE(test::waitUntil([&] { return !state.previews().downloading(); }));
    }
    void offer(const QString& id) {
        run(sharing().offerTransfer(id, TransferCarry{}, "other@orvane.example", std::nullopt));
        ASSERT_TRUE(sharing().outgoingOffer(id));
    }
};

}  // namespace

// ---- Incoming lists

TEST_F(SharingAreaTest, InvitationsAreListedNewestFirstWithTheUndatedLast) {
    const QJsonArray shares{share("sh-a", "pending", "2026-03-07T10:00:00Z"), share("sh-b", "pending"),
                            share("sh-c", "active", "2026-03-07T12:00:00Z")};
    standin().script("GET", "/v1/shares", QJsonArray{answer({{"shares", shares}})});
    run(sharing().loadInvitations());
    QStringList ids;
    for (const ShareInvitation& invitation : sharing().invitations()) ids << invitation.id;
    // By time: sh-c at 12:00, then sh-a at 10:00, then sh-b, which has no date. The service sent
    // them as a, b, c, so the order is made here.
    EXPECT_EQ(ids, (QStringList{"sh-c", "sh-a", "sh-b"}));
    EXPECT_EQ(sharing().invitations().first().deviceName, "Cloud Phone");   // no name given
    // sh-a and sh-b are pending. sh-c is active and stays in the full list only.
    ASSERT_EQ(sharing().pendingInvitations().size(), 2);
}

TEST_F(SharingAreaTest, ALapsedPendingOfferLeavesTheOpenOffersAndOneWithoutAnEndStays) {
    // One minute before the fixture's clock, not the system's, so the offer has lapsed by the time
    // the state goes by.
    const QString past = clock.now().addSecs(-60).toUTC().toString(Qt::ISODate);
    const QJsonArray offers{QJsonObject{{"id", "tr-1"}, {"status", "pending"}, {"expires_at", past}},
                            QJsonObject{{"id", "tr-2"}, {"status", "pending"}},
                            QJsonObject{{"id", "tr-3"}, {"status", "declined"}}};
    standin().script("GET", "/v1/transfers", QJsonArray{answer({{"transfers", offers}})});
    run(sharing().loadOwnershipOffers());
    // Loading keeps all three offers. The lapse and the status count only when the open ones are
    // asked for.
    EXPECT_EQ(sharing().ownershipOffers().size(), 3);
    ASSERT_EQ(sharing().pendingOwnershipOffers().size(), 1);
    // tr-1 is pending but past its end and tr-3 is declined. tr-2 has no end, so it cannot lapse.
    EXPECT_EQ(sharing().pendingOwnershipOffers().first().id, "tr-2");
}

TEST_F(SharingAreaTest, AnInvitationFromTheStandinIsAcceptedAndItsPhoneJoinsTheList) {
    const QString id = standin().control("invite", QJsonObject{{"id", "ph-2001"}, {"with", "demo@orvane.example"}})["share_id"].toString();
    run(sharing().loadInvitations());
    ASSERT_EQ(sharing().pendingInvitations().size(), 1);
    EXPECT_EQ(sharing().pendingInvitations().first().deviceName, "Someone else's");
    EXPECT_EQ(run(sharing().acceptInvitation(id)), std::optional<QString>("ph-2001"));
    EXPECT_TRUE(sharing().pendingInvitations().isEmpty());
    ASSERT_NE(state.phones().deviceOrNull("ph-2001"), nullptr);
    // The joined phone must say who shared it. A phone taken over through an ownership offer has
    // no such mark.
    EXPECT_TRUE(state.phones().deviceOrNull("ph-2001")->sharedFrom.has_value());
    picturesSettle();
}

TEST_F(SharingAreaTest, AfterAMissingRouteNoFurtherSharingRequestsGoOut) {
    standin().script("GET", "/v1/shares", QJsonArray{error(404, "unknown")});
    run(sharing().loadInvitations());
    EXPECT_FALSE(sharing().sharingAvailable());
    // The first answer was a 404, which is remembered: this load returns without a request.
    run(sharing().loadInvitations());
    // The same memory covers the owner's side. No answer is given, as opposed to an empty list,
    // and the service is not asked.
    EXPECT_EQ(run(sharing().loadShares("ph-1001")), std::nullopt);
    EXPECT_EQ(requestsTo("GET", "/v1/shares").size(), 1);
    EXPECT_TRUE(requestsTo("GET", "/v1/devices/ph-1001/shares").isEmpty());
}

// ---- The owner's side

TEST_F(SharingAreaTest, LoadingSharesCountsThePendingAndActiveOnes) {
    const QJsonArray shares{share("s1", "active"), share("s2", "active"), share("s3", "pending"), share("s4", "revoked")};
    standin().script("GET", "/v1/devices/ph-1001/shares", QJsonArray{answer({{"shares", shares}})});
    const auto loaded = run(sharing().loadShares("ph-1001"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), 4);
    // Two active and one pending make 3. The revoked share is in the loaded list of four but is
    // not counted.
    EXPECT_EQ(state.phones().device("ph-1001").shareCount, 3);
}

TEST_F(SharingAreaTest, ARecipientIsSentAsANumberOrAsATrimmedLowerCaseAddress) {
    struct Case {
        const char* typed;
        QJsonValue number;
        QJsonValue email;
    };
    // A null in the table means that the field must be missing from the request. In the first case
    // the mark and the dashes go, and the twelve digits are sent as the number 583021774612.
    const Case cases[] = {
        {"#5830-2177-4612", 583021774612LL, QJsonValue()},
        {"1234-5678-9012", QJsonValue(), "1234-5678-9012"},   // fails the check digit: an address as typed
        {"  Friend@Example.COM ", QJsonValue(), "friend@example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        standin().script("POST", "/v1/devices/ph-1001/shares", QJsonArray{answer({{"share", share("s9", "pending")}})});
        run(sharing().shareDevice("ph-1001", c.typed, std::nullopt, 7));
        // Requests of earlier cases stay recorded, so the last one is this case's.
        const QJsonObject body = requestsTo("POST", "/v1/devices/ph-1001/shares").last()["body"].toObject();
        // value() gives Undefined for a missing key, which is not equal to Null. The table's null
        // is turned into Undefined so that a field sent as null would fail too.
        EXPECT_EQ(body.value("account_number"), c.number.isNull() ? QJsonValue(QJsonValue::Undefined) : c.number);
        EXPECT_EQ(body.value("email"), c.email.isNull() ? QJsonValue(QJsonValue::Undefined) : c.email);
        EXPECT_EQ(body.value("expires_in_days"), 7);
    }
}

TEST_F(SharingAreaTest, SharingRevokingAndTheShareCountFollowTheStandin) {
    const DeviceShare made = run(sharing().shareDevice("ph-1002", "other@orvane.example", std::nullopt, std::nullopt));
    EXPECT_EQ(made.status, ShareStatus::pending);
    EXPECT_TRUE(made.inviteUrl.has_value());
    EXPECT_EQ(state.phones().device("ph-1002").shareCount, 1);
    // The same address in capitals is the same recipient, so the second share is refused and must
    // not raise the count.
    const ApiException twice = refusal(sharing().shareDevice("ph-1002", "OTHER@orvane.example", std::nullopt, 3));
    EXPECT_EQ(twice.code(), "already_shared");
    run(sharing().revokeShare("ph-1002", made.id));
    EXPECT_EQ(state.phones().device("ph-1002").shareCount, 0);
    run(sharing().revokeShare("ph-1002", made.id));   // the service keeps it revoked; the count stays at 0
    EXPECT_EQ(state.phones().device("ph-1002").shareCount, 0);
    const auto loaded = run(sharing().loadShares("ph-1002"));
    ASSERT_TRUE(loaded);
    // Revoking does not remove the share. It is still listed, with its new status, although the
    // count is back at 0.
    ASSERT_EQ(loaded->size(), 1);
    EXPECT_EQ(loaded->first().status, ShareStatus::revoked);
}

TEST_F(SharingAreaTest, CallingAnOfferBackDropsItAsTheServiceAnswers) {
    struct Case {
        QString phone;
        int status;
        const char* code;
        bool kept;
        bool handedOver;
    };
    // A 404 drops the offer, and here the phone has really gone to its new owner. A 403 drops the
    // offer too, but the phone must not be taken for handed over. After a 500 nothing is known, so
    // the offer is kept.
    const Case cases[] = {
        {"ph-1001", 404, "not_found", false, true},
        {"ph-1002", 403, "forbidden", false, false},
        {"ph-1003", 500, "internal", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        offer(c.phone);
        standin().script("DELETE", "/v1/devices/" + c.phone + "/transfer", QJsonArray{error(c.status, c.code)});
        // Done before the offer is called back, so that the phone is already gone from the account
        // when the refusal arrives.
        if (c.handedOver) standin().control("hand_over", QJsonObject{{"id", c.phone}, {"to", "other@orvane.example"}});
        EXPECT_EQ(refusal(sharing().cancelOwnershipOffer(c.phone)).status(), c.status);
        EXPECT_EQ(state.phones().outgoingOffers().contains(c.phone), c.kept);
        if (c.handedOver) {
            // The phone leaves the list some time after the refusal was reported, so this is
            // awaited.
            ASSERT_TRUE(test::waitUntil([&] { return state.phones().deviceOrNull(c.phone) == nullptr; }));
            EXPECT_TRUE(state.phones().handedOverDeviceIds().contains(c.phone));
        } else if (!c.kept) {
            // Waits until the state has asked for the phone itself. Checked any earlier, the line
            // below would pass without that look having been made.
            ASSERT_TRUE(test::waitUntil([&] { return requestsTo("GET", "/v1/devices/" + c.phone).size() > 0; }));
            EXPECT_FALSE(state.phones().handedOverDeviceIds().contains(c.phone));
        }
    }
}

TEST_F(SharingAreaTest, AnOfferIsCalledBackAtTheStandin) {
    offer("ph-1001");
    run(sharing().cancelOwnershipOffer("ph-1001"));
    EXPECT_FALSE(sharing().outgoingOffer("ph-1001"));
    EXPECT_EQ(refusal(sharing().cancelOwnershipOffer("ph-1001")).code(), "not_found");
}

TEST_F(SharingAreaTest, AnAcceptedOfferGivesThePhoneAndTheNote) {
    standin().control("offer", QJsonObject{{"id", "ph-2001"}, {"to", "demo@orvane.example"}, {"note", "It is yours now"}});
    run(sharing().loadOwnershipOffers());
    ASSERT_EQ(sharing().pendingOwnershipOffers().size(), 1);
    const OfferTaken taken = run(sharing().acceptOwnershipOffer("tr-ph-2001"));
    EXPECT_EQ(taken.phoneId, std::optional<QString>("ph-2001"));
    EXPECT_EQ(taken.note, "It is yours now");
    EXPECT_TRUE(sharing().pendingOwnershipOffers().isEmpty());
    ASSERT_NE(state.phones().deviceOrNull("ph-2001"), nullptr);
    // The phone now belongs to this account, so it must not be marked as shared by someone, unlike
    // one from an accepted invitation.
    EXPECT_FALSE(state.phones().deviceOrNull("ph-2001")->sharedFrom.has_value());
    picturesSettle();
}

// ---- Notifications an answer settles

TEST(SharingNotificationTests, MatchByTheirOwnIdFirstThenByThePhone) {
    // Builds a notification with just the fields the match looks at. An empty optional stands for
    // an id the service did not send.
    const auto note = [](const char* kind, std::optional<QString> share, std::optional<QString> transfer, std::optional<QString> phone) {
        AppNotification n;
        n.serviceKind = QString::fromLatin1(kind);
        n.shareId = std::move(share);
        n.transferId = std::move(transfer);
        n.deviceId = std::move(phone);
        return n;
    };
    struct Case {
        const char* what;
        AppNotification notification;
        bool invitation;   // else an offer
        std::optional<QString> phone;
        std::optional<QString> id;
        bool matches;
    };
    // When the notification has an id of its own, that id decides alone: s2 does not match s1 even
    // for the same phone p1, while s1 matches although the phones differ. The phone counts only
    // when there is no such id. The kind comes first, so a revoked share or a settled offer does
    // not match even with the right id.
    const Case cases[] = {
        {"same share", note("share.received", "s1", {}, "p9"), true, "p1", "s1", true},
        {"other share, same phone", note("share.received", "s2", {}, "p1"), true, "p1", "s1", false},
        {"no share id, same phone", note("share.received", {}, {}, "p1"), true, "p1", "s1", true},
        {"other kind", note("share.revoked", "s1", {}, "p1"), true, "p1", "s1", false},
        {"nothing to match by", note("share.received", {}, {}, "p1"), true, {}, {}, false},
        {"offer by id", note("device.transfer.offered", {}, "t1", "p2"), false, "p1", "t1", true},
        {"offer by phone", note("device.transfer.offered", {}, {}, "p1"), false, "p1", "t1", true},
        {"settled offer", note("device.transfer.accepted", {}, "t1", "p1"), false, "p1", "t1", false},
        {"cancelled offer", note("device.transfer.cancelled", {}, "t1", "p1"), false, "p1", "t1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both functions return a test bound to the answered phone and id, which is then applied
        // to one notification.
        const auto test = c.invitation ? SharingArea::invitationTest(c.phone, c.id) : SharingArea::transferOfferTest(c.phone, c.id);
        EXPECT_EQ(test(c.notification), c.matches);
    }
}
