/*
 * Checks how an account's own phones are ordered, worded, coloured and costed as subscriptions,
 * and how the page that lists them behaves in a running shell. The plain tests call static helpers
 * on a hand-built phone. The fixture tests enter the account, alter its phones in the live state
 * where needed and then open the page. Rows are matched to phones by position, with
 * subscriptionsByEnd as the reference for both the expected order and the expected ids. Pages
 * arrive asynchronously, so each opening is polled for and then checked for null before use.
 */
#include "billing_fixture.h"

#include "billing/subscription_action_bar.h"
#include "billing/subscription_list.h"
#include "billing/subscription_screen.h"
#include "billing/subscriptions_screen.h"
#include "billing/swipe_row.h"
#include "models/device_status.h"
#include "support/scoped_time_zone.h"
#include "widgets/page_opening.h"

#include <QPointer>
#include <QTimeZone>
#include "theme/app_colors.h"
#include "util/fmt.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/primary_button.h"
#include "widgets/screen_header.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

using namespace test;

namespace {

// 10:00 UTC is 19:00 in a zone nine hours ahead, still March 7, so the expected day is the same
// read either way.
const QDateTime march7 = QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::UTC);

// Every test here starts with the account entered and its three phones, ph-1001 to ph-1003, in the
// state.
class Subscriptions : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        enter();
    }
    // Gives the phone inside the live state, not a copy, so an assignment through it changes what
    // subscriptionsByEnd and a page opened later will see. The id must belong to the account, as
    // the pointer is dereferenced right after the check.
    RozorOdive& phone(const char* id) {
        RozorOdive* found = state.phones().findDevice(QString::fromLatin1(id));
        EXPECT_TRUE(found);
        return *found;
    }
    // Sorted afresh on every call, so edits made through phone() show at once. Ids make a failed
    // comparison easy to read.
    QStringList order() const {
        QStringList ids;
        for (const RozorOdive& own : subscriptionsByEnd(state)) ids << own.id;
        return ids;
    }
    // The push is detached, not waited for, and the page is found by polling; the lambda stores
    // the pointer as it looks. On a time-out the result is null, so callers assert it before use.
    SubscriptionsScreen* openList() {
        detach(pushScreen(shell, new SubscriptionsScreen), "test");
        SubscriptionsScreen* page = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (page = shown<SubscriptionsScreen>()) != nullptr; }));
        drainEvents();
        return page;
    }
};

// Builds a phone that needs no state. The 20 days left are set by hand, independent of paidUntil,
// and are high enough that no warning colour applies. A negative priceCents leads to the plan's
// price being shown.
RozorOdive running(qint64 priceCents, bool autoRenew = true) {
    RozorOdive phone;
    phone.id = QStringLiteral("ph-x");
    phone.name = QStringLiteral("Phone");
    phone.plan.name = QStringLiteral("Cloud");
    phone.plan.monthlyCents = 999;
    phone.term = BillingTerm::month;
    phone.status = DeviceStatus::online;
    phone.paidUntil = march7;
    phone.daysLeft = 20;
    phone.autoRenew = autoRenew;
    phone.priceCents = priceCents;
    return phone;
}

}  // namespace

