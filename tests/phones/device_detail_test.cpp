// The page of one phone against the stand-in: its primary action by state, its bar, panel and
// tiles, the layout by width, and how it leaves when its phone does.

#include "detail_fixture.h"

#include "billing/subscription_screen.h"
#include "desktop/exit_hold.h"
#include "desktop/phone_window_scope.h"
#include "phones/leave_gone_phone.h"
#include "phones/phone_menus.h"
#include "phones/proxy_tile.h"
#include "state/previews_area.h"
#include "support/test_clock.h"
#include "state/app_scope.h"
#include "theme/app_colors.h"
#include "util/detach.h"
#include "viewer/device_stage.h"
#include "widgets/app_icon_button.h"
#include "widgets/device_artwork.h"
#include "widgets/side_panel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using test::drainEvents;
using test::run;
using test::waitUntil;

namespace {

using DeviceDetail = test::DetailTest;

// The page of `id` alone in a shown window 800 wide, under `state`'s scope: its content is the
// window's width less the side margins.
std::unique_ptr<QWidget> pageAlone(AppState& state, const QString& id) {
    // The caller holds the window, and the layout and the page go with it as its children. The
    // scope is put in place before the page is added.
    auto host = std::make_unique<QWidget>();
    new AppScope(state, host.get());
    auto* layout = new QVBoxLayout(host.get());
    // A layout's default margins would narrow the page and shift the width at which it changes its
    // layout.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DeviceDetailScreen(id));
    host->resize(800, 1400);
    host->show();
    drainEvents();
    return host;
}

// One step of the primary button's table: the fields to set on the phone, then the label and
// enabled state the button must show.
struct PrimaryCase {
    const char* id;
    QJsonObject fields;
    const char* label;
    bool enabled;
};

TEST_F(DeviceDetail, ThePrimaryButtonFollowsThePhonesState) {
    shareOthersPhone();
    // Rows of the same phone follow one another without a reset, so each also tests the change
    // from the row before. The null reason is therefore spelled out after the two suspended rows.
    // The ph-2001 rows are a phone shared with this account: it cannot be renewed from here, so
    // its button reads Expired and is off, while both unpaid reasons read Not paid and can be
    // pressed.
    const PrimaryCase cases[] = {
        {"ph-1002", {{"state", "provisioning"}, {"progress", 30}}, "Setting up", false},
        {"ph-1002", {{"state", "expired"}}, "Renew", true},
        {"ph-1002", {{"state", "suspended"}, {"suspension_reason", "wallet_owing"}}, "Add money", true},
        {"ph-1002", {{"state", "suspended"}, {"suspension_reason", "dunning_exhausted"}}, "Pay renewal", true},
        {"ph-1002", {{"state", "online"}}, "Open phone", true},
        {"ph-1002", {{"state", "offline"}}, "Start", true},
        {"ph-1002", {{"state", "suspended"}, {"suspension_reason", QJsonValue::Null}}, "Start", true},
        {"ph-1002", {{"state", "reconnecting"}}, "Open phone", false},
        {"ph-2001", {{"state", "expired"}}, "Expired", false},
        {"ph-2001", {{"state", "suspended"}, {"suspension_reason", "wallet_owing"}}, "Not paid", true},
        {"ph-2001", {{"state", "suspended"}, {"suspension_reason", "dunning_exhausted"}}, "Not paid", true},
    };
    for (const PrimaryCase& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.label);
        // The page is kept as long as the phone stays the same, so an open page has to follow the
        // changes. `page` is null before the first row, which also leads here.
        if (!page || page->phoneId() != QLatin1String(c.id)) {
            shell->pane()->popToFirst();
            showPage(QString::fromLatin1(c.id));
        }
        phoneState(QString::fromLatin1(c.id), c.fields);
        drainEvents();
        EXPECT_EQ(primary()->label(), QString::fromLatin1(c.label));
        EXPECT_EQ(primary()->isEnabled(), c.enabled);
    }
}

TEST_F(DeviceDetail, AMaintenancePhonesTileOpensItsPage) {
    phoneState(QStringLiteral("ph-1002"), {{"state", "maintenance"}});
    deviceTap(pane(), QStringLiteral("ph-1002"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DeviceDetailScreen*>(shell->pane()->top()) != nullptr; }));
    // The tap opened this page, not showPage, so `page` is set by hand for primary() and the other
    // helpers that read it.
    page = qobject_cast<DeviceDetailScreen*>(shell->pane()->top());
    EXPECT_EQ(page->phoneId(), QStringLiteral("ph-1002"));
    EXPECT_EQ(primary()->label(), QStringLiteral("Start"));
    EXPECT_TRUE(primary()->isEnabled());
    click(page->findChild<detail::DetailBar*>()->backButton());
    // Depth 1 is the pane's first page alone, so Back has removed the phone's page.
    EXPECT_EQ(shell->pane()->depth(), 1);
}

