// The sharing page against the stand-in: who is listed and how, the page's states, and each
// person's options.

#include "sharing_fixture.h"

#include "widgets/date_of_birth_picker.h"
#include "widgets/time_of_day_picker.h"

#include "support/test_clock.h"

using namespace test;

namespace {

class SharingPage : public SharingTest {
protected:
    // Without a creation time, created_at is sent as null rather than left out. For a share made
    // by number, callers pass an empty address and add account_number themselves.
    static QJsonObject share(const char* id, const char* status, QJsonValue created = QJsonValue(),
                             const char* email = "friend@example.com") {
        return {{"id", id}, {"email", email}, {"status", status}, {"created_at", created}};
    }
    // The path is fixed to ph-1001, so tests that script a list must open that phone's page.
    void scriptShares(const QJsonArray& shares) {
        standin().script("GET", "/v1/devices/ph-1001/shares", QJsonArray{QJsonObject{{"body", QJsonObject{{"shares", shares}}}}});
    }
    // Keeps the page's own order, so comparing the ids also checks the sorting. A missing page or
    // list gives no ids instead of a crash.
    QStringList listedIds(SharingScreen* page) const {
        QStringList ids;
        if (page && page->shares())
            for (const DeviceShare& s : *page->shares()) ids << s.id;
        return ids;
    }
    QString count() const {
        // A page without the label gives "(none)", which keeps it apart from an empty list that
        // shows "0".
        auto* label = window->findChild<StyledText*>(QStringLiteral("people-count"));
        return label ? label->text() : QStringLiteral("(none)");
    }
    // A pending share of the demo account's work phone at the stand-in, by the API.
    DeviceShare invite(const QString& phone = QStringLiteral("ph-1001")) {
        return run(state.sharing().shareDevice(phone, "other@orvane.example", std::nullopt, std::nullopt));
    }
    // The bodies pile up over a test, so callers take last() for the change they have just made.
    QList<QJsonObject> changes(const QString& shareId) {
        QList<QJsonObject> out;
        for (const QJsonObject& request : standin().sent(QStringLiteral("PATCH"), "/v1/devices/ph-1001/shares/" + shareId))
            out << request["body"].toObject();
        return out;

    }
};

}  // namespace

TEST_F(SharingPage, ListsPendingAndActiveSharesActiveFirstThenNewest) {
    // With an empty address, the row has to fall back on the account number, shown in groups of
    // four.
    QJsonObject byNumber = share("d", "pending", "2026-03-07T09:00:00Z", "");
    byNumber.insert("account_number", 123456789015LL);
    scriptShares({share("a", "active", "2026-03-07T10:00:00Z"), share("c", "pending"), byNumber,
                  share("b", "active", "2026-03-07T12:00:00Z"), share("e", "revoked", "2026-03-07T13:00:00Z"),
                  share("f", "expired", "2026-03-07T13:00:00Z")});
    SharingScreen* page = openPage("ph-1001");
    ASSERT_TRUE(page);
    // Active shares come first, b from 12:00 before a from 10:00. Then the pending ones: d has a
    // time and c has none, so c goes last. The revoked and expired shares are left out although
    // theirs are the newest times.
    EXPECT_EQ(listedIds(page), (QStringList{"b", "a", "d", "c"}));
    EXPECT_EQ(count(), "4");
    EXPECT_TRUE(showsText("1234 5678 9015"));
    EXPECT_TRUE(showsText("Invited · No end date"));
    EXPECT_TRUE(named("Active") && named("Invited"));
    // Loading the list also sets the phone's own share count, here to the four that are listed,
    // not the six that were sent.
    EXPECT_EQ(state.phones().device("ph-1001").shareCount, 4);
    EXPECT_TRUE(showsText("Work phone"));   // the heading's subtitle
}

