// The notification inbox in the running shell: its two hosts, what it lists and what a row
// opens, against the stand-in's demo account.

#include "../shell/shell_fixture.h"

#include "billing/invoices_screen.h"
#include "billing/subscription_screen.h"
#include "files/files_screen.h"
#include "files/sharing_screen.h"
#include "phones/root_access_sheet.h"
#include "shell/settings_dialog.h"
#include "shell/settings_sections.h"
#include "shell/shell_tab.h"
#include "support/notification_inbox.h"
#include "support/notifications_screen.h"
#include "support/support_thread.h"
#include "state/notifications_area.h"
#include "state/previews_area.h"
#include "support/test_clock.h"
#include "support/whole_text.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/app_sidebar.h"
#include "widgets/modal_route.h"
#include "widgets/press_scale.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/section_label.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"

#include <QJsonArray>
#include <QLabel>

using namespace test;

namespace {

// Fixture shared by the inbox tests. Its helpers look widgets up afresh on each call instead of
// caching them, because the inbox can sit in a side panel or in the slot beside the sidebar, and
// the list changes as new answers are served.
class InboxTest : public ShellTest {
protected:
    // Detaches the opening instead of waiting for its result, then drains events so the host is in
    // place for the next lookup. Called while the list already fills the sidebar slot, it closes
    // the list.
    void openInbox() {
        detach(openNotifications(shell), QStringLiteral("test"));
        drainEvents();
    }
    // Searches from the last match backwards and skips hidden screens. While a side panel is the
    // topmost route, only an inbox inside that panel counts, so one left in another host cannot be
    // picked up. Null means no inbox is showing.
    NotificationsScreen* inbox() const {
        const auto shown = window->findChildren<NotificationsScreen*>();
        for (auto it = shown.crbegin(); it != shown.crend(); ++it)
            if ((*it)->isVisible() && (!panel() || panel()->isAncestorOf(*it))) return *it;
        return nullptr;
    }
    // The open panel: a closed one stays until its deletion comes round.
    SidePanelRoute* panel() const { return qobject_cast<SidePanelRoute*>(ModalRoute::topOf(shell)); }
    // The row whose spoken name begins with `title` (its time label follows).
    PressScale* row(const QString& title) const {
        // The comma is part of the match, so a title that merely begins another title does not
        // find the wrong row: "Balance paid" matches "Balance paid, 4 w ago". An open inbox is a
        // precondition, as inbox() is dereferenced; no match gives null.
        for (PressScale* control : inbox()->findChildren<PressScale*>())
            if (control->isVisible() && control->accessibleName().startsWith(title + QStringLiteral(", "))) return control;
        return nullptr;
    }
    // A thread that exists but is hidden, or that belongs to another ticket, does not count.
    bool showsConversation(const QString& ticketId) const {
        for (SupportThreadScreen* thread : window->findChildren<SupportThreadScreen*>())
            if (thread->isVisible() && thread->ticketId() == ticketId) return true;
        return false;
    }
    // Matches the whole text exactly, and looks at both StyledText and QLabel because visible
    // wording can come from either.
    bool shows(const QString& text) const {
        for (StyledText* shown : window->findChildren<StyledText*>())
            if (shown->isVisible() && shown->text() == text) return true;
        for (QLabel* shown : window->findChildren<QLabel*>())
            if (shown->isVisible() && shown->text() == text) return true;
        return false;
    }
    // Compares the text as displayed, which is why callers pass capitals such as "TODAY". It needs
    // an open inbox, as row() does.
    SectionLabel* groupLabel(const QString& text) const {
        for (SectionLabel* label : inbox()->findChildren<SectionLabel*>())
            if (label->isVisible() && label->shownText() == text) return label;
        return nullptr;
    }
    // A widget without a ScaleFadeEffect reads as 1.0, so a group that was never faded compares as
    // fully opaque.
    static qreal opacityOf(const QWidget* widget) {
        const auto* fade = qobject_cast<const ScaleFadeEffect*>(widget->graphicsEffect());
        return fade ? fade->opacity() : 1.0;
    }
    // The list as the service answers it next.
    void serve(const QJsonArray& notes) {
        // The answer is scripted first so that the load right after it receives it. Draining then
        // lets a list that is already open take in the new rows.
        standin().script("GET", "/v1/notifications", QJsonArray{QJsonObject{{"body", QJsonObject{{"notifications", notes}}}}});
        run(state.notificationsArea().loadNotifications());
        drainEvents();
    }
    // Times count back from Clock::current(), so a test that replaces the clock has to do it
    // before building its notes. For example, hoursAgo = 24 * 30 puts created_at 2,592,000 seconds
    // back.
    QJsonObject note(const QString& id, const char* kind, qint64 hoursAgo, bool read, QJsonObject payload = {}) const {
        const QDateTime at = Clock::current().now();
        QJsonObject json{{"id", id}, {"kind", kind}, {"payload", payload}, {"created_at", at.addSecs(-hoursAgo * 3600).toString(Qt::ISODate)}};
        // The key is left out altogether for an unread note; its presence is what marks one as
        // read.
        if (read) json.insert("read_at", at.toString(Qt::ISODate));
        return json;
    }
    // Where a widget sits in the window.
    QRect placeOf(const QWidget* widget) const { return QRect(widget->mapTo(window.get(), QPoint()), widget->size()); }
    // Returns the bodies sent to the read route from position `since` in the request log. Take
    // requests().size() just before the action under test, so that earlier marks are left out.
    QList<QJsonObject> readMarks(qsizetype since) const {
        QList<QJsonObject> out;
        for (const QJsonObject& request : standin().sent({}, QStringLiteral("/v1/notifications/read"), since))
            out.append(request["body"].toObject());
        return out;
    }
};

// Below 900 the sidebar is folded away: nothing is left of the panel to keep in view.
TEST_F(InboxTest, BelowNineHundredItOpensAsASidePanelAtTheWindowsLeftEdge) {
    struct Case { int width; QRect expected; };
    // The panel is 420 wide down to a window of 540; one pixel narrower, at 539, it fills the
    // whole width. The width 899 is the last one before the sidebar slot takes over.
    const Case cases[] = {{899, QRect(0, 0, 420, 700)}, {540, QRect(0, 0, 420, 700)}, {539, QRect(0, 0, 539, 700)}};
    signIn();
    open(ShellTab::devices, QSize(899, 700));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        resize(c.width, 700);
        drainEvents();
        // With the sidebar showing, the list would use the other host, so the rest of the pass
        // would test the wrong thing.
        ASSERT_FALSE(shell->sidebar()->isVisible());
        openInbox();
        ASSERT_NE(panel(), nullptr);
        ASSERT_NE(inbox(), nullptr);
        EXPECT_EQ(placeOf(panel()->panel()), c.expected);
        EXPECT_NE(named("Close notifications"), nullptr);
        // An empty swap shows that the list is in the panel alone and has not been put in the
        // sidebar slot too.
        EXPECT_EQ(shell->swap(), std::nullopt);
        // Focus goes into the list first, so Escape is tried from where a user reading it would
        // press it.
        inbox()->setFocus();
        key(Qt::Key_Escape);
        // The closed panel goes once the loop comes round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(panel(), nullptr);
        // panel() sees only the topmost route. This also rules out a closed route that still
        // exists under the window and would carry over into the next width.
        EXPECT_EQ(window->findChild<SidePanelRoute*>(), nullptr);
    }
}

