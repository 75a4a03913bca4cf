/*
 * Pins how notifications, subscriptions and transfers are read. NotificationPage::fromAnswer()
 * decodes the page in one call, filling its list, its unread count and the number of skipped
 * entries, while the other records decode a key when its accessor is called. A page works out its
 * unread count from its own entries when the answer gives none.
 */
#include "records/api_subscription.h"
#include "records/api_transfer.h"
#include "records/notification_page.h"

#include "support/json_text.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// A notification is read only if read_at holds a time that can be parsed. The number 17 or the
// text "not a time" leaves it unread and does not throw.
TEST(ApiNotificationRecord, UnreadWhenReadAtGivesNoTime) {
    struct Case { const char* notification; bool unread; };
    const Case cases[] = {
        {R"({"id": "n"})", true},
        {R"({"id": "n", "read_at": null})", true},
        {R"({"id": "n", "read_at": "not a time"})", true},
        {R"({"id": "n", "read_at": 17})", true},
        {R"({"id": "n", "read_at": "2025-03-01T10:00:00Z"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notification);
        EXPECT_EQ(ApiNotification(json(c.notification)).unread(), c.unread);
    }
}

TEST(ApiNotificationRecord, PayloadAndId) {
    EXPECT_TRUE(ApiNotification(json(R"({"payload": null})")).payload().isEmpty());
    EXPECT_EQ(ApiNotification(json(R"({"payload": {"device_id": "d"}})")).payload().value("device_id"_L1), "d");
    EXPECT_THROW(ApiNotification(json(R"({"payload": "x"})")).payload(), DecodingFault);
    EXPECT_THROW(ApiNotification(json(R"({})")).id(), DecodingFault);
}

// Without unread_count the page counts its own entries: "a" has no read_at and the "?" of "c" does
// not parse, so two of three are unread. A count in the answer wins over that, so 41.7 gives 41
// although only one entry is listed.
TEST(NotificationPageAnswer, CountsUnreadItselfWithoutUnreadCount) {
    const auto page = NotificationPage::fromAnswer(json(R"({"notifications": [
        {"id": "a"}, {"id": "b", "read_at": "2025-03-01T10:00:00Z"}, {"id": "c", "read_at": "?"}]})"));
    EXPECT_EQ(page.notifications.size(), 3);
    EXPECT_EQ(page.unreadCount, 2);

    const auto told = NotificationPage::fromAnswer(json(R"({"notifications": [{"id": "a"}], "unread_count": 41.7})"));
    EXPECT_EQ(told.unreadCount, 41);
}

// The kept entries hold their order, and skipped records how many were dropped, here three of
// five. Only the two kept ones enter the unread count.
TEST(NotificationPageAnswer, EntriesThatAreNoObjectsAreLeftOutAndCounted) {
    const auto page = NotificationPage::fromAnswer(json(R"({"notifications": ["a", {"id": "b"}, 5, null, {"id": "c"}]})"));
    ASSERT_EQ(page.notifications.size(), 2);
    EXPECT_EQ(page.notifications[0].id(), "b");
    EXPECT_EQ(page.notifications[1].id(), "c");
    EXPECT_EQ(page.skipped, 3);
    EXPECT_EQ(page.unreadCount, 2);
}

// fromAnswer() checks these keys itself, so a mistyped one throws at the call and no partly filled
// page comes back. The list may be missing altogether, as the last line shows.
TEST(NotificationPageAnswer, MistypedKeysAreFaults) {
    for (const char* answer : {R"({"unread_count": "3"})", R"({"next_cursor": 5})", R"({"notifications": {}})"}) {
        SCOPED_TRACE(answer);
        EXPECT_THROW(NotificationPage::fromAnswer(json(answer)), DecodingFault);
    }
    EXPECT_NO_THROW(NotificationPage::fromAnswer(json(R"({"next_cursor": "c2"})")));
}

TEST(ApiSubscriptionRecord, CouponAndDays) {
    const ApiSubscription full(json(R"({"term": "quarter", "price_cents": 2899.9, "auto_renew": true,
        "renews_on": "2025-04-01", "purchased_days": 90, "coupon": {"code": "SPRING"}})"));
    EXPECT_EQ(full.term(), "quarter");
    EXPECT_EQ(full.priceCents(), 2899);
    EXPECT_TRUE(full.autoRenew());
    EXPECT_EQ(full.purchasedDays(), 90);
    EXPECT_EQ(full.couponCode(), "SPRING");
    EXPECT_TRUE(full.renewsOn().has_value());

    const ApiSubscription bare(QJsonObject{});
    EXPECT_EQ(bare.priceCents(), 0);
    EXPECT_FALSE(bare.autoRenew());
    EXPECT_EQ(bare.purchasedDays(), std::nullopt);
    EXPECT_EQ(bare.coupon(), std::nullopt);
    // couponCode() gives empty text when there is no coupon, which spares the caller the check
    // that coupon() needs.
    EXPECT_EQ(bare.couponCode(), "");

    // Text reads as 0 days, whereas the missing key above gives nullopt. The coupon and auto_renew
    // are stricter and throw on a wrong kind.
    EXPECT_EQ(ApiSubscription(json(R"({"purchased_days": "7"})")).purchasedDays(), 0);
    EXPECT_THROW(ApiSubscription(json(R"({"coupon": "SPRING"})")).couponCode(), DecodingFault);
    EXPECT_THROW(ApiSubscription(json(R"({"auto_renew": "yes"})")).autoRenew(), DecodingFault);
}

TEST(ApiTransferRecord, DefaultsAndStrictCarry) {
    const ApiTransfer bare(QJsonObject{});
    // A transfer without an id reads as empty text, where a notification's id() throws.
    EXPECT_EQ(bare.id(), "");
    EXPECT_EQ(bare.status(), "pending");
    EXPECT_EQ(bare.toAccountNumber(), std::nullopt);
    EXPECT_EQ(bare.carry(), std::nullopt);
    EXPECT_THROW(ApiTransfer(json(R"({"carry": true})")).carry(), DecodingFault);
    EXPECT_THROW(ApiTransfer(json(R"({"to_account_number": "4929"})")).toAccountNumber(), DecodingFault);
    // 12:00 at +01:00 is 11:00 UTC. QDateTime compares points in time, so the test holds whichever
    // offset the record keeps.
    EXPECT_EQ(ApiTransfer(json(R"({"expires_at": "2025-03-08T12:00:00+01:00"})")).expiresAt(),
              QDateTime(QDate(2025, 3, 8), QTime(11, 0), Qt::UTC));
}