TEST_F(SharingPage, AnEmptyListSaysHowToInvite) {
    SharingScreen* page = openPage("ph-1001");
    ASSERT_TRUE(page);
    EXPECT_EQ(count(), "0");
    EXPECT_TRUE(showsText("Not shared with anyone yet. Invite someone by email; if they have no Orvane Cloud account, the "
                          "invite walks them through making one."));
    EXPECT_TRUE(named("Share with someone")->isEnabled());
}

TEST_F(SharingPage, AnExpiredPhoneCannotBeSharedButItsListStillWorks) {
    // Invited while the phone is still running; it expires afterwards, so that there is somebody
    // to list.
    invite(shop);
    phoneState(shop, {{"state", "expired"}});
    SharingScreen* page = openPage(shop);
    ASSERT_TRUE(page);
    ASSERT_TRUE(named("Share with someone"));
    EXPECT_FALSE(named("Share with someone")->isEnabled());
    EXPECT_TRUE(showsText("Renew this phone to share it."));
    EXPECT_EQ(count(), "1");
}

TEST_F(SharingPage, WithoutTheRouteThePageSaysSharingIsUnavailable) {
    // A 404 on the list is taken as a server without sharing, not as a failed load: the share
    // button goes, and the state keeps the finding beyond this page. Compare the 500 in the next
    // test, which shows the server's message and offers another try.
    standin().script("GET", "/v1/devices/ph-1001/shares", QJsonArray{refusal(404, "unknown", "There is no such route.")});
    SharingScreen* page = openPage("ph-1001");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->unavailable());
    EXPECT_TRUE(showsText("Sharing isn't available on this server yet. Nothing else about the phone changes."));
    EXPECT_EQ(named("Share with someone"), nullptr);
    EXPECT_FALSE(state.sharing().sharingAvailable());
}

TEST_F(SharingPage, AFailedLoadOffersTryAgain) {
    standin().script("GET", "/v1/devices/ph-1001/shares", QJsonArray{refusal(500, "internal", "The list is resting.")});
    SharingScreen* page = openPage("ph-1001");
    ASSERT_TRUE(page);
    EXPECT_TRUE(showsText("The list is resting."));
    invite();
    tapText("Try again");
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && count() == "1"; }));
    EXPECT_TRUE(showsText("other@orvane.example"));
}

TEST_F(SharingPage, TheInviteLinkIsCopiedOrSaidToBeInTheMail) {
    const DeviceShare made = invite();
    ASSERT_TRUE(made.inviteUrl);
    // Two pending shares that differ in whether the list carries invite_url. Without it there is
    // nothing to copy, and the page points to the email instead.
    QJsonObject withoutUrl = share("x", "pending", "2026-03-07T09:00:00Z", "nolink@example.com");
    QJsonObject withUrl = share(qPrintable(made.id), "pending", "2026-03-07T08:00:00Z", "other@orvane.example");
    withUrl.insert("invite_url", *made.inviteUrl);
    scriptShares({withoutUrl, withUrl});
    openPage("ph-1001");
    tapText("nolink@example.com");
    tapText("Send the link yourself");
    ASSERT_TRUE(waitUntil([&] { return toastText() == "The link is in the invite email"; }));
    // Cleared so that the last check can be met by this copy alone.
    QGuiApplication::clipboard()->clear();
    tapText("other@orvane.example");
    EXPECT_TRUE(showsText("Cancel invite"));
    tapText("Send the link yourself");
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Link copied"; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *made.inviteUrl);
}

TEST_F(SharingPage, ResendingWithinTheCoolDownSaysToWait) {
    // The invitation itself sent an email, so it already starts the cool-down and the first resend
    // is refused.
    invite();
    openPage("ph-1001");
    tapText("other@orvane.example");
    tapText("Email the invite again");
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), "An invite went out a moment ago. Try again in a minute");
    // The next wait asks for a toast with text in it, and the refusal still on show would end it
    // too early.
    Toast::dismiss();
    standin().advance(std::chrono::minutes(2));
    tapText("other@orvane.example");
    tapText("Email the invite again");
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), "Invite sent again to other@orvane.example");
}