TEST_F(InboxTest, FromNineHundredItTakesTheSlotBesideTheSidebarAndAskingAgainClosesIt) {
    signIn();
    // The first width that uses the slot, one pixel above the widest panel case.
    open(ShellTab::devices, QSize(900, 700));
    openInbox();
    // swap() holds -1 while the notifications have the slot, and is empty when nothing has it.
    EXPECT_EQ(shell->swap(), -1);
    ASSERT_NE(inbox(), nullptr);
    EXPECT_EQ(panel(), nullptr);
    // Right of the sidebar, the pane right of it.
    const QRect sidebar = placeOf(shell->sidebar());
    const QRect slot = placeOf(inbox());
    // QRect::right() is the last column inside the rectangle, left + width - 1, so the
    // neighbouring column is right() + 1. A sidebar covering columns 0 to 199 would put the slot
    // at 200.
    EXPECT_EQ(slot.left(), sidebar.right() + 1);
    EXPECT_EQ(slot.top(), sidebar.top());
    // The list itself is one pixel narrower than the slot's swapWidth.
    EXPECT_EQ(slot.width(), AppShell::swapWidth - 1);
    EXPECT_EQ(slot.height(), sidebar.height());
    // At least, not exactly: the list does not fill the slot's full width, so the pane may start a
    // little further right.
    EXPECT_GE(placeOf(shell->pane()).left(), slot.right());
    openInbox();
    EXPECT_EQ(shell->swap(), std::nullopt);

    // The second request emptied the slot, so this one opens the list again, this time to close it
    // with Escape.
    openInbox();
    ASSERT_NE(inbox(), nullptr);
    inbox()->setFocus();
    key(Qt::Key_Escape);
    EXPECT_EQ(shell->swap(), std::nullopt);
}

