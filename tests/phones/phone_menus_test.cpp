#include "phone_actions_fixture.h"

#include "billing/subscription_screen.h"
#include "phones/device_detail_screen.h"
#include "phones/phone_menus.h"
#include "state/sharing_area.h"
#include "widgets/hover_ring.h"

#include <QImage>
#include <QMap>
#include <QScreen>

using namespace test;

namespace {


// Opens a menu at a fixed point of the pane and looks up ring entries by label. The two open
// helpers return void because ASSERT_TRUE can only be used in a function that returns nothing.
class PhoneMenus : public PhoneActionsTest {
protected:
    void openMenu(const QString& id) {
        detach(showDeviceMenu(pane(), id, pane()->mapToGlobal(QPoint(40, 40))), QStringLiteral("test"));
        drainEvents();
        ASSERT_TRUE(menu());
    }
    void openChosenMenu(const QStringList& ids, std::function<void()> onClear) {
        // onClear is handed over to the menu and runs when "Clear the choice" is picked, so
        // whatever a test's lambda captures must live as long as the menu.
        detach(showDevicesMenu(pane(), ids, pane()->mapToGlobal(QPoint(40, 40)), std::move(onClear)), QStringLiteral("test"));
        drainEvents();
        ASSERT_TRUE(menu());
    }
    static QStringList labels(const QList<RingAction>& ring) {
        QStringList out;
        for (const RingAction& action : ring) out << action.label;
        return out;
    }
    // The pointer leads into the list passed in, so callers keep that list in a variable while
    // they use it. An absent label gives nullptr, which the tests also use to show that an entry
    // is missing.
    static const RingAction* ringAction(const QList<RingAction>& ring, const QString& label) {
        for (const RingAction& action : ring)
            if (action.label == label) return &action;
        return nullptr;
    }
};

}  // namespace

// ---- Tap

