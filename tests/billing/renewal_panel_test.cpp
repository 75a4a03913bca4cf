#include "billing_fixture.h"

#include "billing/renewal_panel.h"
#include "billing/renew_sheet.h"
#include "billing/subscription_screen.h"
#include "phones/devices_banners.h"
#include "phones/devices_screen.h"
#include "support/notifications_screen.h"
#include "state/subscriptions_area.h"
#include "storage/file_key_value_store.h"
#include "storage/local_store.h"
#include "util/iso_time.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/app_text_button.h"

#include "support/test_clock.h"
#include "support/whole_text.h"

#include <QJsonDocument>

using namespace test;

namespace {

const QString panelWork = QStringLiteral("ph-1001");   // a month of Cloud ($9.99)
const QString panelShop = QStringLiteral("ph-1002");   // a week of Lite ($1.96)
const QString panelRig = QStringLiteral("ph-1003");    // a quarter of Gaming
// The week's price in cents, on which the shortfalls below rest: with a balance of -100 the phone
// is 196 + 100 = 296 cents short.
constexpr qint64 panelShopWeekCents = 196;

// A seed phone at the stand-in: its state, the days to its paid end (parts of a day count; the
// client reads whole days from its own, later, clock) and its renewal switch.
struct PanelPhone {
    // The defaults describe a phone that needs nothing: online, 20 days left and renewing itself.
    // An empty {} passed to setPhones therefore keeps that phone off the list.
    const char* state = "online";
    double renewsInDays = 20;
    bool autoRenew = true;
};

class RenewalPanelTest : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        // A function-local static is initialised once per process, so the store is installed for
        // the first test and later ones find it in place.
        static const bool storeInstalled = [] {
            LocalStore::use(std::make_unique<FileKeyValueStore>());
            return true;
        }();
        Q_UNUSED(storeInstalled);
    }
    void TearDown() override {
        // Standalone panels go first, while the state their scopes refer to and the test clock
        // still exist.
        hosts.clear();
        window.reset();   // the panel's tick is the test clock's
        clock.reset();
        BillingTest::TearDown();
    }

    // Signed in with the shell on Devices; from here on time moves only when the test says.
    void start() {
        enter();
        clock = std::make_unique<TestClock>();
        clock->setNow(QDateTime::currentDateTime());
    }
    DevicesScreen* pane() const { return qobject_cast<DevicesScreen*>(shell->sectionPage(ShellTab::devices)); }
    // Null while the pane or its panel doesn't exist. The banners can drop the panel and make a
    // new one, so fetch it again after a change and don't hold on to an old pointer.
    RenewalPanel* panel() const { return pane() ? pane()->banners()->renewalPanel() : nullptr; }
    // The pane's panel once it has read its snoozes.
    RenewalPanel* readPanel() {
        // Snoozes are read asynchronously. Before that is done, the list of shown phones can't yet
        // reflect them.
        EXPECT_TRUE(waitUntil([&] { return panel() && panel()->snoozeRead(); }));
        drainEvents();
        return panel();
    }
    QStringList shownIds(const RenewalPanel* of) const {
        QStringList ids;
        if (of)
            for (const RozorOdive& phone : of->shownPhones()) ids << phone.id;
        return ids;
    }

    void setPhone(const QString& id, const PanelPhone& to) {
        standin().control("phone_state", QJsonObject{{"id", id}, {"state", to.state}, {"renews_in_days", to.renewsInDays},
                                                     {"auto_renew", to.autoRenew}});
    }
    // Every phone as given, the list read again after the change.
    void setPhones(const PanelPhone& work, const PanelPhone& shop, const PanelPhone& rig) {
        setPhone(panelWork, work);
        setPhone(panelShop, shop);
        setPhone(panelRig, rig);
        reread();
    }
    void reread() {
        // A read already under way may have left before the change: ours must start after it.
        ASSERT_TRUE(waitUntil([&] { return !state.phones().refreshingDevices(); }));
        // Waits for the new list, so a caller can look at the state as soon as this returns.
        run(state.phones().refreshDevices());
        drainEvents();
    }
    void setBalance(qint64 cents) {
        standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", cents}});
        run(state.wallet().loadWallet());
        drainEvents();
    }
    static QStringList idsOf(const QList<RozorOdive>& phones) {
        QStringList ids;
        for (const RozorOdive& phone : phones) ids << phone.id;
        return ids;
    }

    // A panel of its own over the signed-in state, `width` wide, given these phones.
    RenewalPanel* standalone(QList<RozorOdive> phones, int width, bool withTopUp = true) {
        // The host owns both the scope and the panel and is itself kept in hosts until TearDown,
        // so the returned pointer stays good for the whole test.
        auto host = std::make_unique<QWidget>();
        // The panel is not handed the state, so the scope has to be on its host before the panel
        // is built.
        new AppScope(state, host.get());
        RenewalPanel::Actions actions;
        actions.onRenew = [this](const RozorOdive& phone) { renewed << phone.id; };
        // Left empty when top-ups are not offered; a row short of money then shows "Renew" in
        // place of "Top up".
        if (withTopUp) actions.onTopUp = [this](qint64 cents) { toppedUp << cents; };
        actions.onShowAll = [this] { ++showAll; };
        auto* made = new RenewalPanel(std::move(phones), std::move(actions), host.get());
        host->resize(width, 600);
        // Just the width is set; the height stays what the panel chose.
        made->resize(width, made->height());
        host->show();
        hosts.push_back(std::move(host));
        EXPECT_TRUE(waitUntil([&] { return made->snoozeRead(); }));
        drainEvents();
        return made;
    }
    // Copies of the seed's Shop, each its own phone.
    QList<RozorOdive> shops(int count, bool autoRenew = false) {
        QList<RozorOdive> phones;
        for (int i = 0; i < count; ++i) {
            // The pointer is followed unchecked, so the seed's Shop must already be in the state:
            // call start() first.
            RozorOdive phone = *state.phones().deviceOrNull(panelShop);
            // Ids run from shop-1 upwards, so the copies count as different phones.
            phone.id = QStringLiteral("shop-%1").arg(i + 1);
            phone.name = QStringLiteral("Shop %1").arg(i + 1);
            phone.autoRenew = autoRenew;
            phones << phone;
        }
        return phones;
    }

    // The open menu of the panel, and choosing in it.
    AppMenuRoute* menu() const { return qobject_cast<AppMenuRoute*>(top()); }
    // Leaves at the first entry with that label. The assertions return from this helper alone, so
    // a caller carries on after a failure here.
    void choose(const QString& label) {
        ASSERT_TRUE(menu());
        for (AppMenuRow* row : menu()->list()->findChildren<AppMenuRow*>())
            if (row->entry().label == label) return click(row);
        FAIL() << "no entry " << label.toStdString();
    }
    // Takes the phone's name, not its id, because the button is found by its accessible name, such
    // as "Hide Shop". It waits for the menu to open and then to close, so two calls in a row don't
    // meet each other's menu.
    void hideThrough(const QString& name, const QString& entry) {
        click(named(QStringLiteral("Hide ") + name));
        ASSERT_TRUE(waitUntil([&] { return menu() != nullptr; }));
        drainEvents();
        choose(entry);
        ASSERT_TRUE(waitUntil([&] { return menu() == nullptr; }));
        drainEvents();
    }
    ToastCard* toast() const { return qobject_cast<ToastCard*>(Toast::current()); }
    void undo() {
        ASSERT_TRUE(toast() && toast()->action());
        EXPECT_EQ(toast()->action()->faceText(), "Undo");
        toast()->action()->activate();
        drainEvents();
    }

    // What "renewal_snooze_v2" holds, once what was written last is on disk.
    QJsonObject storedRows() {
        const std::optional<QString> text = run(LocalStore::read(LocalStore::renewalSnooze));
        // Nothing stored and stored rows that are empty both come back as an empty object.
        if (!text) return {};
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
        EXPECT_TRUE(document.isObject()) << text->toStdString();
        EXPECT_EQ(document.object().keys(), QStringList{"rows"});
        return document.object().value("rows").toObject();
    }
    void store(const QString& text) { run(LocalStore::write(LocalStore::renewalSnooze, text)); }
    // A snooze is stored under the phone's id, an @ and its paid end. Paying further moves the
    // end, so the old key no longer matches. The phone must be in the state, for the pointer is
    // not checked.
    QString tokenOf(const QString& id) const {
        return id + u'@' + isoTimeText(state.phones().deviceOrNull(id)->paidUntil);
    }

    std::unique_ptr<TestClock> clock;
    // Filled by standalone() and emptied first in TearDown. The newest panel is in the last one.
    std::vector<std::unique_ptr<QWidget>> hosts;
    QStringList renewed;
    QList<qint64> toppedUp;
    int showAll = 0;
};

}  // namespace