TEST_F(DeviceDetail, AnOfflinePhoneStartsFromThePrimaryButton) {
    showPage(QStringLiteral("ph-1002"));
    ASSERT_EQ(primary()->label(), QStringLiteral("Start"));
    click(primary());
    EXPECT_TRUE(waitUntil([&] { return requests("POST", "/v1/devices/ph-1002/start") == 1; }));
    // The state moves to starting without waiting for the phone to be up. The button keeps its
    // label and is just switched off, so a second click cannot start it again.
    EXPECT_EQ(state.phones().deviceOrNull("ph-1002")->status, DeviceStatus::starting);
    EXPECT_EQ(primary()->label(), QStringLiteral("Start"));
    EXPECT_FALSE(primary()->isEnabled());   // starting is on its way
}

TEST_F(DeviceDetail, AReconnectingPhoneOffersRestartAndRefreshesItsPicture) {
    // Stands in for real time, so the long press below can be completed by advancing it and not by
    // waiting.
    TestClock clock;
    phoneState(QStringLiteral("ph-1001"), {{"state", "reconnecting"}});
    showPage(QStringLiteral("ph-1001"));
    auto* bar = page->findChild<detail::DetailBar*>();
    EXPECT_EQ(primary()->label(), QStringLiteral("Open phone"));
    EXPECT_FALSE(primary()->isEnabled());
    ASSERT_TRUE(bar->restartButton());
    EXPECT_TRUE(bar->restartButton()->isEnabled());
    ASSERT_TRUE(bar->powerOffButton());
    EXPECT_TRUE(bar->powerOffButton()->isVisible());
    // Power off stays in the bar but is disabled while the phone reconnects, whereas restart can
    // be used.
    EXPECT_FALSE(bar->powerOffButton()->isEnabled());

    PressScale* picture = panel()->picture();
    EXPECT_EQ(picture->semanticLabel(), QStringLiteral("Open Work phone"));
    QTest::mousePress(picture, Qt::LeftButton, {}, picture->rect().center());
    // The time has to pass between press and release. Without it the gesture would be a plain
    // click, not the long press that refreshes the picture.
    clock.advance(PressScale::longPressDelay);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, picture->rect().center());
    EXPECT_TRUE(waitUntil([&] { return toastText() == QLatin1String("Preview updated"); }));
    EXPECT_EQ(requests("POST", "/v1/devices/ph-1001/thumbnail/refresh"), 1);
}

TEST_F(DeviceDetail, AFailedPictureRefreshSaysThePhoneIsNotRunning) {
    TestClock clock;
    phoneState(QStringLiteral("ph-1001"), {{"state", "reconnecting"}});
    showPage(QStringLiteral("ph-1001"));
    // The refusal is told apart by its code: device_not_running becomes a message with the phone's
    // name in place of a general failure.
    standin().script("POST", "/v1/devices/ph-1001/thumbnail/refresh", QJsonArray{refusal(409, "device_not_running")});
    PressScale* picture = panel()->picture();
    QTest::mousePress(picture, Qt::LeftButton, {}, picture->rect().center());
    clock.advance(PressScale::longPressDelay);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, picture->rect().center());
    ASSERT_TRUE(waitUntil([&] { return toastText() == QLatin1String("Work phone is not running"); }));
    // The message alone does not show how serious it is, so the card itself is fetched to compare
    // its accent with the warning colour.
    auto* card = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->accent().resolve(), AppColors::warning());
}

TEST_F(DeviceDetail, AStoppedPhonesBarHasNoPowerButtonsAndItsPictureNoRefresh) {
    showPage(QStringLiteral("ph-1002"));
    auto* bar = page->findChild<detail::DetailBar*>();
    // Null, not hidden: a stopped phone's bar has no such buttons at all.
    EXPECT_FALSE(bar->restartButton());
    EXPECT_FALSE(bar->powerOffButton());
    EXPECT_FALSE(panel()->picture()->hasLongPressAction());
    phoneState(QStringLiteral("ph-1002"), {{"state", "online"}});
    drainEvents();
    // Asked of the same bar object as before, so the buttons have to be added to the bar in place
    // when the phone comes online.
    ASSERT_TRUE(bar->restartButton());
    EXPECT_TRUE(bar->restartButton()->isVisible());
    ASSERT_TRUE(bar->powerOffButton());
    EXPECT_TRUE(bar->powerOffButton()->isEnabled());
    EXPECT_TRUE(panel()->picture()->hasLongPressAction());
}