TEST_F(SharingPage, ChangingHowLongSendsDaysOrAnEndAndSaysSo) {
    const DeviceShare made = invite();
    openPage("ph-1001");
    TestClock clock;
    clock.setNow(QDateTime::currentDateTimeUtc());
    struct Case {
        const char* choice;
        QJsonValue days;   // undefined: not sent; null: sent as no number
        std::optional<qint64> endInSecs;
        const char* toast;
    };
    // Each choice fills expires_in_days or expires_at, not both: 7 days as a number, 3 hours as a
    // moment 10800 seconds ahead, and no end date as an explicit null.
    const Case cases[] = {
        {"1 week", 7, std::nullopt, "Shared for 1 week from now"},
        {"3 hours", QJsonValue(QJsonValue::Undefined), 3 * 3600, "Shared for 3 hours from now"},
        {"No end date", QJsonValue(QJsonValue::Null), std::nullopt, "Shared with no end date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        Toast::dismiss();
        tapText("other@orvane.example");
        tapText("Change how long");
        // Taps look in the topmost sheet, so the choices must be up before one of them is tapped.
        ASSERT_TRUE(waitUntil([&] { return named("How long?") != nullptr; }));
        tapText(c.choice);
        ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
        EXPECT_EQ(toastText(), c.toast);
        const QJsonObject body = changes(made.id).last();
        // A key that was not sent reads as undefined, so this also fails if the hours case sends a
        // null.
        EXPECT_EQ(body.value("expires_in_days"), c.days);
        if (c.endInSecs) {
            const QDateTime end = QDateTime::fromString(body.value("expires_at").toString(), Qt::ISODateWithMs);
            EXPECT_EQ(end, clock.now().addSecs(*c.endInSecs));
            // The row has to show the new end without the page being opened again.
            EXPECT_TRUE(showsText("Invited · " + shareUntil(end)));
        } else {
            EXPECT_FALSE(body.contains("expires_at"));
        }
    }
}

TEST_F(SharingPage, RemovingAnActiveShareAsksWithTheRightAwayText) {
    standin().control("share", QJsonObject{{"id", "ph-1001"}, {"with", "other@orvane.example"}});
    openPage("ph-1001");
    EXPECT_EQ(count(), "1");
    tapText("other@orvane.example");
    EXPECT_TRUE(showsText("Remove access"));
    tapText("Remove access");
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    EXPECT_NE(named("Remove other@orvane.example?"), nullptr);
    EXPECT_TRUE(showsText("They lose access to Work phone right away. If they are using it now, their screen closes. "
                          "Nothing on the phone changes."));
    confirm();
    ASSERT_TRUE(waitUntil([&] { return toastText() == "other@orvane.example no longer has access"; }));
    EXPECT_EQ(count(), "0");
    EXPECT_EQ(requestsTo("DELETE", "/v1/devices/ph-1001/shares/sh-ph-1001"), 1);
}

TEST_F(SharingPage, AShareByNumberIsNamedByTheGroupedNumberUpToItsRemoval) {
    QJsonObject byNumber = share("d", "active", "2026-03-07T09:00:00Z", "");
    byNumber.insert("account_number", 123456789015LL);
    scriptShares({byNumber});
    standin().script("DELETE", "/v1/devices/ph-1001/shares/d", QJsonArray{QJsonObject{{"body", QJsonObject{}}}});
    openPage("ph-1001");
    tapText("1234 5678 9015");
    ASSERT_TRUE(waitUntil([&] { return showsText("Remove access"); }));
    EXPECT_TRUE(showsText("1234 5678 9015"));   // the options sheet's title
    tapText("Remove access");
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    // The question must use the grouped number, as the row and the options sheet do; the empty
    // address would leave a gap in the sentence.
    EXPECT_NE(named("Remove 1234 5678 9015?"), nullptr);
    confirm();
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), "1234 5678 9015 no longer has access");
    EXPECT_EQ(requestsTo("DELETE", "/v1/devices/ph-1001/shares/d"), 1);
}

