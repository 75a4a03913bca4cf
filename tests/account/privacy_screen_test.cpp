/*
 * Tests when the account pages offer a way back: a page pushed on its own has a back control,
 * while pages inside a SettingsHost or the settings dialog have none. The privacy page is also
 * checked for having no switches and for sending no preference changes.
 */
#include "account/privacy_screen.h"

#include "security_fixture.h"

#include "account/account_page.h"
#include "account/security_screen.h"
#include "account/signed_in_devices_screen.h"
#include "shell/settings_dialog.h"
#include "shell/settings_host.h"
#include "widgets/app_switch.h"
#include "widgets/back_chip.h"
#include "widgets/help_link.h"

using namespace test;

namespace {

using PrivacyPage = SecurityTest;

}  // namespace

TEST_F(PrivacyPage, OnItsOwnItClosesWithItsBackControl) {
    signInAs(demoEmail);
    auto* screen = new PrivacyScreen;
    // Puts a page beneath the tested one, so that going back has somewhere to land.
    navigator->push(new QWidget);
    navigator->push(screen);
    drainEvents();
    ASSERT_NE(screen->header()->backChip(), nullptr);
    EXPECT_TRUE(screen->findChildren<AppSwitch*>().isEmpty());
    auto* link = screen->findChild<HelpLink*>();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->label(), QStringLiteral("Privacy policy"));
    EXPECT_TRUE(link->url().endsWith(QStringLiteral("/privacy")));
    // The page may be deleted once it closes. QPointer then turns null, so the wait below never
    // compares against a dangling pointer.
    const QPointer<PrivacyScreen> page(screen);
    screen->header()->backChip()->activate();
    EXPECT_TRUE(waitUntil([&] { return !page || navigator->top() != page; }, promptPatience));
    EXPECT_TRUE(requestsOf("PATCH", "/v1/account/preferences").isEmpty());
}

TEST_F(PrivacyPage, InsideTheSettingsDialogThePagesHaveNoBackControl) {
    signInAs(demoEmail);
    auto* host = new SettingsHost;
    // The pages are built without a parent and become the host's children when this layout takes
    // them. They can therefore find out that they are embedded only after construction.
    auto* column = new QVBoxLayout(host);
    auto* privacy = new PrivacyScreen;
    auto* security = new SecurityScreen;
    auto* devices = new SignedInDevicesScreen;
    column->addWidget(privacy);
    column->addWidget(security);
    column->addWidget(devices);
    navigator->push(host);
    drainEvents();
    EXPECT_EQ(privacy->header()->backChip(), nullptr);
    EXPECT_EQ(security->header()->backChip(), nullptr);
    EXPECT_EQ(devices->header()->backChip(), nullptr);
    EXPECT_TRUE(privacy->findChildren<AppSwitch*>().isEmpty());
    EXPECT_TRUE(SettingsHost::embedded(privacy));
    // Being embedded means having a host above: the host itself doesn't count as inside one.
    EXPECT_FALSE(SettingsHost::embedded(host));
}

TEST_F(PrivacyPage, TheSettingsSectionsShowTheAccountPagesWithoutTheirWayBack) {
    signInAs(demoEmail);
    struct Case {
        SettingsSection section;
        const char* page;
    };
    const Case cases[] = {{SettingsSection::security, "SecurityScreen"},
                          {SettingsSection::sessions, "SignedInDevicesScreen"},
                          {SettingsSection::privacy, "PrivacyScreen"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Keeps watch on the dialog's result, so the end of the round can tell that closing it has
        // completed the call.
        auto outcome = watch(showSettingsDialog(page, c.section));
        drainEvents();
        auto* dialog = qobject_cast<SettingsDialogRoute*>(navigator->top());
        ASSERT_NE(dialog, nullptr);
        // Waits for the opening transition to end before the card is searched and its close
        // control clicked.
        ASSERT_TRUE(waitUntil([&] { return !dialog->isTransitioning(); }));
        QWidget* screen = nullptr;
        // Finds the page by its exact class name, which lets one table cover three unrelated
        // types. Unlike qobject_cast, this doesn't accept a subclass.
        for (QWidget* widget : dialog->card()->findChildren<QWidget*>())
            if (qstrcmp(widget->metaObject()->className(), c.page) == 0) screen = widget;
        ASSERT_NE(screen, nullptr);
        auto* header = screen->findChild<AccountPageHeader*>();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->backChip(), nullptr);
        click(accessibleNamed(dialog->card(), QStringLiteral("Close settings")));
        ASSERT_TRUE(settled(outcome));
        // The fixture's page must be on top again before the next section is opened over it.
        EXPECT_TRUE(waitUntil([&] { return navigator->top() == page; }));
    }
}