TEST_F(DeviceDetail, APhoneBeingSetUpIsFadedWithItsNote) {
    phoneState(QStringLiteral("ph-1002"), {{"state", "provisioning"}, {"progress", 40}});
    showPage(QStringLiteral("ph-1002"));
    EXPECT_DOUBLE_EQ(panel()->pictureOpacity(), 0.6);
    ASSERT_TRUE(panel()->settingUpNote());
    EXPECT_TRUE(inPage(SettingUpNote::note));
    // While the phone is being set up, a click on its picture answers with a message.
    click(panel()->picture());
    EXPECT_EQ(toastText(), QString::fromLatin1(stillSettingUpMessage));

    phoneState(QStringLiteral("ph-1002"), {{"state", "expired"}});
    drainEvents();
    // Expired is fainter than setting up, 0.5 against 0.6, and the set-up note goes as soon as the
    // state changes. Offline below is back at full strength.
    EXPECT_DOUBLE_EQ(panel()->pictureOpacity(), 0.5);
    EXPECT_FALSE(panel()->settingUpNote());
    phoneState(QStringLiteral("ph-1002"), {{"state", "offline"}});
    drainEvents();
    EXPECT_DOUBLE_EQ(panel()->pictureOpacity(), 1.0);
}

TEST_F(DeviceDetail, TheTilesGoBesideThePanelFrom760Wide) {
    const auto host = pageAlone(state, QStringLiteral("ph-1001"));
    auto* alone = host->findChild<DeviceDetailScreen*>();
    QWidget* content = alone->content();
    ASSERT_TRUE(content);
    // The grid is reached from a tile by climbing two parents, so this line depends on how deep
    // the tiles sit in it.
    auto* grid = alone->findChild<GridAction*>()->parentWidget()->parentWidget();
    auto* panel = alone->findChild<detail::PhonePanel*>();
    // 800 leaves 760 for the content and 799 leaves 759, one on each side of the limit. The second
    // 800 checks that the page also finds its way back from narrow to wide.
    for (const int width : {800, 799, 800}) {
        SCOPED_TRACE(width);
        host->resize(width, 1400);
        drainEvents();
        // 40 is both side margins together, and the assertion below confirms it against the real
        // content width.
        const bool wide = width - 40 >= DeviceDetailScreen::wideFrom;
        ASSERT_EQ(content->width(), width - 40);
        EXPECT_EQ(alone->isWide(), wide);
        if (wide) {
            EXPECT_LT(grid->geometry().right(), panel->geometry().left());
            EXPECT_EQ(panel->width(), DeviceDetailScreen::panelWidth);
            // The grid may not spread over all the free room: it stops at four cells.
            EXPECT_LE(grid->width(), 4 * DeviceDetailScreen::gridCell);
        } else {
            // In the narrow layout the panel comes first and the tiles follow under it.
            EXPECT_LT(panel->geometry().bottom(), grid->geometry().top());
        }
    }
}

// The set-up note wraps at its own width in both layouts, and the panel is as tall as the note
// needs: the picture above it keeps its whole height.
TEST_F(DeviceDetail, APhoneBeingSetUpKeepsItsWholePictureBesideAndAboveTheTiles) {
    phoneState(QStringLiteral("ph-1002"), {{"state", "provisioning"}, {"progress", 40}});
    const auto host = pageAlone(state, QStringLiteral("ph-1002"));
    auto* panel = host->findChild<detail::PhonePanel*>();
    ASSERT_TRUE(panel && panel->settingUpNote());
    for (const int width : {800, 799}) {
        SCOPED_TRACE(width);
        host->resize(width, 1400);
        drainEvents();
        // A picture shorter than its size hint would mean that the note had taken some of its
        // height.
        EXPECT_EQ(panel->picture()->height(), panel->picture()->sizeHint().height());
        QWidget* note = panel->settingUpNote();
        // The note's corner is mapped into the panel's coordinates, because a widget's own
        // position is relative to its direct parent and could not be compared with the panel's
        // edge.
        const QRect noteBox(note->mapTo(panel, QPoint()), note->size());
        EXPECT_LE(noteBox.bottom(), panel->rect().bottom());
        // Wrapped text needs more height the narrower it is, so each text is measured at the width
        // it really got. Anything lower would cut off lines.
        for (auto* text : note->findChildren<StyledText*>()) EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    }
}