TEST_F(SharingPage, APickedEndIsSentAsThatTimeAndSaidInLowerCase) {
    // The time is typed as local time and compared as UTC below. With the zone set to UTC, 9:30
    // stays 9:30 on whatever machine the test runs.
    ScopedTimeZone zone(ScopedTimeZone::utc);
    const DeviceShare made = invite();
    openPage("ph-1001");
    // Early today, so that tomorrow morning is ahead of the stand-in's own time as well.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    TestClock clock;
    clock.setNow(QDateTime(today, QTime(0, 5), Qt::UTC));
    tapText("other@orvane.example");
    tapText("Change how long");
    ASSERT_TRUE(waitUntil([&] { return named("How long?") != nullptr; }));
    tapText("Pick a date and time");
    DateOfBirthPicker* date = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (date = shown<DateOfBirthPicker>()) != nullptr; }));
    // The picker's own formatter writes tomorrow's date, so the test does not depend on the order
    // of day and month in the field.
    type(date->field(), DateOfBirthPicker::typed(today.addDays(1)));
    key(Qt::Key_Return);
    TimeOfDayPicker* time = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (time = shown<TimeOfDayPicker>()) != nullptr; }));
    type(time->field(), "9:30 AM");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    // Typed as "9:30 AM" but said as "am". It is "tomorrow" because the test clock stands at 00:05
    // today, 33 hours and 25 minutes before the chosen end.
    EXPECT_EQ(toastText(), "Shared until tomorrow, 9:30 am");
    ASSERT_FALSE(changes(made.id).isEmpty());
    const QJsonObject body = changes(made.id).last();
    EXPECT_EQ(QDateTime::fromString(body.value("expires_at").toString(), Qt::ISODateWithMs),
              QDateTime(today.addDays(1), QTime(9, 30), Qt::UTC));
    EXPECT_FALSE(body.contains("expires_in_days"));
}

TEST_F(SharingPage, AnOfferCardGoesWithItsGapWhenItChangesOrEnds) {
    SharingScreen* page = openPage("ph-1001");
    ASSERT_TRUE(page);
    QWidget* button = named("Share with someone");
    ASSERT_TRUE(button);
    // Pending events are handled first, so that the position is read after the layout has settled.
    const auto buttonTop = [&] {
        drainEvents();
        return button->mapTo(window.get(), QPoint()).y();
    };
    const int bare = buttonTop();
    OwnershipTransfer offer;
    offer.id = QStringLiteral("tr-ph-1001");
    offer.deviceId = QStringLiteral("ph-1001");
    offer.toEmail = QStringLiteral("other@orvane.example");
    // Changes the shared offer in place, so its id stays the same and just the address differs. An
    // empty value withdraws it. The listeners are then told, which is how the open page learns of
    // it.
    const auto setOffer = [&](std::optional<QString> to) {
        if (to) {
            offer.toEmail = *to;
            state.phones().keepOutgoingOffer("ph-1001", offer);
        } else {
            state.phones().dropOutgoingOffer("ph-1001");
        }
        state.notifyListeners();
        drainEvents();
    };
    setOffer("other@orvane.example");
    ASSERT_TRUE(waitUntil([&] { return named("Offered to other@orvane.example") != nullptr; }));
    const int withCard = buttonTop();
    EXPECT_GT(withCard, bare);
    // Replacing the card twice would show a gap left behind by each change, as the button would
    // sink a little further every time.
    for (const char* to : {"third@orvane.example", "fourth@orvane.example"}) {
        setOffer(QString::fromLatin1(to));
        ASSERT_TRUE(waitUntil([&] { return named("Offered to " + QString::fromLatin1(to)) != nullptr; }));
        EXPECT_EQ(buttonTop(), withCard) << to;
    }
    setOffer(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return named("Offered to fourth@orvane.example") == nullptr; }));
    // Back at the very first height: the card has gone and has taken its gap with it.
    EXPECT_EQ(buttonTop(), bare);
}