TEST(SubscriptionRows, StatusLinesPricesAndColours) {
    // POSIX zone strings count the other way round: "JST-9" is nine hours ahead of UTC. The zone
    // is set for the scope of this test.
    ScopedTimeZone zone("JST-9");
    const QChar nbsp(0x00A0);
    RozorOdive phone = running(1299);
    // No-break spaces hold the end phrase together, so a narrow row cannot split the word from its
    // date.
    EXPECT_EQ(SubscriptionList::statusLine(phone), QStringLiteral("Cloud · 1 month · Renews") + nbsp + "Mar" + nbsp + "7");
    phone.autoRenew = false;
    EXPECT_EQ(SubscriptionList::statusLine(phone), QStringLiteral("Cloud · 1 month · Ends") + nbsp + "Mar" + nbsp + "7");
    phone.status = DeviceStatus::expired;
    // Once expired, the renewal setting no longer matters, and without a retention date the line
    // says the data is gone.
    EXPECT_EQ(SubscriptionList::statusLine(phone), "Cloud · 1 month · Expired, data removed");
    phone.retainedUntil = march7.addDays(3);
    // Three days after March 7 gives March 10. This phrase uses ordinary spaces, unlike the two
    // above.
    EXPECT_EQ(SubscriptionList::statusLine(phone), "Cloud · 1 month · Expired, data kept until Mar 10");

    struct Price { qint64 cents; QString text; };
    // Zero counts as a real price and is printed as $0.00. The -1 case expects the plan's price
    // for a one-month term instead, worked out here the same way and not written as a literal.
    const Price prices[] = {{1299, "$12.99/mo"}, {0, "$0.00/mo"},
                            {-1, Fmt::price(BillingTerm(BillingTerm::month).priceIn(running(-1).plan)) + "/mo"}};
    for (const Price& p : prices) {
        SCOPED_TRACE(p.cents);
        EXPECT_EQ(SubscriptionList::priceText(running(p.cents)), p.text);
    }

    struct Colour { DeviceStatus status; int daysLeft; std::optional<QColor> colour; };
    // The warning starts at three days: 3 is coloured, 4 is not. An expired phone with 0 days
    // takes the error colour, so the status is considered ahead of the day count.
    const Colour colours[] = {{DeviceStatus::expired, 0, AppColors::error()}, {DeviceStatus::online, 3, AppColors::warning()},
                              {DeviceStatus::online, 4, std::nullopt}};
    for (const Colour& c : colours) {
        SCOPED_TRACE(c.daysLeft);
        RozorOdive shown = running(999);
        shown.status = c.status;
        shown.daysLeft = c.daysLeft;
        const auto colour = SubscriptionList::statusColor(shown);
        // Asserted, not just expected, because the next line dereferences the expected colour
        // whenever an actual one exists.
        ASSERT_EQ(colour.has_value(), c.colour.has_value());
        if (colour) EXPECT_EQ(colour->resolve(), *c.colour);
    }
}

TEST(SubscriptionRows, TheSubtitleCountsDevices) {
    EXPECT_EQ(SubscriptionsScreen::subtitleFor(9.99, 1), "$9.99/month across 1 device");
    EXPECT_EQ(SubscriptionsScreen::subtitleFor(25.5, 3), "$25.50/month across 3 devices");
    // With no devices the whole line is dropped instead of reading "$0.00/month across 0 devices".
    EXPECT_EQ(SubscriptionsScreen::subtitleFor(0, 0), "");
}

TEST_F(Subscriptions, SharedPhonesAreLeftOutExpiredOnesComeFirstAndEqualEndsGoByName) {
    // The starting order by end date; the steps below are read against it.
    ASSERT_EQ(order(), (QStringList{"ph-1002", "ph-1001", "ph-1003"}));
    // A phone shared from another account is neither listed nor costed.
    const double before = monthlyCost(subscriptionsByEnd(state));
    phone("ph-1002").sharedFrom = SharedFrom{QStringLiteral("sh_1"), QStringLiteral("other@orvane.example"), false, std::nullopt};
    EXPECT_EQ(order(), (QStringList{"ph-1001", "ph-1003"}));
    // The shared phone can still be found in the state, as only the subscription list skips it.
    // The total therefore falls by exactly its monthly plan price.
    EXPECT_DOUBLE_EQ(monthlyCost(subscriptionsByEnd(state)), before - phone("ph-1002").plan.monthlyPrice());
    phone("ph-1002").sharedFrom.reset();
    // Expired first even when paid until later.
    phone("ph-1003").status = DeviceStatus::expired;
    EXPECT_EQ(order(), (QStringList{"ph-1003", "ph-1002", "ph-1001"}));
    // Equal ends: by name.
    phone("ph-1003").status = DeviceStatus::online;
    // The same end for both leaves the name as the deciding value.
    phone("ph-1001").paidUntil = phone("ph-1002").paidUntil;
    phone("ph-1001").name = QStringLiteral("Alpha");
    phone("ph-1002").name = QStringLiteral("Beta");
    EXPECT_EQ(order().mid(0, 2), (QStringList{"ph-1001", "ph-1002"}));
    // "Alpha" before "Beta" would also fit an order by id. Renaming ph-1001 to "Zulu" turns the
    // pair round, which an order by id would not do.
    phone("ph-1001").name = QStringLiteral("Zulu");
    EXPECT_EQ(order().mid(0, 2), (QStringList{"ph-1002", "ph-1001"}));
}