// ---- Which phones

TEST_F(RenewalPanelTest, RenewalsOfListsExpiredFirstThenTheNearestEndsThatNeedTheUser) {
    start();
    // The three phones stand in account order, which is the order expected wherever neither days
    // nor ends decide.
    struct Case {
        const char* what;
        PanelPhone work, shop, rig;
        qint64 balance;
        QStringList expected;
    };
    const PanelPhone far;
    // Days are cut to whole ones: 2.5 reads as 2 and is listed, 4.5 reads as 4 and is not. Shop
    // costs 196 cents, so a balance of 500 covers it and 100 doesn't. In the sorting case 1.5
    // reads as 1 and comes first, while 2.5 and 2.6 both read as 2, so the earlier end puts the
    // rig before the work phone.
    const Case cases[] = {
        {"renewing itself, the balance covering it, 2 days left", far, {"online", 2.5, true}, far, 500, {}},
        {"auto-renew off, 2 days left", far, {"online", 2.5, false}, far, 500, {panelShop}},
        {"renewing itself, the balance short, 2 days left", far, {"online", 2.5, true}, far, 100, {panelShop}},
        {"a balance below zero is short", far, {"online", 2.5, true}, far, -50, {panelShop}},
        {"auto-renew off, 4 days left", far, {"online", 4.5, false}, far, 500, {}},
        {"the last day, its end ahead", far, {"online", 0.5, false}, far, 500, {panelShop}},
        {"the paid end passed, not expired yet", far, {"online", -0.5, false}, far, 500, {}},
        {"expired first, in account order, whatever their dates",
         {"expired", -1, true}, {"online", 0.5, false}, {"expired", -3, true}, 500, {panelWork, panelRig, panelShop}},
        {"fewer days first, then the earlier end",
         {"online", 2.6, false}, {"online", 1.5, false}, {"online", 2.5, false}, 500, {panelShop, panelRig, panelWork}},
        {"the same end keeps account order",
         {"online", 2.5, false}, {"online", 1.5, false}, {"online", 2.5, false}, 500, {panelShop, panelWork, panelRig}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setBalance(c.balance);
        setPhones(c.work, c.shop, c.rig);
        EXPECT_EQ(idsOf(RenewalPanel::renewalsOf(state)), c.expected);
    }

    // Hidden for good: not listed, whatever it needs.
    run(state.subscriptions().setRenewalHidden(panelShop, true));
    // The last case still stands, in which the three phones were listed with Shop first. Hiding
    // Shop takes it out and leaves the others in their order.
    EXPECT_EQ(idsOf(RenewalPanel::renewalsOf(state)), (QStringList{panelWork, panelRig}));
}

TEST_F(RenewalPanelTest, WithoutAWalletOnlyPhonesThatEndByThemselvesAreListed) {
    start();
    // Shop renews itself and would need the balance; the rig's renewal is off, so it ends whatever
    // the wallet holds.
    setPhones({}, {"online", 2.5, true}, {"online", 1.5, false});
    // A 404 for the wallet makes the client treat it as not offered, which is different from an
    // empty one.
    standin().script("GET", "/v1/billing/wallet", QJsonArray{refusal(404, "unknown", "No such route.")});
    run(state.wallet().loadWallet());
    ASSERT_FALSE(state.wallet().walletAvailable());
    // Nothing is short of a wallet that is not offered.
    EXPECT_EQ(idsOf(RenewalPanel::renewalsOf(state)), QStringList{panelRig});
}

// ---- The panel's rows

TEST_F(RenewalPanelTest, EachRowActsOnWhatItsPhoneNeedsAndThePanelTakesTheMostUrgentTone) {
    start();
    setBalance(-100);
    RozorOdive shop = *state.phones().deviceOrNull(panelShop);
    // Set by hand, because a standalone panel takes its phones as given and these copies never
    // pass through a reread.
    shop.daysLeft = 2;
    RozorOdive expired = shop;
    expired.id = QStringLiteral("gone-1");
    expired.name = QStringLiteral("Archive");
    expired.status = DeviceStatus::expired;
    RozorOdive off = shop;
    off.id = QStringLiteral("off-1");
    off.name = QStringLiteral("Weekend");
    off.autoRenew = false;

    struct Case {
        const char* what;
        QList<RozorOdive> phones;
        bool withTopUp;
        QStringList pills;
        RenewalNeed tone;
    };
    // Short of money gives "Top up" if that action exists and "Renew" otherwise. Renewal switched
    // off and expired both give "Renew". One expired phone is enough to turn the whole panel's
    // tone to stopped, even as the last of three.
    const Case cases[] = {
        {"short, with top-ups", {shop}, true, {"Top up"}, RenewalNeed::topUp},
        {"short, without top-ups", {shop}, false, {"Renew"}, RenewalNeed::act},
        {"auto-renew off", {off}, true, {"Renew"}, RenewalNeed::act},
        {"expired among others", {shop, off, expired}, true, {"Top up", "Renew", "Renew"}, RenewalNeed::stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenewalPanel* made = standalone(c.phones, 900, c.withTopUp);
        QStringList pills;
        // A row without a pill adds an empty string, so it shows as a difference in the lists and
        // not as a crash.
        for (RenewalRow* row : made->rows()) pills << (row->pill() ? row->pill()->label() : QString());
        EXPECT_EQ(pills, c.pills);
        EXPECT_EQ(made->tone(), c.tone);
    }

    // The debt adds to the price: $1.96 for the week and the $1.00 owed.
    RenewalPanel* short1 = standalone({shop}, 900);
    RenewalRow* row = short1->rows().value(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusText(), "$2.96 short");
    click(row->pill());
    // The pill passes on the whole shortfall of 296 cents, not just the week's price.
    EXPECT_EQ(toppedUp, QList<qint64>{panelShopWeekCents + 100});
    // A click on the row itself asks for a renewal, even though its pill offers a top-up.
    click(row);
    EXPECT_EQ(renewed, QStringList{"ph-1002"});
}

TEST_F(RenewalPanelTest, ThreeRowsAtMostAndTheRestBehindOneButton) {
    start();
    struct Case {
        int phones;
        int rows;
        const char* more;
    };
    // The button counts what the three rows leave out: 4 - 3 = 1 with the singular wording, 5 - 3
    // = 2 with the plural.
    const Case cases[] = {{3, 3, nullptr}, {4, 3, "And 1 more phone"}, {5, 3, "And 2 more phones"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phones);
        RenewalPanel* made = standalone(shops(c.phones), 900);
        EXPECT_EQ(made->rows().size(), c.rows);
        // shownPhones also counts the phones behind the button, unlike rows().
        EXPECT_EQ(made->shownPhones().size(), c.phones);
        if (!c.more) {
            EXPECT_FALSE(made->moreButton() && made->moreButton()->isVisible());
            continue;
        }
        ASSERT_TRUE(made->moreButton());
        EXPECT_EQ(made->moreButton()->label(), c.more);
        EXPECT_EQ(findNamed(*made, c.more), made->moreButton());
    }
    const int before = showAll;
    // The last host holds the panel with five phones, the latest one made in the loop.
    click(hosts.back()->findChild<RenewalPanel*>()->moreButton());
    EXPECT_EQ(showAll, before + 1);
}

TEST_F(RenewalPanelTest, FromAThousandPixelsSeveralRowsStandInThreeEqualColumns) {
    start();
    struct Case {
        int width;
        int phones;
        bool columns;
    };
    // Columns need both a width of at least 1000 and more than one phone: 999 with three phones
    // stays stacked, and so does 1000 with one.
    const Case cases[] = {{999, 3, false}, {1000, 1, false}, {1000, 2, true}, {1000, 3, true}, {1400, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 px, %2 phones").arg(c.width).arg(c.phones).toStdString());
        RenewalPanel* made = standalone(shops(c.phones), c.width);
        ASSERT_EQ(made->width(), c.width);
        EXPECT_EQ(made->inColumns(), c.columns);
        const QList<RenewalRow*> rows = made->rows();
        ASSERT_FALSE(rows.isEmpty());
        if (c.columns) {
            // Each row keeps a third, a missing one leaving its column empty.
            for (RenewalRow* row : rows) {
                EXPECT_EQ(row->width(), rows.front()->width());
                EXPECT_EQ(row->y(), rows.front()->y());
                // Two phones at 1000 px still get about 333 px each and not 500. The tolerance of
                // 6 leaves room for rounding and the gaps.
                EXPECT_NEAR(row->width(), c.width / 3.0, 6);
            }
            // QRect::right() is the last pixel inside, x + width - 1. A row at 0 that is 333 wide
            // ends at 332, so the next one starting at 334 leaves a single pixel between them.
            for (qsizetype i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i]->x(), rows[i - 1]->geometry().right() + 2);
        } else {
            for (qsizetype i = 1; i < rows.size(); ++i) {
                EXPECT_EQ(rows[i]->x(), rows.front()->x());
                EXPECT_GT(rows[i]->y(), rows[i - 1]->geometry().bottom());
                EXPECT_GT(rows[i]->width(), c.width - 20);
            }
        }
        EXPECT_GE(made->height(), rows.back()->geometry().bottom());
    }
}

TEST_F(RenewalPanelTest, InThreeColumnsEveryDateAndPriceShowsWhole) {
    start();
    RozorOdive rig = *state.phones().deviceOrNull(panelShop);
    rig.id = QStringLiteral("rig-1");
    rig.name = QStringLiteral("Launch rig");
    rig.daysLeft = 2;
    // Lies between the two balances used below: 20000 cents cover it, 500 don't.
    rig.priceCents = 9117;
    rig.paidUntil = QDateTime(QDate(2026, 12, 17), QTime(12, 0));
    RozorOdive archive = rig;
    archive.id = QStringLiteral("gone-1");
    archive.name = QStringLiteral("Photo backup");
    archive.status = DeviceStatus::expired;
    // An expired row shows this date and not the paid end, hence "Data kept until Dec 23" beside
    // the Dec 17 of the others.
    archive.retainedUntil = QDateTime(QDate(2026, 12, 23), QTime(12, 0));
    RozorOdive weekend = rig;
    weekend.id = QStringLiteral("off-1");
    weekend.name = QStringLiteral("Weekend phone");
    weekend.autoRenew = false;

    // Both widths are in the range for columns; 1000 is the narrowest that has them.
    for (const int width : {1000, 1100}) {
        SCOPED_TRACE(width);
        // Laid out first while the balance covers the rig: once it falls short, its row gains a
        // pill and the rows must grow for the narrower dates.
        setBalance(20000);
        RenewalPanel* made = standalone({archive, rig, weekend}, width);
        // The panel is already laid out, so this tests the change in place: the rig's row must
        // gain its pill and still have room for its texts.
        setBalance(500);
        ASSERT_TRUE(made->inColumns());
        const QList<RenewalRow*> rows = made->rows();
        ASSERT_EQ(rows.size(), 3);
        ASSERT_TRUE(rows[1]->pill());
        EXPECT_EQ(rows[1]->pill()->label(), "Top up");
        const QStringList dates{"Data kept until Dec 23", "Renews Dec 17 · $91.17", "Ends Dec 17 · $91.17"};
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // simplified() turns line breaks and runs of spaces into single spaces, so it doesn't
            // matter where the dates wrap.
            EXPECT_EQ(rows[i]->datesText().simplified(), dates[i]);
            for (const StyledText* text : rows[i]->findChildren<StyledText*>()) {
                // The name is the user's own and may give way to an ellipsis; nothing else may.
                if (text->isVisibleTo(rows[i]) && text->text() != rows[i]->nameText()) EXPECT_TRUE(shownWhole(text, made));
            }
        }
    }
}

// ---- In the phones pane

TEST_F(RenewalPanelTest, ThePaneShowsThePanelAsOneContainerAndItsRowsOpenTheSubscription) {
    start();
    setBalance(500);
    setPhones({}, {"online", 2.5, false}, {});
    RenewalPanel* made = readPanel();
    ASSERT_TRUE(made);
    EXPECT_EQ(named("Renewals"), made);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(made);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Grouping);
    EXPECT_TRUE(pane()->banners()->isVisible());

    // The row itself, away from its pill.
    RenewalRow* row = made->rows().value(0);
    ASSERT_TRUE(row);
    // Half the row's height in from its left edge and halfway down, which keeps the click off the
    // pill and tests the row's own action.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->height() / 2, row->height() / 2));
    SubscriptionScreen* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = shown<SubscriptionScreen>()) != nullptr; }));
    EXPECT_EQ(page->phoneId(), panelShop);
    EXPECT_TRUE(waitUntil([&] { return page->showsPhone(); }));
    drainEvents();
    EXPECT_EQ(shown<RenewSheet>(), nullptr);   // the page alone: the renew sheet waits for the user
}