TEST_F(InboxTest, TheBackChipClosesEitherHost) {
    signIn();
    open(ShellTab::devices, QSize(1360, 900));
    openInbox();
    ASSERT_EQ(shell->swap(), -1);
    QTest::mouseClick(findNamed(*inbox(), "Back"), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shell->swap(), std::nullopt);

    // The window shrinks only after the slot is empty, so the next request opens a fresh list in
    // the panel and no open list has to move between hosts.
    resize(899, 700);
    drainEvents();
    openInbox();
    ASSERT_NE(panel(), nullptr);
    QTest::mouseClick(findNamed(*inbox(), "Back"), Qt::LeftButton);
    drainEvents();
    // A closed route is removed by a deferred delete, which a plain drain may not deliver. Sending
    // those events here lets the next two checks see it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(window->findChild<SidePanelRoute*>(), nullptr);
}

TEST_F(InboxTest, AnEmptyInboxSaysSoAndStillOffersMarkAllRead) {
    signIn();
    open();
    // An empty array, so the answer is a valid list with no notifications in it, not an error.
    serve({});
    openInbox();
    ASSERT_NE(inbox(), nullptr);
    EXPECT_TRUE(shows("All caught up"));
    EXPECT_TRUE(shows("Device and billing updates land here."));
    QWidget* markAll = named("Mark all read");
    ASSERT_NE(markAll, nullptr);
    // The log position before the click keeps requests from sign-in and loading out of
    // readMarks().
    const qsizetype before = standin().requests().size();
    QTest::mouseClick(markAll, Qt::LeftButton);
    // Comparing the whole list demands exactly one request whose body is {"all": true}. It is sent
    // even though no note is unread.
    EXPECT_TRUE(waitUntil([&] { return readMarks(before) == QList<QJsonObject>{QJsonObject{{"all", true}}}; }));

    // A notification arriving while the list is open takes the note's place.
    serve({note("nt-n", "device.ready", 0, false)});
    // The inbox was not reopened after serve(), so the row can only come from the open list
    // following the state.
    EXPECT_NE(row("Your cloud phone is ready"), nullptr);
    EXPECT_FALSE(shows("All caught up"));
}