TEST_F(DeviceDetail, ARebuiltGridKeepsTheProxyTileAndDropsTheOldGrid) {
    showPage(QStringLiteral("ph-1002"));   // a plan without root, root off
    auto* first = page->findChild<ProxyTile*>();
    ASSERT_TRUE(first);
    // The tile's first read has to be over before the grid changes, so that the single request
    // counted at the end is a finished one.
    ASSERT_TRUE(waitUntil([&] { return !first->loading(); }));
    // Guarded pointers turn null when their object is deleted. That is how the checks below tell
    // that the proxy tile lived on and the old grid did not.
    const QPointer<ProxyTile> proxy(first);
    const QPointer<QWidget> oldGrid(page->findChild<detail::TileGrid*>());
    phoneState(QStringLiteral("ph-1002"), {{"root_enabled", true}});   // a Root tile joins the grid
    ASSERT_TRUE(waitUntil([&] { return tile(QStringLiteral("Root")) != nullptr; }));
    drainEvents();
    EXPECT_FALSE(oldGrid);
    const auto grids = page->findChildren<detail::TileGrid*>();
    ASSERT_EQ(grids.size(), 1);
    ASSERT_TRUE(proxy);
    // The surviving tile must have been moved into the new grid, not merely kept alive.
    EXPECT_TRUE(grids.first()->placed().contains(proxy.data()));
    EXPECT_TRUE(proxy->isVisible());
    EXPECT_EQ(requests("GET", "/v1/devices/ph-1002/proxy"), 1);   // its read is kept, not made again
}

TEST_F(DeviceDetail, TheSameTilesChangeInPlaceUnderFocusAndHover) {
    showPage(QStringLiteral("ph-1001"));
    // Held to compare identity later: with the same set of tiles, a change of state must not
    // replace the grid or the tiles.
    const QPointer<QWidget> grid(page->findChild<detail::TileGrid*>());
    GridAction* install = tile(QStringLiteral("Install APK"));
    GridAction* renew = tile(QStringLiteral("Renew"));
    ASSERT_TRUE(install && renew);
    ASSERT_FALSE(install->isDimmed());
    install->setFocus(Qt::TabFocusReason);
    // Hover is produced by sending the enter event straight to the tile, with no need to move the
    // real pointer.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), install->mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(install, &enter);
    ASSERT_TRUE(install->hasFocus());

    // Going offline dims the install tile but adds and removes none, so this is the case in which
    // everything has to be updated in place.
    phoneState(QStringLiteral("ph-1001"), {{"state", "offline"}});
    ASSERT_TRUE(waitUntil([&] { return install->isDimmed(); }));
    drainEvents();

    EXPECT_EQ(page->findChild<detail::TileGrid*>(), grid.data());
    EXPECT_EQ(tile(QStringLiteral("Install APK")), install);
    EXPECT_EQ(tile(QStringLiteral("Renew")), renew);
    // A tile made anew would have lost both the focus and the hover, even if it looked the same.
    EXPECT_TRUE(install->hasFocus());
    EXPECT_TRUE(install->pressState().hovered);
    // The spoken label carries the reason for the dimming, so it has to change along with the
    // look.
    EXPECT_EQ(install->semanticLabel(), QStringLiteral("Install APK, Start the phone first"));
}

TEST_F(DeviceDetail, ASharedPhoneShowsWhoSharesItAndFewerTiles) {
    // The phone has to be on this account before its page is shown.
    shareOthersPhone();
    showPage(QStringLiteral("ph-2001"));
    auto* bar = page->findChild<detail::DetailBar*>();
    EXPECT_FALSE(bar->renameButton());
    auto* chip = page->findChild<SharedChip*>();
    ASSERT_TRUE(chip);
    EXPECT_EQ(SharedChip::textOf(*state.phones().deviceOrNull("ph-2001")->sharedFrom), QStringLiteral("Shared by Other"));
    // The spoken name says more than the chip's text: it adds whether the sharing ends.
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("Shared by Other. No end date"));
    EXPECT_EQ(chip->leaveButton()->semanticLabel(), QStringLiteral("Leave this phone"));
    // The whole list is compared, so a tile for renewing, sharing or transferring someone else's
    // phone would fail here.
    EXPECT_EQ(tiles(), (QStringList{"Install APK", "Files", "Settings"}));
}

