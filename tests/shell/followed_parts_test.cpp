// The pages that follow the state read again only for a change of what they show: each page is
// put out of date behind its back, and must stay so through changes of other parts (and, for a
// page about one phone, of other phones), then catch up on a change of what it shows.

#include "shell_fixture.h"

#include "billing/checkout_parts.h"
#include "billing/renew_sheet.h"
#include "billing/store_screen.h"
#include "billing/subscription_screen.h"
#include "billing/subscriptions_screen.h"
#include "phones/device_detail_screen.h"
#include "shell/settings_notifications.h"
#include "shell/shell_tab.h"
#include "shell/universal_search.h"
#include "shell/universal_search_list.h"
#include "state/content_area.h"
#include "state/wallet_area.h"
#include "support/developer_screen.h"
#include "viewer/device_stage.h"
#include "widgets/app_sidebar.h"
#include "widgets/app_switch.h"
#include "widgets/search_field.h"
#include "widgets/styled_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>


#include <functional>
#include <memory>

using namespace test;

namespace {

const QString mine = QStringLiteral("ph-1001");
constexpr qint64 storeBalance = 4321;

// Whether a widget shown under `page` says `text`, in its words or its accessible name.
bool shows(const QWidget* page, const QString& text) {
    for (const QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page)) continue;
        if (const auto* styled = dynamic_cast<const StyledText*>(widget); styled && styled->text().contains(text)) return true;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
        if (node && node->text(QAccessible::Name).contains(text)) return true;
    }
    return false;
}

// The values of the switches on `page`, in order.
QList<bool> switchValues(const QWidget* page) {
    QList<bool> values;
    for (const AppSwitch* toggle : page->findChildren<AppSwitch*>()) values.append(toggle->value());
    return values;
}

// Turns every switch on `page` the other way, without telling the state.
void flipSwitches(QWidget* page) {
    for (AppSwitch* toggle : page->findChildren<AppSwitch*>()) toggle->setValue(!toggle->value());
}

struct Change {
    const char* what;
    StateChange change;
};

struct FollowCase {
    const char* page;
    // Opens the page (on the shell's pane, or a section of the shell) and gives it.
    std::function<QWidget*()> open;
    // Puts the page out of date without telling it: the state changes silently, or the page's
    // own widgets are set apart from what the state says.
    std::function<void(QWidget*)> disturb;
    // Whether the page shows what the state says.
    std::function<bool(QWidget*)> current;
    QList<Change> unseen;   // changes of what it does not show
    QList<Change> seen;     // changes of what it shows
};

class FollowedParts : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        signIn();
        // A phone staged in the pane opens no stream: only its bar is under test.
        state.setDemoMode(true);
        open(ShellTab::devices);
        for (const RozorOdive& phone : state.phones().devices())
            if (phone.id != mine) other = phone.id;
        ASSERT_FALSE(other.isEmpty());
    }

    QWidget* pushed(QWidget* page) {
        shell->pane()->push(page);
        drainEvents();
        return page;
    }
    // Renames the phone behind the state's back.
    void renameSilently() {
        state.phones().findDevice(mine)->name = QStringLiteral("Renamed %1").arg(++renames);
    }
    QString name() const { return state.phones().device(mine).name; }

    QString other;
    int renames = 0;
};