TEST_F(InboxTest, GroupsByAgeFadeOnceNothingInThemIsUnread) {
    signIn();
    open();
    // Ages come from the state's clock, not the wall's: a year back, the wall would make all EARLIER.
    TestClock clock;
    // Has to come before serve(), because note() stamps its times from the current clock.
    clock.setNow(QDateTime::currentDateTimeUtc().addYears(-1));
    // Ages of 1, 2 and 3 hours belong to TODAY, which holds two unread notes and one read. Ages of
    // 30 and 31 days belong to EARLIER, where both are read. Nothing falls between, so THIS WEEK
    // must have no label.
    serve({note("nt-a", "device.ready", 1, false), note("nt-b", "storage.low", 2, true), note("nt-c", "device.expired", 3, false),
           note("nt-d", "invoice.paid", 24 * 30, true), note("nt-e", "wallet.owing_cleared", 24 * 31, true)});
    openInbox();
    ASSERT_NE(inbox(), nullptr);
    SectionLabel* today = groupLabel("TODAY");
    SectionLabel* earlier = groupLabel("EARLIER");
    ASSERT_TRUE(today && earlier);
    EXPECT_EQ(groupLabel("THIS WEEK"), nullptr);
    EXPECT_EQ(row("Your cloud phone is ready")->accessibleName(), "Your cloud phone is ready, 1 h ago, Unread");
    // 31 days hold four whole weeks with three days over, hence "4 w ago". A read row's name ends
    // after its age, without the "Unread" of the row above.
    EXPECT_EQ(row("Balance paid")->accessibleName(), "Balance paid, 4 w ago");
    EXPECT_DOUBLE_EQ(opacityOf(today), 1.0);
    EXPECT_DOUBLE_EQ(opacityOf(earlier), NotificationsScreen::readGroupOpacity);
    // The fade is applied to the row's face as well as to the group's label, so both are checked.
    EXPECT_DOUBLE_EQ(row("Balance paid")->faceOpacity(), NotificationsScreen::readGroupOpacity);
    EXPECT_DOUBLE_EQ(row("Your cloud phone is ready")->faceOpacity(), 1.0);

    // The dot is recognised by its accessible name. A row with no dot and a row whose dot is
    // hidden both give false.
    const auto dotOf = [](QWidget* shown) {
        for (QWidget* child : shown->findChildren<QWidget*>())
            if (child->accessibleName() == "Unread") return child->isVisible();
        return false;
    };
    EXPECT_TRUE(dotOf(row("Your cloud phone is ready")));
    // This row is read although its group is not faded: the dot follows the single note, the
    // opacity the whole group.
    EXPECT_FALSE(dotOf(row("Storage is running low")));

    // Marked read in place: the same rows, the dots gone, the group faded.
    PressScale* first = row("Your cloud phone is ready");
    QTest::mouseClick(named("Mark all read"), Qt::LeftButton);
    drainEvents();
    // The same pointer means the row was updated and not replaced. It also keeps `first` valid for
    // the dot check that follows.
    EXPECT_EQ(row("Your cloud phone is ready"), first);
    EXPECT_FALSE(dotOf(first));
    // TODAY fades only now that its two unread notes are read; one unread note is enough to keep a
    // group at full opacity.
    EXPECT_DOUBLE_EQ(opacityOf(today), NotificationsScreen::readGroupOpacity);
}

TEST_F(InboxTest, ATitleOnTwoLinesKeepsItsDescenders) {
    signIn();
    open();
    // Eight days old and read puts the first note in a faded group, while the second is unread and
    // recent. The email in the payload becomes the start of each title and makes it long enough to
    // wrap.
    serve({note("nt-1", "share.accepted", 24 * 8, true, {{"email", "other@orvane.example"}}),
           note("nt-2", "share.declined", 2, false, {{"email", "fleet@orvane.example"}})});
    openInbox();
    ASSERT_NE(inbox(), nullptr);
    // Read and faded, or unread with its dot: "your" keeps its tail either way.
    for (const char* title : {"other@orvane.example accepted your invite", "fleet@orvane.example declined your invite"}) {
        SCOPED_TRACE(title);
        PressScale* shown = row(title);
        ASSERT_TRUE(shown);
        const StyledText* text = nullptr;
        // A row holds several texts, so the title is picked out by its exact wording before its
        // layout is measured.
        for (const StyledText* line : shown->findChildren<StyledText*>())
            if (line->text() == title) text = line;
        ASSERT_TRUE(text);
        // A title that fitted on one line would leave the second line's descenders untested, so
        // two lines are required before the clipping check means anything.
        EXPECT_EQ(text->lines(text->width()).size(), 2);
        EXPECT_TRUE(shownWhole(text, shown));
    }
}