TEST_F(DeviceDetail, TheSharedChipsLeaveAsksAndLeaves) {
    shareOthersPhone();
    showPage(QStringLiteral("ph-2001"));
    auto* chip = page->findChild<SharedChip*>();
    ASSERT_TRUE(chip);
    click(chip->leaveButton());
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    EXPECT_TRUE(test::findNamed(*window, QStringLiteral("Leave Someone else's?")));
    answer(true);
    // Leaving deletes the share, which has an id of its own, and does not touch the phone itself.
    EXPECT_TRUE(waitUntil([&] { return requests("DELETE", "/v1/shares/sh-ph-2001") == 1; }));
}

// `spoken` is null where just the start of the spoken name is checked and not its whole wording.
struct ChipCase {
    bool fromTransfer;
    std::optional<QDateTime> until;
    const char* text;
    const char* spoken;
};

TEST_F(DeviceDetail, TheSharedChipSaysWhoSharesItAndTillWhen) {
    shareOthersPhone();
    showPage(QStringLiteral("ph-2001"));
    // A fixed date and time, so that the short form Mar 7 can be written out in the table.
    const QDateTime march7(QDate(2027, 3, 7), QTime(18, 0));
    const ChipCase cases[] = {
        {false, std::nullopt, "Shared by Other", "Shared by Other. No end date"},
        {true, std::nullopt, "Kept after transfer", "Kept after transfer. No end date"},
        {false, march7, "Shared by Other · till Mar 7", nullptr},
        {true, march7, "Kept after transfer · till Mar 7", nullptr},
    };
    for (const ChipCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(text.toStdString());
        RozorOdive* phone = state.phones().findDevice(QStringLiteral("ph-2001"));
        ASSERT_TRUE(phone && phone->sharedFrom);
        phone->sharedFrom->fromTransfer = c.fromTransfer;
        phone->sharedFrom->expiresAt = c.until;
        state.notifyListeners();
        drainEvents();
        QList<SharedChip*> chips;   // a replaced chip goes out of sight at once
        for (auto* shown : page->findChildren<SharedChip*>())
            if (shown->isVisible()) chips << shown;
        ASSERT_EQ(chips.size(), 1);
        SharedChip* chip = chips.first();
        EXPECT_TRUE(test::findNamed(*chip, text));
        // The spoken name starts with the visible text followed by a full stop, whatever is said
        // about the end date after it.
        EXPECT_TRUE(chip->accessibleName().startsWith(text + QStringLiteral(". ")));
        if (c.spoken) EXPECT_EQ(chip->accessibleName(), QString::fromUtf8(c.spoken));
    }
}

TEST_F(DeviceDetail, AnOwnPhonesBarCanRenameIt) {
    showPage(QStringLiteral("ph-1002"));
    auto* bar = page->findChild<detail::DetailBar*>();
    ASSERT_TRUE(bar->renameButton());
    EXPECT_TRUE(bar->renameButton()->isVisible());
    // The label names the phone, so it makes sense when read out on its own.
    EXPECT_EQ(bar->renameButton()->semanticLabel(), QStringLiteral("Rename Shop"));
    EXPECT_TRUE(inPage(QStringLiteral("Shop · Lite")));
    EXPECT_TRUE(inPage(QStringLiteral("Offline")));   // the status dot's name
    EXPECT_FALSE(page->findChild<SharedChip*>());
}

// The tile's text and whether it is drawn in the accent colour, for a number of people.
struct ShareCase {
    int count;
    const char* detail;
    bool accent;
};

TEST_F(DeviceDetail, TheSharingTileCountsPeople) {
    showPage(QStringLiteral("ph-1001"));
    // Zero, one and two cover the three wordings: nobody, the singular and the plural. The same
    // page is kept and has to follow each count.
    const ShareCase cases[] = {{0, "Only you", false}, {1, "1 person", true}, {2, "2 people", true}};
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.detail);
        phoneState(QStringLiteral("ph-1001"), {{"share_count", c.count}});
        drainEvents();
        GridAction* sharing = tile(QStringLiteral("Sharing"));
        ASSERT_TRUE(sharing);
        // A tile may have no value. Reading that as an empty string lets the comparison fail
        // normally in place of using a missing value.
        EXPECT_EQ(sharing->value().value_or(QString()), QString::fromLatin1(c.detail));
        // Compares two truths, so with nobody sharing the colour must be something other than the
        // accent.
        EXPECT_EQ(sharing->valueColor() == AppColors::accent(), c.accent);
        EXPECT_EQ(sharing->semanticLabel(), QStringLiteral("Sharing, ") + QString::fromLatin1(c.detail));
    }
}