TEST_F(PhoneMenus, ATapOpensThePageThatStandsInForAPhoneThatCannotOpen) {
    shareTeamPhone();
    struct Case {
        const char* what;
        QString id;
        QJsonObject state;
        bool subscription;   // else the detail page
    };
    // Expiry alone does not decide the page: an own phone leads to its subscription, while one
    // shared with me leads to its details, as maintenance does.
    const Case cases[] = {
        {"expired, own", shop, {{"state", "expired"}}, true},
        {"expired, shared with me", team, {{"state", "expired"}}, false},
        {"in maintenance", gaming, {{"state", "maintenance"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        phoneState(c.id, c.state);
        // Read before the tap, so that the comparison below shows that opening one of these pages
        // does not count as using the phone.
        const qint64 used = state.phones().device(c.id).recentUse;
        deviceTap(pane(), c.id);
        drainEvents();
        if (c.subscription) {
            ASSERT_TRUE(shown<SubscriptionScreen>());
            EXPECT_EQ(shown<SubscriptionScreen>()->phoneId(), c.id);
            EXPECT_FALSE(shown<SubscriptionScreen>()->openExtend());
        } else {
            ASSERT_TRUE(shown<DeviceDetailScreen>());
            EXPECT_EQ(shown<DeviceDetailScreen>()->phoneId(), c.id);
        }
        EXPECT_EQ(state.phones().device(c.id).recentUse, used);
        // Goes back to the first page so that the next case does not find this one's screen still
        // shown. The cast gives both branches of the conditional one pointer type.
        Navigator::of(c.subscription ? static_cast<QWidget*>(shown<SubscriptionScreen>()) : shown<DeviceDetailScreen>())->popToFirst();
        drainEvents();
    }
}

TEST_F(PhoneMenus, APhoneBeingSetUpIsHeldWithItsToastOnly) {
    phoneState(shop, {{"state", "provisioning"}, {"progress", 40}});
    const qint64 used = state.phones().device(shop).recentUse;
    deviceTap(pane(), shop);
    drainEvents();
    // The toast is the whole answer to the tap: neither page opens, and the time of last use stays
    // as it was.
    EXPECT_FALSE(toastText().isEmpty());
    EXPECT_EQ(state.phones().device(shop).recentUse, used);
    EXPECT_FALSE(shown<SubscriptionScreen>());
    EXPECT_FALSE(shown<DeviceDetailScreen>());
}

TEST_F(PhoneMenus, ARunningPhoneBecomesTheMostRecentlyUsedAndOpens) {
    const qint64 used = state.phones().device(work).recentUse;
    showPhonePage(pane(), work);
    // A POST for a stream session is the sign that the phone really opened. It comes after a
    // delay, hence the wait before the time of last use is compared.
    ASSERT_TRUE(waitUntil([&] { return streamSessions("POST") > 0; }));
    EXPECT_GT(state.phones().device(work).recentUse, used);
}

// ---- One phone's menu

TEST_F(PhoneMenus, AnOwnPhonesMenuPutsGroupsAfterTheFirstEntryAndTheRestInOrder) {
    openMenu(work);
    EXPECT_EQ(quickLabels(), (QStringList{"Open phone", "Restart", "Power off", "Rename", "Device settings"}));
    // The rows begin with the phone's name as a heading, so Files is the first entry and Groups
    // comes right after it.
    EXPECT_EQ(rowLabels(), (QStringList{"Work phone", "Files", "Groups", "Renew", "Sharing", "Transfer ownership",
                                        "Report a problem", "Reset & delete"}));
    EXPECT_EQ(menu()->card()->width(), 248);
}

TEST_F(PhoneMenus, ASharedPhonesMenuOffersLeavingAndNothingOfTheOwners) {
    shareTeamPhone();
    openMenu(team);
    // Compared with an own phone's menu, Rename is gone from the quick row, and Renew, Sharing,
    // Transfer ownership and Reset & delete from the rows. Leave this phone takes the last place.
    EXPECT_EQ(quickLabels(), (QStringList{"Open phone", "Restart", "Power off", "Device settings"}));
    EXPECT_EQ(rowLabels(), (QStringList{"Someone else's", "Files", "Groups", "Report a problem", "Leave this phone"}));
}

TEST_F(PhoneMenus, WithoutSharingTheMenuHasNoSharingRow) {
    // The 404 has to be scripted before the invitations are loaded, because that load is what
    // turns sharingAvailable() off. The menu comes last, since it reads this as it opens.
    standin().script("GET", "/v1/shares", QJsonArray{refusal(404, "unknown", "There is no such route.")});
    run(state.sharing().loadInvitations());
    ASSERT_FALSE(state.sharing().sharingAvailable());
    openMenu(work);
    EXPECT_FALSE(rowLabels().contains("Sharing"));
}

TEST_F(PhoneMenus, AReconnectingPhoneCannotBeRestartedPoweredOffOrBrowsed) {
    phoneState(work, {{"state", "reconnecting"}});
    openMenu(work);
    for (const char* label : {"Restart", "Power off", "Files", "Open phone"}) EXPECT_FALSE(enabled(label)) << label;
    EXPECT_TRUE(enabled("Device settings"));
    closeModals();
    const QList<RingAction> ring = deviceRingActions(pane(), work);
    EXPECT_EQ(labels(ring), (QStringList{"Settings", "Power off", "Restart", "Files", "Rename", "Report a problem", "More"}));
    // The ring has no separate disabled flag in these checks: an entry that cannot be used keeps
    // its place and label but has an empty onPressed.
    for (const char* label : {"Power off", "Restart", "Files"}) EXPECT_FALSE(ringAction(ring, label)->onPressed) << label;
}

TEST_F(PhoneMenus, WhatTheMenuOffersIsReadAsItOpens) {
    openMenu(work);
    phoneState(work, {{"state", "offline"}});
    EXPECT_TRUE(enabled("Restart"));   // still as it was when the menu opened
}

TEST_F(PhoneMenus, AChosenEntryStartsItsAction) {
    openMenu(work);
    choose("Restart");
    // Restart asks first. The request is sent only after confirm(), so the question has to be
    // there before it is answered.
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    confirm();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", "/v1/devices/ph-1001/restart") == 1; }));
}

TEST_F(PhoneMenus, RenewOpensThePhonesSubscriptionPageWithoutTheExtendSheet) {
    openMenu(work);
    choose("Renew");
    ASSERT_TRUE(waitUntil([&] { return shown<SubscriptionScreen>() != nullptr; }));
    EXPECT_EQ(shown<SubscriptionScreen>()->phoneId(), work);
    EXPECT_FALSE(shown<SubscriptionScreen>()->openExtend());
}

TEST_F(PhoneMenus, WithoutAPositionTheMenuOpensAtTheViewOnceItHasAPlaceShownOrNot) {
    // Where the card lies for a menu opened at the global point `at`, and for one opened from `view` unplaced.
    const auto cardAt = [&](QWidget* view, std::optional<QPoint> at) {
        detach(showDeviceMenu(view, work, at), "test");
        drainEvents();
        EXPECT_TRUE(menu());
        const QPoint where = menu() ? menu()->card()->pos() : QPoint();
        closeModals();
        return where;
    };
    auto* placed = new QWidget(pane());
    // Geometry set by hand gives the widget a place although it is hidden, so the menu should open
    // at its top left corner.
    placed->setGeometry(120, 80, 10, 10);
    placed->hide();
    EXPECT_EQ(cardAt(placed, std::nullopt), cardAt(placed, placed->mapToGlobal(QPoint(0, 0))));
    auto* unplaced = new QWidget(pane());
    unplaced->hide();
    // A widget that was never laid out has no place to offer, so the menu falls back to the top
    // left of the screen.
    EXPECT_EQ(cardAt(unplaced, std::nullopt), cardAt(unplaced, pane()->screen()->geometry().topLeft()));
    // Keeps the two checks above meaningful: if both positions came out the same, they could not
    // tell the widget's place from the fallback.
    EXPECT_NE(cardAt(placed, std::nullopt), cardAt(unplaced, std::nullopt));
}

// ---- The ring

TEST_F(PhoneMenus, TheRingOffersStartOnlyToAPhoneThatCanStart) {
    struct Case {
        const char* what;
        const char* status;
        bool startable;
    };
    const Case cases[] = {{"suspended", "suspended", true}, {"expired", "expired", false}, {"offline", "offline", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        phoneState(shop, {{"state", c.status}});
        const QList<RingAction> ring = deviceRingActions(pane(), shop);
        ASSERT_TRUE(ringAction(ring, "Start"));
        // Start takes the place of Power off for these states. An expired phone still shows Start,
        // but with nothing behind it.
        EXPECT_FALSE(ringAction(ring, "Power off"));
        EXPECT_EQ(bool(ringAction(ring, "Start")->onPressed), c.startable);
    }
}

TEST_F(PhoneMenus, TheRingOfASharedPhoneHasNoRenameAndAnUnknownPhoneNoRing) {
    shareTeamPhone();
    EXPECT_FALSE(labels(deviceRingActions(pane(), team)).contains("Rename"));
    // An unknown id yields an empty list, not a ring of disabled entries.
    EXPECT_TRUE(deviceRingActions(pane(), "ph-none").isEmpty());
}

TEST_F(PhoneMenus, TheRingsMoreOpensTheMenuUnderItsButton) {
    const QList<RingAction> ring = deviceRingActions(pane(), work);
    const QRect button(300, 200, 36, 36);
    ringAction(ring, "More")->onPressed(button);
    drainEvents();
    ASSERT_TRUE(menu());
    // The card lines up with the button's left edge at 300 and starts 4 below its lower edge: 200
    // + 36 + 4 = 240.
    EXPECT_EQ(menu()->card()->mapTo(window.get(), QPoint(0, 0)), QPoint(300, 240));
}

// ---- Several phones' menu

TEST_F(PhoneMenus, TheChosenPhonesMenuCountsWhatEachActionTakes) {
    // The unknown id is dropped before anything is counted, so four ids make 3 phones. Of those,
    // shop and gaming can be started, and only work can be restarted or powered off.
    openChosenMenu({work, shop, gaming, "ph-none"}, [] {});
    EXPECT_EQ(quickLabels(), (QStringList{"Start 2 phones", "Restart 1 phone", "Power off 1 phone"}));
    EXPECT_EQ(rowLabels(), (QStringList{"3 phones chosen", "Renew 3 phones", "Groups", "Share 3 phones", "Transfer 3 phones",
                                        "Clear the choice"}));
    EXPECT_TRUE(enabled("Start 2 phones"));
}

// The quick row shows icons only: starting and powering off must not look alike.
TEST_F(PhoneMenus, TheChosenPhonesQuickRowGivesEachActionItsOwnIcon) {
    openChosenMenu({work, shop}, [] {});
    QMap<QString, QImage> faces;
    const QList<PressScale*> buttons = menu()->list()->quickButtons();
    ASSERT_FALSE(buttons.isEmpty());
    for (PressScale* button : buttons) {
        // The row shares its width out to a pixel; at one size only the icons can tell them apart.
        button->resize(buttons.first()->size());
        // A disabled or focused button may be drawn differently, which would make two equal icons
        // look distinct. Both are ruled out before the picture is taken.
        ASSERT_TRUE(button->isEnabled()) << button->semanticLabel().toStdString();
        ASSERT_FALSE(button->hasFocus()) << button->semanticLabel().toStdString();
        faces.insert(button->semanticLabel(), button->grab().toImage());
    }
    const QStringList labels = faces.keys();
    // Compares each pair once: three buttons give three comparisons.
    for (qsizetype i = 0; i < labels.size(); ++i)
        for (qsizetype j = i + 1; j < labels.size(); ++j)
            EXPECT_TRUE(faces[labels[i]] != faces[labels[j]]) << labels[i].toStdString() << " / " << labels[j].toStdString();
}

TEST_F(PhoneMenus, NothingToRestartDisablesRestartAndPowerOff) {
    openChosenMenu({shop, gaming}, [] {});
    // An action that fits none of the chosen phones stays in the menu with a count of 0 and is
    // disabled, not left out.
    EXPECT_FALSE(enabled("Restart 0 phones"));
    EXPECT_FALSE(enabled("Power off 0 phones"));
}

TEST_F(PhoneMenus, WithoutSharingShareIsDisabledWhateverItsCount) {
    standin().script("GET", "/v1/shares", QJsonArray{refusal(404, "unknown", "There is no such route.")});
    run(state.sharing().loadInvitations());
    openChosenMenu({work, shop}, [] {});
    // The label still counts both phones; it is the missing sharing route that disables the entry.
    // Transfer does not depend on that route.
    EXPECT_FALSE(enabled("Share 2 phones"));
    EXPECT_TRUE(enabled("Transfer 2 phones"));
}

TEST_F(PhoneMenus, ClearingTheChoiceRunsOnlyTheClearAction) {
    int cleared = 0;
    openChosenMenu({work, shop}, [&] { ++cleared; });
    // Counted once the menu is open, so that only requests caused by the choice itself would show
    // up as a difference.
    const int before = standin().requests().size();
    choose("Clear the choice");
    EXPECT_EQ(cleared, 1);
    EXPECT_FALSE(top());
    EXPECT_EQ(standin().requests().size(), before);
}

TEST_F(PhoneMenus, ClosingTheChosenMenuWithoutAChoiceDoesNothing) {
    int cleared = 0;
    openChosenMenu({work, shop}, [&] { ++cleared; });
    closeModals();
    drainEvents();
    EXPECT_EQ(cleared, 0);
}

TEST_F(PhoneMenus, AChosenBatchRunsOverTheKnownPhones) {
    int cleared = 0;
    openChosenMenu({shop, gaming, "ph-none"}, [&] { ++cleared; });
    choose("Start 2 phones");
    // The unknown id is out of the batch as well: the label and the toast both say 2, and no
    // request is sent for it.
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Starting 2 phones."; }));
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1002/start"), 1);
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1003/start"), 1);
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-none/start"), 0);
    EXPECT_EQ(cleared, 0);   // only a transfer that went through clears the choice
}

TEST_F(PhoneMenus, ClearingFromARightClickEmptiesTheChoiceAndFromActionsEndsChoosing) {
    pane()->startChoosing();
    pane()->clickTile(work, Qt::NoModifier);
    pane()->clickTile(shop, Qt::NoModifier);
    // The menu of a right click on a chosen tile. Clearing from here leaves choosing on, and the
    // second half relies on that: its plain clicks choose tiles only because the mode is still
    // active.
    pane()->tileMenu(work, pane()->mapToGlobal(QPoint(40, 40)));
    drainEvents();
    choose("Clear the choice");
    EXPECT_EQ(pane()->choice().count(), 0);
    EXPECT_TRUE(pane()->choice().choosing());

    pane()->clickTile(work, Qt::NoModifier);
    pane()->clickTile(shop, Qt::NoModifier);
    // The same menu reached from the pane's actions; clearing from here also ends choosing.
    pane()->chosenMenu(pane());
    drainEvents();
    choose("Clear the choice");
    EXPECT_EQ(pane()->choice().count(), 0);
    EXPECT_FALSE(pane()->choice().choosing());
}