TEST_F(InboxTest, BlocksFollowTheFirstOccurrenceOfTheirLabelAndRowsTheList) {
    signIn();
    open();
    // In list order the ages are 30 days, 2 hours, 40 days, 1 hour and 2 days. EARLIER therefore
    // comes first, TODAY second and THIS WEEK last. The 40-day note joins the EARLIER block
    // already begun instead of starting another, and the 2-hour note stays above the 1-hour one.
    serve({note("nt-1", "wallet.owing_cleared", 24 * 30, false), note("nt-2", "device.ready", 2, false),
           note("nt-3", "storage.low", 24 * 40, false), note("nt-4", "device.expired", 1, false),
           note("nt-5", "invoice.refunded", 24 * 2, false)});
    openInbox();
    ASSERT_NE(inbox(), nullptr);
    // Top to bottom, as the list names them.
    const QList<QWidget*> shown{groupLabel("EARLIER"), row("Balance paid"), row("Storage is running low"),
                                groupLabel("TODAY"), row("Your cloud phone is ready"), row("A device has expired"),
                                groupLabel("THIS WEEK"), row("Refund issued")};
    // The loop below dereferences each widget, so a missing row or label has to stop the test
    // here.
    ASSERT_FALSE(shown.contains(nullptr));
    for (qsizetype i = 1; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(placeOf(shown[i - 1]).top(), placeOf(shown[i]).top());
    }
}

TEST_F(InboxTest, SupportOpensTheConversationOrTheSettingsDialogAtSupport) {
    signIn();
    open();
    // Only the first note carries a ticket id, so it can lead to a conversation; the second has
    // just the support section to open.
    serve({note("nt-t", "ticket.replied", 1, false, {{"ticket_id", "tk-7"}}), note("nt-s", "ticket.solved", 2, false)});
    for (const char* title : {"Support replied", "Your conversation was solved"}) {
        SCOPED_TRACE(title);
        openInbox();
        ASSERT_NE(inbox(), nullptr);
        QTest::mouseClick(row(title), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return window->findChild<SettingsDialogRoute*>() != nullptr; }));
        const auto* dialog = window->findChild<SettingsDialogRoute*>();
        EXPECT_EQ(dialog->section(), SettingsSection::support);
        if (QString::fromUtf8(title) == "Support replied") {
            EXPECT_TRUE(waitUntil([&] { return showsConversation("tk-7"); }));
        } else {
            // Nothing is expected to appear here, so there is no condition to wait for. Pending
            // events are drained to give a wrong conversation the chance to show.
            drainEvents();
            EXPECT_FALSE(showsConversation("tk-7"));
        }
        EXPECT_EQ(shell->swap(), std::nullopt);
        key(Qt::Key_Escape);
        // The dialog must be gone before the next pass; otherwise findChild would return the old
        // one and the second row would seem to have opened it.
        EXPECT_TRUE(waitUntil([&] { return window->findChild<SettingsDialogRoute*>() == nullptr; }));
    }
    // Each tapped row marks its own note, so after both passes nothing in the state is unread.
    for (const AppNotification& n : state.notificationsArea().notifications()) EXPECT_FALSE(n.unread);
}

TEST_F(InboxTest, AReadyPhoneOpensAndBecomesTheMostRecentlyUsed) {
    signIn();
    open();
    serve({note("nt-r", "device.ready", 1, false, {{"device_id", "ph-1001"}})});
    // The row leads to the phone itself only if it is running, so the seed's status is confirmed
    // first.
    ASSERT_EQ(state.phones().device("ph-1001").status, DeviceStatus::online);
    openInbox();
    QTest::mouseClick(row("Your cloud phone is ready"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return shell->shownPhone() == std::optional<QString>("ph-1001"); }));
    // Finds the highest recentUse among the phones. If ph-1001 equals it after the tap, no other
    // phone was used more recently.
    qint64 top = 0;
    for (const RozorOdive& phone : state.phones().devices()) top = std::max(top, phone.recentUse);
    EXPECT_EQ(state.phones().device("ph-1001").recentUse, top);
}