TEST_F(FollowedParts, APageReadsAgainOnlyForAChangeOfWhatItShows) {
    const Change wallet{"the wallet", StateChange::of(StatePart::wallet)};
    const Change support{"support", StateChange::of(StatePart::support)};
    const Change files{"files", StateChange::of(StatePart::files)};
    const Change notifications{"notifications", StateChange::of(StatePart::notifications)};
    const Change otherPhone{"another phone's record", StateChange::phones({other})};
    const Change otherPreview{"another phone's preview", StateChange::phones({other}, StatePart::previews)};
    const Change myPhone{"the record of the phone a page is about", StateChange::phones({mine})};
    const Change phonesListed{"phones come or go", StateChange::of(StatePart::phones)};
    const Change everything{"anything at all", StateChange::everything()};

    const auto renamed = [this](QWidget*) { renameSilently(); };
    const auto showsName = [this](QWidget* page) { return shows(page, name()); };
    // Values the page showed as it opened, for pages whose disturbance is of their own widgets.
    auto opened = std::make_shared<QList<bool>>();

    const FollowCase cases[] = {
        {"phone details", [&] { return pushed(new DeviceDetailScreen(mine)); }, renamed, showsName,
         {wallet, support, files, otherPhone, otherPreview},
         {myPhone, phonesListed, {"sharing", StateChange::of(StatePart::sharing)}, everything}},
        {"a phone's subscription", [&] { return pushed(new SubscriptionScreen(mine)); }, renamed, showsName,
         {wallet, support, files, otherPhone, otherPreview},
         {myPhone, phonesListed, {"the plans", StateChange::of(StatePart::catalogue)},
          {"the account", StateChange::of(StatePart::accounts)}, {"subscriptions", StateChange::of(StatePart::subscriptions)},
          everything}},
        {"subscriptions", [&] { return pushed(new SubscriptionsScreen); }, renamed, showsName,
         {wallet, support, files, notifications, {"the plans", StateChange::of(StatePart::catalogue)}},
         {myPhone, phonesListed, everything}},
        {"a staged phone", [&] { return pushed(new DeviceStage(mine)); }, renamed,
         [this](QWidget* page) {
             auto* stage = static_cast<DeviceStage*>(page);
             return stage->bar() && stage->bar()->nameText() == name();
         },
         {wallet, support, files, otherPhone, otherPreview, {"the plans", StateChange::of(StatePart::catalogue)}},
         {myPhone, phonesListed, everything}},
        {"universal search",
         [&] {
             auto* page = new UniversalSearchScreen;
             pushed(page);
             // The guides and the news it reads after its first frame have come.
             const ContentArea& content = state.content();
             EXPECT_TRUE(waitUntil([&] { return content.helpCategories().has_value() && content.newsLoaded(); }));
             drainEvents();
             // The phone's code finds it, whatever its name.
             QLineEdit* editor = page->findChild<SearchField*>()->editor();
             editor->setFocus();
             QTest::keyClicks(editor, state.phones().device(mine).deviceCode);
             drainEvents();
             return page;
         },
         renamed,
         [this](QWidget* page) {
             for (const SearchResultGroup* rows : page->findChildren<SearchResultGroup*>())
                 for (const SearchResult& result : rows->results())
                     if (result.source == SearchResult::Source::phone && result.id == mine) return result.title == name();
             return false;
         },
         {wallet, support, files, notifications},
         {myPhone, phonesListed, everything}},
        {"the store",
         [&] {
             // The store reads the balance as it first shows, and the regions (with the embedded
             // checkout): the balance is told apart by its answer, and the regions are refused,
             // which leaves them as they were and tells no one, so that no read ends after the
             // page is put out of date.
             standin().script("GET", "/v1/billing/wallet",
                              QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"balance_cents", storeBalance}}}}});
             const QJsonObject refused{{"status", 400}, {"body", QJsonObject{{"error", "bad_request"}}}};
             standin().script("GET", "/v1/regions", QJsonArray{refused, refused});
             const int regionReads = int(standin().answered("GET", "/v1/regions").size());
             shell->select(ShellTab::store);
             drainEvents();
             auto* store = shell->sectionPage(ShellTab::store)->findChild<StoreScreen*>();
             if (!store) store = qobject_cast<StoreScreen*>(shell->sectionPage(ShellTab::store));
             EXPECT_TRUE(store && waitUntil([&] {
                             return !store->termTiles().isEmpty() && state.wallet().walletCents() == storeBalance &&
                                    standin().answered("GET", "/v1/regions").size() >= regionReads + 2;
                         }));
             drainEvents();
             return store;
         },
         // A refresh marks the chosen term again.
         [](QWidget* page) {
             for (TermTile* tile : static_cast<StoreScreen*>(page)->termTiles()) tile->setSelected(false);
         },
         [](QWidget* page) {
             for (const TermTile* tile : static_cast<StoreScreen*>(page)->termTiles())
                 if (tile->isSelected()) return true;
             return false;
         },
         {support, files, notifications, myPhone, phonesListed},
         {wallet, {"the plans", StateChange::of(StatePart::catalogue)}, {"the account", StateChange::of(StatePart::accounts)},
          everything}},
        {"developer settings",
         [&] {
             QWidget* page = pushed(new DeveloperScreen);
             *opened = switchValues(page);
             EXPECT_FALSE(opened->isEmpty());
             return page;
         },
         // The switches follow the preferences.
         flipSwitches, [opened](QWidget* page) { return switchValues(page) == *opened; },
         {wallet, support, files, myPhone, phonesListed, {"the account", StateChange::of(StatePart::accounts)}},
         {{"the preferences", StateChange::of(StatePart::preferences)}, {"the regions", StateChange::of(StatePart::catalogue)},
          everything}},
        {"the shell",
         [&] {
             opened->clear();
             opened->append(shell->sidebar()->inputs().rail);
             return static_cast<QWidget*>(shell);
         },
         // The shell hands the sidebar its folded rail from the preferences.
         [this](QWidget*) {
             AppSidebarInputs folded = shell->sidebar()->inputs();
             folded.rail = !folded.rail;
             shell->sidebar()->setInputs(folded);
         },
         [this, opened](QWidget*) { return shell->sidebar()->inputs().rail == opened->value(0); },
         {wallet, support, files, notifications, myPhone, phonesListed},
         {{"the preferences", StateChange::of(StatePart::preferences)}, everything}},
        {"a phone's renewal sheet", [&] { return pushed(new RenewSheet(state, mine)); }, renamed, showsName,
         {support, files, notifications, otherPhone, otherPreview, {"the plans", StateChange::of(StatePart::catalogue)}},
         {myPhone, phonesListed, wallet, {"the account", StateChange::of(StatePart::accounts)}, everything}},
        {"the notification settings",
         [&] {
             // The settings it reads from the service as it first shows have come.
             int read = 0;
             const QMetaObject::Connection told =
                 QObject::connect(&state, &AppState::changedIn, [&read](const StateChange& change) {
                     if (change.touches(StatePart::preferences)) ++read;
                 });
             QWidget* page = pushed(new NotificationsSettingsSection(state));
             EXPECT_TRUE(waitUntil([&] { return read > 0; }));
             QObject::disconnect(told);
             drainEvents();
             *opened = switchValues(page);
             EXPECT_FALSE(opened->isEmpty());
             return page;
         },
         // The switches follow the notification settings.
         flipSwitches, [opened](QWidget* page) { return switchValues(page) == *opened; },
         {wallet, support, files, notifications, myPhone, phonesListed, {"the account", StateChange::of(StatePart::accounts)},
          {"the local flags", StateChange::of(StatePart::flags)}},
         {{"the preferences", StateChange::of(StatePart::preferences)}, everything}},
    };

    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.page);
        QWidget* page = c.open();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(c.current(page));
        c.disturb(page);
        ASSERT_FALSE(c.current(page));
        for (const Change& change : c.unseen) {
            state.notifyListeners(change.change);
            drainEvents();
            EXPECT_FALSE(c.current(page)) << "read again on a change of " << change.what;
        }
        for (const Change& change : c.seen) {
            state.notifyListeners(change.change);
            drainEvents();
            EXPECT_TRUE(c.current(page)) << "not read again on a change of " << change.what;
            c.disturb(page);
        }
        // Current again before the next page.
        state.notifyListeners();
        drainEvents();
        shell->pane()->popToFirst();
        shell->select(ShellTab::devices);
        drainEvents();
    }
}

}  // namespace