TEST_F(RenewalPanelTest, ThePanesShowAllOpensTheNotifications) {
    start();
    setPhones({"online", 1.5, false}, {"online", 2.5, false}, {"online", 1.5, false});
    // The seed phones fill the three rows, so a fourth is generated to bring up the button.
    const QJsonObject generated = standin().control("phones/generate", QJsonObject{{"account", "demo@orvane.example"}, {"count", 1}});
    const QString extra = generated["ids"].toArray().first().toString();
    setPhone(extra, {"online", 2.5, false});
    // One reread is enough for the new phone as well as its changed end.
    reread();
    RenewalPanel* made = readPanel();
    ASSERT_TRUE(made && made->moreButton() && made->moreButton()->isVisible());
    EXPECT_EQ(made->moreButton()->label(), "And 1 more phone");
    click(made->moreButton());
    EXPECT_TRUE(waitUntil([&] { return shown<NotificationsScreen>() != nullptr; }));
}

TEST_F(RenewalPanelTest, NotNowHidesThePhoneUntilTomorrowUnderItsPaidEndAndUndoBringsItBack) {
    start();
    setPhones({}, {"online", 2.5, false}, {});
    RenewalPanel* made = readPanel();
    ASSERT_TRUE(made && made->isVisible());

    // The menu hangs 180 px left of the hide button's lower right corner, 4 px below it.
    QWidget* hide = named("Hide Shop");
    ASSERT_TRUE(hide);
    click(hide);
    ASSERT_TRUE(waitUntil([&] { return menu() != nullptr; }));
    drainEvents();
    const QPoint corner = hide->mapTo(hide->window(), QPoint(hide->width(), hide->height()));
    const QPoint card = menu()->card()->mapTo(hide->window(), QPoint(0, 0));
    // The card is 180 wide, so starting 180 to the left of the corner lines up its right edge with
    // the button's.
    EXPECT_EQ(card, QPoint(corner.x() - 180, corner.y() + 4));
    EXPECT_EQ(menu()->card()->width(), 180);
    choose("Not now");
    ASSERT_TRUE(waitUntil([&] { return menu() == nullptr; }));
    drainEvents();

    // The only phone: the whole panel goes.
    EXPECT_TRUE(made->shownPhones().isEmpty());
    // The panel still exists here and is merely hidden, unlike after "Never", which removes it.
    EXPECT_FALSE(made->isVisible());
    EXPECT_EQ(named("Renewals"), nullptr);
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->message(), "Shop is hidden until tomorrow");
    const QString token = tokenOf(panelShop);
    EXPECT_TRUE(token.endsWith(u'Z'));
    // The test clock stands still unless advanced, so the end of the snooze can be compared
    // exactly: now plus 86,400 seconds, one day.
    EXPECT_EQ(storedRows(), (QJsonObject{{token, isoTimeText(clock->now().addSecs(86'400))}}));

    undo();
    EXPECT_EQ(shownIds(panel()), QStringList{panelShop});
    EXPECT_EQ(named("Renewals"), panel());
    // Undo takes the row out of the store too. Otherwise a panel made later would read it and hide
    // the phone again.
    EXPECT_EQ(storedRows(), QJsonObject());
}

TEST_F(RenewalPanelTest, ASnoozeEndsWhileTheAppRuns) {
    start();
    setPhones({}, {"online", 2.5, false}, {});
    ASSERT_TRUE(readPanel());
    hideThrough("Shop", "Not now");
    ASSERT_TRUE(panel());
    EXPECT_FALSE(panel()->isVisible());

    // One millisecond short of the end the panel must still be hidden; the next step lands exactly
    // on the end, which already counts as over.
    clock->advance(RenewalPanel::snoozeFor - std::chrono::milliseconds(1));
    drainEvents();
    EXPECT_FALSE(panel()->isVisible());
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return panel()->isVisible(); }));
    EXPECT_EQ(shownIds(panel()), QStringList{panelShop});
    EXPECT_TRUE(panel()->isVisible());
}

TEST_F(RenewalPanelTest, ARenewedPhoneComesBackWhileOthersStayHidden) {
    start();
    setPhones({"online", 1.5, false}, {"online", 2.5, false}, {});
    ASSERT_TRUE(readPanel());
    hideThrough("Shop", "Not now");
    hideThrough("Work phone", "Not now");
    // Each phone has its own snooze, and hiding the second leaves the first in force.
    EXPECT_TRUE(panel()->shownPhones().isEmpty());
    EXPECT_EQ(storedRows().size(), 2);

    // Paid further: a new paid-until time, so the snooze no longer names it.
    setPhone(panelShop, {"online", 3.5, false});
    reread();
    // Shop's key changed with its paid end, while the work phone's did not, so that one stays
    // hidden. The 3.5 days also show that 3 whole days left are still near enough to be listed.
    EXPECT_EQ(shownIds(panel()), QStringList{panelShop});
}

TEST_F(RenewalPanelTest, NeverHidesThePhoneThroughTheStateWithAnUndoForFourSeconds) {
    start();
    setPhones({}, {"online", 2.5, false}, {});
    ASSERT_TRUE(readPanel());
    hideThrough("Shop", "Never");
    // "Never" goes into the subscriptions state and not into the snooze store, so it holds
    // whatever the paid end becomes.
    EXPECT_EQ(state.subscriptions().renewalHidden(), QStringList{panelShop});
    EXPECT_EQ(pane()->banners()->renewalPanel(), nullptr);
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->message(), "Shop's renewals won't show here");
    undo();
    EXPECT_TRUE(state.subscriptions().renewalHidden().isEmpty());
    // The panel was dropped, so this is a new one and its snoozes have to be read first.
    ASSERT_TRUE(readPanel());
    EXPECT_EQ(shownIds(panel()), QStringList{panelShop});

    hideThrough("Shop", "Never");
    ASSERT_TRUE(toast());
    // Checks both sides of the limit: the toast is still there a millisecond before its time is up
    // and goes when the time is reached.
    clock->advance(RenewalPanel::neverUndoFor - std::chrono::milliseconds(1));
    EXPECT_NE(toast(), nullptr);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(waitUntil([&] { return toast() == nullptr; }));
    // Letting the undo run out changes nothing: the phone stays hidden.
    EXPECT_EQ(state.subscriptions().renewalHidden(), QStringList{panelShop});
}

TEST_F(RenewalPanelTest, StoredSnoozesAreReadLeniently) {
    start();
    setPhones({}, {"online", 2.5, false}, {});
    const QString token = tokenOf(panelShop);
    const QDateTime now = clock->now();
    const QString tomorrowUtc = isoTimeText(now.toUTC().addSecs(86'400));
    const QString tomorrowLocal = isoTimeText(now.toLocalTime().addSecs(86'400));
    struct Case {
        const char* what;
        QString stored;
        bool snoozed;
    };
    // Wraps the members the way the panel stores them, as an object whose "rows" maps a key to an
    // end time.
    const auto rows = [](const QJsonObject& members) {
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"rows", members}}).toJson(QJsonDocument::Compact));
    };
    // A snooze counts only if its key names the current paid end and its value is a time still
    // ahead, written in UTC or local. Whatever can't be read that way counts as no snooze, so a
    // damaged store shows the phone and doesn't hide it.
    const Case cases[] = {
        {"until tomorrow, UTC", rows({{token, tomorrowUtc}}), true},
        {"until tomorrow, local", rows({{token, tomorrowLocal}}), true},
        {"microseconds", rows({{token, tomorrowLocal + QStringLiteral("250")}}), true},
        {"ended an hour ago", rows({{token, isoTimeText(now.addSecs(-3600))}}), false},
        {"a number", rows({{token, 12345}}), false},
        {"not a time", rows({{token, "tomorrow"}}), false},
        {"an earlier paid end", rows({{panelShop + QStringLiteral("@2020-01-01T00:00:00.000Z"), tomorrowUtc}}), false},
        {"rows not an object", QString::fromUtf8(QJsonDocument(QJsonObject{{"rows", QJsonArray{token}}}).toJson()), false},
        {"not JSON", QStringLiteral("{rows"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A panel made afresh reads what is stored.
        setPhone(panelShop, {"online", 20, false});
        reread();
        // The old panel must be gone before the store is written, because a panel reads its
        // snoozes once and would not notice the new text.
        ASSERT_EQ(panel(), nullptr);
        store(c.stored);
        // Has to give the same paid end as the one the token was built from, or the cases that
        // expect a snooze could not match.
        setPhone(panelShop, {"online", 2.5, false});
        reread();
        RenewalPanel* made = readPanel();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->shownPhones().isEmpty(), c.snoozed);
    }
}

TEST_F(RenewalPanelTest, SnoozesThatEndedAreDroppedWhenWritten) {
    start();
    setPhones({"online", 1.5, false}, {"online", 2.5, false}, {});
    const QString work = tokenOf(panelWork);
    // Thirty seconds ahead: still valid when the panel reads it, over once the clock has moved on
    // by a minute.
    const QDateTime soon = clock->now().addSecs(30);
    store(QString::fromUtf8(QJsonDocument(QJsonObject{{"rows", QJsonObject{{work, isoTimeText(soon)}}}}).toJson()));
    // The panel comes after the store was written: drop it and let it come again.
    setPhone(panelWork, {"online", 20, false});
    // With both phones far from their ends nothing is listed, so the panel goes away and the next
    // one reads the store afresh.
    setPhone(panelShop, {"online", 20, false});
    reread();
    setPhone(panelWork, {"online", 1.5, false});
    setPhone(panelShop, {"online", 2.5, false});
    reread();
    ASSERT_TRUE(readPanel());
    // Shows that the work phone's stored snooze was read and is in force before it is left to end.
    EXPECT_EQ(shownIds(panel()), QStringList{panelShop});

    clock->advance(std::chrono::minutes(1));
    drainEvents();
    hideThrough("Shop", "Not now");
    // Writing Shop's snooze drops the ended row of the work phone. Without the hiding in between
    // nothing would have been written.
    EXPECT_EQ(storedRows().keys(), QStringList{tokenOf(panelShop)});
}

TEST_F(RenewalPanelTest, TheMinuteTickRunsOnlyWhileAShownPhoneIsOnItsLastDay) {
    start();
    setPhones({}, {"online", 2.5, false}, {});
    ASSERT_TRUE(readPanel());
    // Two whole days are left, so no minutes are shown and no timer is needed.
    EXPECT_FALSE(panel()->ticking());

    // 0.02 days are 0.02 * 24 * 60 = 28.8 minutes, so the ring reads in minutes.
    setPhone(panelShop, {"online", 0.02, false});   // under half an hour
    reread();
    ASSERT_TRUE(panel()->ticking());
    EXPECT_TRUE(clock->firesIn(RenewalPanel::tickEvery));
    // The ring is kept across the tick, which is expected to update the row in place.
    CountdownRing* ring = panel()->rows().value(0)->ring();
    const QString before = ring->shownReading().value;
    ASSERT_TRUE(before.endsWith(u'm')) << before.toStdString();
    clock->advance(RenewalPanel::tickEvery);
    drainEvents();
    const int minutesBefore = before.chopped(1).toInt();
    // One tick takes one minute off, so 28m would become 27m.
    EXPECT_EQ(ring->shownReading().value, QString::number(minutesBefore - 1) + u'm');

    // Snoozed, it is no longer shown: nothing left to count.
    hideThrough("Shop", "Not now");
    EXPECT_FALSE(panel()->ticking());
}

TEST_F(RenewalPanelTest, AShortPhoneOffersATopUpOfItsShortfallOnlyWhileCardsCanAddMoney) {
    start();
    // Shop costs 196 cents, so 100 in the wallet leaves it 96 short.
    setBalance(100);
    setPhones({}, {"online", 2.5, true}, {});
    ASSERT_TRUE(readPanel());
    RenewalRow* row = panel()->rows().value(0);
    ASSERT_TRUE(row && row->pill());
    EXPECT_EQ(row->pill()->label(), "Top up");
    EXPECT_EQ(row->statusText(), "$0.96 short");
    click(row->pill());
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
    drainEvents();
    EXPECT_EQ(topUp()->chosenCents(), 499);   // the smallest amount that covers $0.96
    closeTop();

    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"card_payments_enabled", false}});
    run(state.wallet().loadWallet());
    drainEvents();
    ASSERT_FALSE(state.wallet().canAddMoney());
    // Fetched again, because the row found earlier may not have survived the wallet's change.
    row = panel()->rows().value(0);
    ASSERT_TRUE(row && row->pill());
    // The phone is still short, but with cards switched off a top-up can't help, so the pill falls
    // back to renewing.
    EXPECT_EQ(row->pill()->label(), "Renew");
}