TEST_F(InboxTest, AReadyPhoneThatIsNotRunningOpensItsPage) {
    signIn();
    open();
    standin().control("phone_state", QJsonObject{{"id", "ph-1003"}, {"state", "offline"}});
    run(state.phones().loadDevices());
    ASSERT_EQ(state.phones().device("ph-1003").status, DeviceStatus::offline);
    serve({note("nt-o", "device.ready", 1, false, {{"device_id", "ph-1003"}})});
    openInbox();
    QTest::mouseClick(row("Your cloud phone is ready"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return shell->shownPhone() == std::optional<QString>("ph-1003"); }));
    EXPECT_EQ(shell->swap(), std::nullopt);
}

TEST_F(InboxTest, APhoneThatLeftTheAccountOnlyClosesTheListAndMarksItRead) {
    signIn();
    open();
    // No phone of the account has the id ph-gone. The second note has no email either, so its
    // title falls back to "Someone".
    serve({note("nt-g", "device.expired", 1, false, {{"device_id", "ph-gone"}}),
           note("nt-h", "share.accepted", 2, false, {{"device_id", "ph-gone"}})});
    for (const char* title : {"A device has expired", "Someone accepted your invite"}) {
        SCOPED_TRACE(title);
        openInbox();
        ASSERT_EQ(shell->swap(), -1);
        // Taken after the list is open, so a difference later can only come from the tap pushing
        // or popping a page.
        const int depth = shell->pane()->depth();
        const qsizetype before = standin().requests().size();
        QTest::mouseClick(row(title), Qt::LeftButton);
        // Draining, not waiting, because the point is that no page opens. The checks below look
        // for the absence of one.
        drainEvents();
        EXPECT_EQ(shell->swap(), std::nullopt);
        EXPECT_EQ(shell->pane()->depth(), depth);
        EXPECT_EQ(shell->shownPhone(), std::nullopt);
        // Exactly one read mark per tap: a missing phone stops the navigation but not the marking.
        EXPECT_TRUE(waitUntil([&] { return readMarks(before).size() == 1; }));
    }
}

// ---- What each row opens

struct RouteCase {
    // Also becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    const char* kind;
    QJsonObject payload;
    const char* title;      // the row to tap
    // Has to equal a string that opened() can build, such as "files ph-1003".
    const char* opened;     // what the shell shows then
    bool screenshot = false;   // the row is a "Screenshot saved" notice made here for ph-1001
};

// The seed's phones: ph-1001 online on a plan with root, ph-1002 offline on one without it,
// ph-1003 offline.
const RouteCase routeCases[] = {
    {"DeviceCriticalRenews", "device.expired", {{"device_id", "ph-1001"}}, "A device has expired", "subscription ph-1001"},
    {"DeviceInfoRenews", "subscription.renewed", {{"device_id", "ph-1001"}}, "Subscription renewed", "subscription ph-1001"},
    {"DeviceCautionOpensFiles", "storage.low", {{"device_id", "ph-1003"}}, "Storage is running low", "files ph-1003"},
    {"DeviceAppEventOpensThePhonesPage", "root.changed", {{"device_id", "ph-1002"}}, "Root access changed", "phone ph-1002"},
    {"ANoticeMadeHereOpensThePhonesPage", "", {}, "Screenshot saved", "phone ph-1001", true},
    {"PaymentFailedOpensPurchases", "payment.failed", {{"device_id", "ph-1001"}}, "Payment failed", "purchases"},
    {"BillingOpensPurchases", "invoice.paid", {{"amount_cents", 999}}, "Payment received: $9.99", "purchases"},
    {"StoreGoesToTheStore", "device.provision_failed", {{"removed", true}}, "We couldn't set up your cloud phone",
     "section Store"},
    {"DevicesGoesToThePhones", "share.received", {{"device_id", "ph-2001"}}, "Someone shared a phone with you",
     "section Devices"},
    {"SharingOpensThePhonesSharing", "share.accepted", {{"device_id", "ph-1001"}}, "Someone accepted your invite",
     "sharing ph-1001"},
    {"RootOnAPlanWithRootOpensTheSheet", "root.unavailable", {{"device_id", "ph-1001"}},
     "Root could not be turned on for your new phone", "root sheet ph-1001"},
    {"RootOnAPlanWithoutRootOpensThePhonesPage", "root.unavailable", {{"device_id", "ph-1002"}},
     "Root could not be turned on for your new phone", "phone ph-1002"},
};