TEST_F(DeviceDetail, TheRootTileShowsWhereThePlanOrThePhoneHasRoot) {
    showPage(QStringLiteral("ph-1002"));   // a plan without root, root off
    EXPECT_FALSE(tile(QStringLiteral("Root")));
    // Root switched on brings the tile even though the plan does not include it, so the owner of
    // such a phone still sees its state.
    phoneState(QStringLiteral("ph-1002"), {{"root_enabled", true}});
    drainEvents();
    ASSERT_TRUE(tile(QStringLiteral("Root")));
    EXPECT_EQ(tile(QStringLiteral("Root"))->value().value_or(QString()), QStringLiteral("On"));
    EXPECT_TRUE(page->findChild<RootChip*>());

    shell->pane()->popToFirst();
    showPage(QStringLiteral("ph-1001"));   // a plan with root, root off
    ASSERT_TRUE(tile(QStringLiteral("Root")));
    // The other way round: the plan alone is enough for the tile, while the chip also needs root
    // to be on.
    EXPECT_EQ(tile(QStringLiteral("Root"))->value().value_or(QString()), QStringLiteral("Off"));
    EXPECT_FALSE(page->findChild<RootChip*>());
}

TEST_F(DeviceDetail, AnOutgoingOfferMarksTheTransferTile) {
    showPage(QStringLiteral("ph-1001"));
    // Checked before the offer too, so the mark below is known to come from the offer.
    EXPECT_EQ(tile(QStringLiteral("Transfer"))->value().value_or(QString()), QString());
    phoneState(QStringLiteral("ph-1001"), {{"offered_to", "other@orvane.example"}});
    drainEvents();
    EXPECT_EQ(tile(QStringLiteral("Transfer"))->value().value_or(QString()), QStringLiteral("Offered"));
    EXPECT_EQ(tile(QStringLiteral("Transfer"))->valueColor(), AppColors::warning());
}

TEST_F(DeviceDetail, TheDimmedInstallTileOffersToStartThePhone) {
    showPage(QStringLiteral("ph-1002"));
    GridAction* install = tile(QStringLiteral("Install APK"));
    ASSERT_TRUE(install);
    EXPECT_TRUE(install->isDimmed());
    EXPECT_TRUE(install->isActive());   // dimmed, yet pressable
    EXPECT_EQ(install->semanticLabel(), QStringLiteral("Install APK, Start the phone first"));

    // The same question is answered twice. Cancel must send nothing, and the count of 0 is taken
    // before the second round, in which confirming sends the one start request.
    click(install);
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    EXPECT_TRUE(test::findNamed(*window, QStringLiteral("Start Shop?")));
    EXPECT_TRUE(test::findNamed(*window, QStringLiteral("Installing an APK needs the phone running.")));
    answer(false);
    EXPECT_EQ(requests("POST", "/v1/devices/ph-1002/start"), 0);
    click(tile(QStringLiteral("Install APK")));
    answer(true);
    EXPECT_TRUE(waitUntil([&] { return requests("POST", "/v1/devices/ph-1002/start") == 1; }));
}

TEST_F(DeviceDetail, TheTilesAndTheMoreSheetWorkByKeyboard) {
    showPage(QStringLiteral("ph-1002"));
    GridAction* install = tile(QStringLiteral("Install APK"));
    ASSERT_TRUE(install);
    ASSERT_TRUE(install->isDimmed());
    // Space and Return both have to press the tile.
    for (const Qt::Key press : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(tabTo(install));   // dimmed, yet a tab stop
        key(press);
        ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
        EXPECT_TRUE(test::findNamed(*window, QStringLiteral("Start Shop?")));
        answer(false);
        // The sheet has to be gone before the next round, because Tab stays inside an open sheet
        // and would not reach the tile.
        ASSERT_TRUE(waitUntil([&] { return confirmation() == nullptr; }));
    }
    EXPECT_EQ(requests("POST", "/v1/devices/ph-1002/start"), 0);

    // The second half goes the same way through the More sheet: reach its button by Tab, open it
    // by key, then pick a row by key.
    ASSERT_TRUE(tabTo(page->findChild<detail::DetailBar*>()->moreButton()));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !sheetRows().isEmpty(); }));
    // The focus goes to the row's pressable part and not to the row widget, so that is what Tab
    // has to reach.
    ASSERT_TRUE(tabTo(sheetRow(QStringLiteral("Renew"))->press()));   // Tab stays inside the sheet
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<SubscriptionScreen*>(shell->pane()->top()) != nullptr; }));
}