TEST_F(Subscriptions, ThePageListsRowsThatOpenEachSubscription) {
    SubscriptionsScreen* page = openList();
    ASSERT_TRUE(page);
    const QList<RozorOdive> phones = subscriptionsByEnd(state);
    EXPECT_EQ(page->subtitle(), SubscriptionsScreen::subtitleFor(monthlyCost(phones), int(phones.size())));
    ASSERT_TRUE(page->header()->backChip());
    ASSERT_TRUE(page->list());
    ASSERT_EQ(page->list()->rows().size(), phones.size());
    ASSERT_EQ(page->list()->swipeRows().size(), phones.size());
    // The object name carries the phone's id, so this ties each position in the list to the right
    // phone.
    for (int i = 0; i < phones.size(); ++i) EXPECT_EQ(page->list()->swipeRows()[i]->objectName(), "subscription-" + phones[i].id);
    // The end phrase of a row stays on one line.
    SettingsRow* first = page->list()->rows().first();
    // Some text in the row must equal the full status line and contain a no-break space. This
    // counts on the first phone not being expired, since an expired line has none.
    bool unbroken = false;
    for (StyledText* text : first->findChildren<StyledText*>())
        unbroken |= text->text() == SubscriptionList::statusLine(phones.first()) && text->text().contains(QChar(0x00A0));
    EXPECT_TRUE(unbroken);
    click(first->press());
    SubscriptionScreen* opened = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (opened = shown<SubscriptionScreen>()) != nullptr; }));
    EXPECT_EQ(opened->phoneId(), phones.first().id);
    // A plain press opens the subscription without its extend part; the swipe to the right further
    // down is what asks for it.
    EXPECT_FALSE(opened->openExtend());
}

TEST_F(Subscriptions, ARenamedPhoneChangesItsRowInPlaceUnderFocus) {
    SubscriptionsScreen* page = openList();
    ASSERT_TRUE(page && page->list());
    // The guarded pointer turns null if the list is deleted, so a rebuilt list is noticed before
    // it is touched.
    const QPointer<SubscriptionList> list(page->list());
    SettingsRow* row = list->rows().first();
    // Focus is the sensitive sign here: a row replaced by an equal one would look right but lose
    // it.
    row->press()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(row->press()->hasFocus());

    run(state.phones().rename(subscriptionsByEnd(state).first().id, QStringLiteral("Renamed phone")));
    drainEvents();

    ASSERT_FALSE(list.isNull());
    EXPECT_EQ(page->list(), list.data());
    EXPECT_EQ(page->list()->rows().first(), row);
    EXPECT_TRUE(row->press()->hasFocus());
    EXPECT_EQ(row->label(), QStringLiteral("Renamed phone"));
    bool shown = false;
    // The label property could be new while the painted text is still old, so the text widgets are
    // searched as well.
    for (StyledText* text : row->findChildren<StyledText*>()) shown |= text->text() == QStringLiteral("Renamed phone");
    EXPECT_TRUE(shown);
}

// Pushed into the pane of a wide window, the list, and a subscription with its action bar,
// keep to a centred column instead of running across the window.
TEST_F(Subscriptions, OnAWideWindowTheListAndASubscriptionKeepToACentredColumn) {
    resize(1800, 900);
    SubscriptionsScreen* page = openList();
    ASSERT_TRUE(page && page->list());
    // The part is mapped into the page's coordinates before comparing. The page must be wider than
    // the column, or the check would prove nothing. Centres are whole pixels, so an odd remainder
    // can leave them one apart.
    const auto expectColumn = [](QWidget* page, QWidget* part, qreal width) {
        const QRect box(part->mapTo(page, QPoint()), part->size());
        EXPECT_GT(page->width(), width);
        EXPECT_LE(box.width(), width);
        EXPECT_NEAR(box.center().x(), page->rect().center().x(), 1);
    };
    {
        SCOPED_TRACE("list");
        expectColumn(page, page->list(), SubscriptionsScreen::columnWidth);
    }
    click(page->list()->rows().first()->press());
    SubscriptionScreen* opened = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (opened = shown<SubscriptionScreen>()) != nullptr; }));
    // The action bar is waited for separately, as the page being shown does not yet mean its bar
    // is.
    ASSERT_TRUE(waitUntil([&] { return opened->actionBar()->isVisible(); }));
    drainEvents();
    SCOPED_TRACE("subscription");
    expectColumn(opened, opened->actionBar(), SubscriptionScreen::columnWidth);
}

TEST_F(Subscriptions, WithoutOwnPhonesThePageSaysSo) {
    // The phones are shared before the page opens, so its first build already finds none to list.
    for (const char* id : {"ph-1001", "ph-1002", "ph-1003"})
        phone(id).sharedFrom = SharedFrom{QStringLiteral("sh"), QStringLiteral("other@orvane.example"), false, std::nullopt};
    SubscriptionsScreen* page = openList();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->showsEmpty());
    // An empty page has no list at all, so code that uses list() has to allow for null.
    EXPECT_EQ(page->list(), nullptr);
    EXPECT_EQ(page->subtitle(), "");
}