// GoogleTest finds this by argument lookup, so it must stay in RouteCase's namespace. Without it a
// failing case would be printed as raw bytes.
void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class InboxRoutes : public InboxTest, public testing::WithParamInterface<RouteCase> {
protected:
    // The topmost thing the shell shows.
    QString opened() const {
        // The order of the checks decides the answer. The root sheet and the file screen are
        // looked for across the window first, then the page on top of the pane, then the shown
        // phone. The section name comes last because a section is always selected and would
        // otherwise hide the rest.
        for (RootAccessSheet* sheet : window->findChildren<RootAccessSheet*>())
            if (sheet->isVisible()) return QStringLiteral("root sheet ") + sheet->deviceId();
        for (FilesScreen* files : window->findChildren<FilesScreen*>())
            if (files->isVisible()) return QStringLiteral("files ") + files->deviceId();
        QWidget* top = shell->pane()->top();
        if (auto* renewal = qobject_cast<SubscriptionScreen*>(top)) return QStringLiteral("subscription ") + renewal->phoneId();
        if (auto* invoices = qobject_cast<InvoicesScreen*>(top)) {
            // "purchases" means the plain purchase list: one kind, not narrowed to a phone. The
            // PaymentFailed case carries a device_id and must still open it unfiltered. Another
            // filter gives a different string, so the mismatch shows in the failure.
            const InvoicesScreen::Options& options = invoices->options();
            return options.kind == InvoiceKind::purchase && !options.allKinds && !options.deviceId ? QStringLiteral("purchases")
                                                                                                 : QStringLiteral("other invoices");
        }
        if (auto* sharing = qobject_cast<SharingScreen*>(top)) return QStringLiteral("sharing ") + sharing->deviceId();
        if (shell->shownPhone()) return QStringLiteral("phone ") + *shell->shownPhone();
        return QStringLiteral("section ") + ShellTab::names().value(shell->tab());
    }
};

TEST_P(InboxRoutes, ARowOpensWhatItIsAbout) {
    const RouteCase& c = GetParam();
    signIn();
    // A section none of the rows leads to.
    open(ShellTab::learn);
    serve({note("nt-1", c.kind, 1, false, c.payload)});
    // This notice does not come from the service. The signal is emitted directly, and the inbox
    // must list its row beside whatever was served.
    if (c.screenshot) emit state.previews().screenshotSaved(QStringLiteral("ph-1001"));
    openInbox();
    ASSERT_NE(inbox(), nullptr);
    PressScale* tapped = row(QString::fromUtf8(c.title));
    ASSERT_NE(tapped, nullptr);
    const QString before = opened();
    // The open inbox does not change what opened() reports, so the starting point is the bare
    // section. A tap that did nothing would leave "section Learn" and fail below.
    ASSERT_EQ(before, "section Learn");
    QTest::mouseClick(tapped, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return opened() == c.opened; }));
    // Repeats the waited condition so that a timeout prints the expected and actual strings, not
    // just false.
    EXPECT_EQ(opened(), c.opened);
    EXPECT_EQ(shell->swap(), std::nullopt);
    EXPECT_FALSE(state.notificationsArea().notifications().first().unread);
}

// Uses each case's name in place of its index, so a failure reads as ".../StoreGoesToTheStore" and
// a single row can be run by filter.
INSTANTIATE_TEST_SUITE_P(Table, InboxRoutes, testing::ValuesIn(routeCases),
                         [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

}  // namespace