TEST_F(DeviceDetail, TheDimmedInstallTileOfABusyPhoneOnlySaysSo) {
    phoneState(QStringLiteral("ph-1002"), {{"state", "starting"}});
    showPage(QStringLiteral("ph-1002"));
    // The phone is already on its way up, so asking whether to start it would make no sense. A
    // message is all that appears.
    click(tile(QStringLiteral("Install APK")));
    EXPECT_EQ(toastText(), QStringLiteral("Shop is starting"));
    EXPECT_FALSE(confirmation());
    // Depth 2 is the first page and the phone's page, so nothing was opened on top.
    EXPECT_EQ(shell->pane()->depth(), 2);
}

TEST_F(DeviceDetail, AnExpiredPhonesTilesLeadToItsSubscription) {
    phoneState(QStringLiteral("ph-1002"), {{"state", "expired"}});
    showPage(QStringLiteral("ph-1002"));
    GridAction* renew = tile(QStringLiteral("Renew"));
    ASSERT_TRUE(renew);
    EXPECT_EQ(renew->value().value_or(QString()), QStringLiteral("Expired"));
    EXPECT_EQ(renew->valueColor(), AppColors::error());
    // An expired phone cannot simply be started, so the dimmed install tile leads to its
    // subscription and not to the question about starting.
    click(tile(QStringLiteral("Install APK")));
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<SubscriptionScreen*>(shell->pane()->top()) != nullptr; }));
    // Opening a subscription page is not enough: it has to be the one of this phone.
    EXPECT_EQ(dynamic_cast<SubscriptionScreen*>(shell->pane()->top())->phoneId(), QStringLiteral("ph-1002"));
}

TEST_F(DeviceDetail, AWalletOwingPhonesPrimaryButtonExplainsWhy) {
    phoneState(QStringLiteral("ph-1002"), {{"state", "suspended"}, {"suspension_reason", "wallet_owing"}});
    showPage(QStringLiteral("ph-1002"));
    click(primary());
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    EXPECT_TRUE(test::findNamed(*window, QStringLiteral("Shop is stopped: not paid")));
    // Starting would not help a phone stopped for an unpaid balance, so the button explains and
    // sends no start request.
    EXPECT_EQ(requests("POST", "/v1/devices/ph-1002/start"), 0);
}

TEST_F(DeviceDetail, TheMoreSheetOfAnOwnPhoneLeadsEverywhere) {
    showPage(QStringLiteral("ph-1001"));
    openMore();
    // Both the rows and their order are compared, so a new row in this sheet has to be added here
    // as well.
    EXPECT_EQ(sheetRows(), (QStringList{"Rename device", "Device settings", "Renew", "Sharing", "Transfer ownership", "Reset & delete"}));
    click(sheetRow(QStringLiteral("Renew"))->press());
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<SubscriptionScreen*>(shell->pane()->top()) != nullptr; }));
}

TEST_F(DeviceDetail, TheMoreSheetOfASharedPhoneOffersSettingsAndLeaving) {
    shareOthersPhone();
    showPage(QStringLiteral("ph-2001"));
    openMore();
    // Of the rows an owner gets, just the settings remain, and leaving takes the place of reset
    // and delete.
    EXPECT_EQ(sheetRows(), (QStringList{"Device settings", "Leave this phone"}));
    click(sheetRow(QStringLiteral("Leave this phone"))->press());
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    EXPECT_TRUE(test::findNamed(*window, QStringLiteral("Leave Someone else's?")));
}

// ---- Leaving

TEST_F(DeviceDetail, APhoneHandedOverLeavesOnceWithItsReason) {
    ASSERT_TRUE(waitUntil([&] { return standin().realtimeListeners(QStringLiteral("demo@orvane.example")) > 0; }));   // the notice comes on it
    showPage(QStringLiteral("ph-1002"));
    standin().control(QStringLiteral("hand_over"), QJsonObject{{"id", "ph-1002"}, {"to", "other@orvane.example"}});
    ASSERT_TRUE(waitUntil([&] { return toastText() == QString::fromLatin1(handedOverMessage); }));
    EXPECT_EQ(shell->pane()->depth(), 1);
    // The first message is cleared away so that a repeated one would be noticed by the last check.
    Toast::dismiss();
    // More changes, and so more builds of any page of the phone, say nothing more.
    state.notifyListeners();
    state.notifyListeners();
    drainEvents();
    EXPECT_EQ(toastText(), QString());
}