TEST_F(RenewalPanelTest, AChangeThatLeavesWhatARowShowsLeavesTheRowUnpaintedAndAChangedBalanceRewordsItInPlace) {
    start();
    setBalance(-100);
    RozorOdive shop = *state.phones().deviceOrNull(panelShop);
    shop.daysLeft = 2;
    RenewalPanel* made = standalone({shop}, 900);
    RenewalRow* row = made->rows().value(0);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->statusText(), "$2.96 short");

    // Paints of the row or anything in it.
    struct Paints : QObject {
        QWidget* row = nullptr;
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* widget = qobject_cast<QWidget*>(watched);
            // The filter sits on the application and sees events for every object, so it counts
            // just the paints of the row and of widgets inside it. Returning false lets each event
            // go on to its receiver.
            if (event->type() == QEvent::Paint && widget && (widget == row || row->isAncestorOf(widget))) ++count;
            return false;
        }
    } paints;
    paints.row = row;
    // Installed after standalone() has drained its events, so the first painting of the panel is
    // not counted.
    qApp->installEventFilter(&paints);
    // Announces changes although no value changed. A panel that rebuilt or updated its rows on
    // each notice would repaint here.
    for (const StatePart part : {StatePart::wallet, StatePart::subscriptions, StatePart::session})
        state.notifyListeners(part);
    // Repaints are queued, so they have to be delivered before a count of zero means anything.
    drainEvents();
    EXPECT_EQ(paints.count, 0);

    setBalance(0);
    qApp->removeEventFilter(&paints);
    // The same row object is still there: a new balance rewords it and doesn't replace it. Without
    // the debt the shortfall is the plain price, 196 cents.
    EXPECT_EQ(made->rows().value(0), row);
    EXPECT_EQ(row->statusText(), "$1.96 short");
    EXPECT_GT(paints.count, 0);
}