namespace {

// Drags `row` sideways by `pixels`, in the row's frame: its face moves along with the drag.
void swipeBy(SwipeRow* row, int pixels) {
    QWidget* face = row->row();
    const QPoint from(row->width() / 2, row->height() / 2);
    // Maps the point again for each event, because the face has moved since the last one. A point
    // fixed on the face would add the face's own shift to the drag.
    const auto onFace = [&](int dx) { return face->mapFrom(row, from + QPoint(dx, 0)); };
    QTest::mousePress(face, Qt::LeftButton, {}, onFace(0));
    // Integer steps end exactly on the target: for 360 pixels they are 60, 120, 180, 240, 300 and
    // 360.
    const int steps = 6;
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(face, onFace(pixels * i / steps));
    QTest::mouseRelease(face, Qt::LeftButton, {}, onFace(pixels));
    drainEvents();
}

}  // namespace

TEST_F(Subscriptions, ARowSwipedRightRenews) {
    SubscriptionsScreen* page = openList();
    ASSERT_TRUE(page && page->list());
    const QString id = subscriptionsByEnd(state).first().id;
    SwipeRow* row = page->list()->swipeRows().first();
    ASSERT_EQ(row->objectName(), "subscription-" + id);

    swipeBy(row, int(row->width() * 0.2));   // short of the mark: nothing
    EXPECT_EQ(row->offset(), 0);
    EXPECT_EQ(shown<SubscriptionScreen>(), nullptr);

    // 45% of the width passes the mark that 20% did not reach. The row must also be back at rest
    // afterwards, although its action went through.
    swipeBy(row, int(row->width() * 0.45));
    SubscriptionScreen* opened = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (opened = shown<SubscriptionScreen>()) != nullptr; }));
    EXPECT_EQ(opened->phoneId(), id);
    EXPECT_TRUE(opened->openExtend());
    EXPECT_EQ(row->offset(), 0);
}

TEST_F(Subscriptions, ARowSwipedLeftDeletesThePhone) {
    SubscriptionsScreen* page = openList();
    ASSERT_TRUE(page && page->list());
    const QString id = subscriptionsByEnd(state).first().id;
    SwipeRow* row = page->list()->swipeRows().first();
    swipeBy(row, -int(row->width() * 0.45));
    ConfirmationSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = shown<ConfirmationSheet>()) != nullptr; }));
    EXPECT_EQ(sheet->confirmButton()->faceText(), QStringLiteral("Delete permanently"));
    ASSERT_TRUE(sheet->field());   // the phone's name is to be typed
    // The sheet is closed without confirming, so the phone must still be there: the swipe alone
    // deletes nothing.
    closeTop();
    EXPECT_TRUE(state.phones().deviceOrNull(id));
}

TEST_F(Subscriptions, ARightClickOffersTheRowsMenu) {
    SubscriptionsScreen* page = openList();
    ASSERT_TRUE(page && page->list());
    const QString id = subscriptionsByEnd(state).first().id;
    SwipeRow* row = page->list()->swipeRows().first();
    const QPoint pointer(30, 12);
    QTest::mouseClick(row->row(), Qt::RightButton, {}, pointer);
    drainEvents();
    auto* menu = qobject_cast<AppMenuRoute*>(top());
    ASSERT_TRUE(menu);
    // The pointer is given in the row's coordinates and the card sits elsewhere in the widget
    // tree, so both are mapped to the window to compare them.
    EXPECT_EQ(menu->card()->mapTo(window.get(), QPoint(0, 0)), row->row()->mapTo(window.get(), pointer));
    QStringList labels;
    bool deleteIsDestructive = false;
    for (AppMenuRow* entry : menu->findChildren<AppMenuRow*>()) {
        labels << entry->entry().label;
        if (entry->entry().label == QStringLiteral("Delete phone")) deleteIsDestructive = entry->entry().destructive;
    }
    EXPECT_EQ(labels, (QStringList{"Open subscription", "Renew", "Delete phone"}));
    EXPECT_TRUE(deleteIsDestructive);
    click(named(QStringLiteral("Open subscription")));
    SubscriptionScreen* opened = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (opened = shown<SubscriptionScreen>()) != nullptr; }));
    EXPECT_EQ(opened->phoneId(), id);
    EXPECT_FALSE(opened->openExtend());
}