TEST_F(DeviceDetail, TheNoticeIsTakenAtTheBuildAndTheToastFollowsIt) {
    showPage(QStringLiteral("ph-1002"));
    // The refused read is how the state learns that the phone is gone. Nothing says it was handed
    // over, so the message is the one about deletion.
    standin().script("GET", "/v1/devices/ph-1002", QJsonArray{refusal(404, "not_found")});
    run(state.phones().syncDevice(QStringLiteral("ph-1002")));
    // The build took the notice at once; the page leaves after it.
    EXPECT_TRUE(state.phones().goneDeviceIds().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return toastText() == QString::fromLatin1(beingDeletedMessage); }));
    EXPECT_EQ(shell->pane()->depth(), 1);
}

TEST_F(DeviceDetail, APhoneMissingWithoutANoticeLeavesAnEmptyPage) {
    showPage(QStringLiteral("ph-1002"));
    // Drops the record and leaves no notice behind, so the page has no reason to give and no cue
    // to leave.
    state.phones().forget(QStringLiteral("ph-1002"));
    drainEvents();
    ASSERT_TRUE(page);
    // The page object is still there and still on the pane, but it builds no content for a phone
    // it cannot find.
    EXPECT_FALSE(page->content());
    EXPECT_EQ(shell->pane()->depth(), 2);
    EXPECT_EQ(toastText(), QString());
}

TEST_F(DeviceDetail, InASidePanelThePageClosesItAndTheNavigatorUnderItReturns) {
    ASSERT_TRUE(waitUntil([&] { return standin().realtimeListeners(QStringLiteral("demo@orvane.example")) > 0; }));   // the notice comes on it
    // A navigator of its own above the shell: a first page, and a page that opens the panel.
    auto* frame = new Navigator(new QWidget);
    root->push(frame);
    auto* opener = new QWidget;
    frame->push(opener);
    drainEvents();
    // Detached, because the panel stays open while the test goes on. The page is made by the
    // callback, with the parent the panel hands to it.
    detach(showSidePanel(opener, [](QWidget* parent) { return new DeviceDetailScreen(QStringLiteral("ph-1002"), parent); },
                         QStringLiteral("Close phone")),
           QStringLiteral("test"));
    // The single equals sign is meant: each try stores the page found in `page`, so it is set for
    // the checks that follow.
    ASSERT_TRUE(waitUntil([&] { return (page = window->findChild<DeviceDetailScreen*>()) && page->isVisible(); }));
    ASSERT_TRUE(SidePanel::of(page));
    standin().control(QStringLiteral("hand_over"), QJsonObject{{"id", "ph-1002"}, {"to", "other@orvane.example"}});
    ASSERT_TRUE(waitUntil([&] { return toastText() == QString::fromLatin1(handedOverMessage); }));
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<SidePanelRoute*>(); }));
    // Depth 1 means the opener was popped as well, since it belonged to the phone that left.
    EXPECT_EQ(frame->depth(), 1);
    EXPECT_TRUE(waitUntil([&] { return root->top() == frame; }));
    // Takes this test's navigator off root again, which leaves the shell as it was for the
    // teardown.
    root->pop();
    drainEvents();
}

TEST_F(DeviceDetail, InThePhonesOwnWindowThePageClosesTheWindow) {
    // Declared before the scope that is given it, and it must outlive that scope. This is why the
    // pane is emptied at the end of the test.
    ExitHold hold;
    // Counts the calls of the close callback. The callback holds a reference to it, so the scope
    // must not outlive this variable either.
    int closed = 0;
    // The window's pages: a first page, and the phone's page above it.
    auto* frame = new Navigator(new QWidget);
    // The scope tells the page that it is in a window of its own, and its callback stands for
    // closing that window.
    shell->pane()->push(new PhoneWindowScope(QStringLiteral("ph-1002"), [&] { ++closed; }, hold, frame));
    drainEvents();
    page = new DeviceDetailScreen(QStringLiteral("ph-1002"));
    frame->push(page);
    drainEvents();
    standin().script("GET", "/v1/devices/ph-1002", QJsonArray{refusal(404, "not_found")});
    // The phone is marked as handed over, a case that shows a message in the shell. Here the
    // window closes and no message appears.
    run(state.phones().syncDevice(QStringLiteral("ph-1002"), /*handedOver=*/true));
    ASSERT_TRUE(waitUntil([&] { return closed == 1; }));
    EXPECT_EQ(frame->depth(), 2);   // the window goes as a whole
    EXPECT_EQ(toastText(), QString());
    shell->pane()->popToFirst();   // before the hold goes
    drainEvents();
}

}  // namespace
