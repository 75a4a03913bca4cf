#include "app/update_gate.h"
#include "app/update_required_screen.h"

#include "api/rozorodive_api.h"
#include "models/app_version.h"
#include "platform/launcher.h"
#include "site.h"
#include "state/app_scope.h"
#include "state/accounts_area.h"
#include "state/app_state.h"
#include "state/local_flags_area.h"
#include "state/sign_in_area.h"
#include "support/accessible.h"
#include "support/run_task.h"
#include "support/scoped_window_fixture.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"
#include "theme/reduced_motion.h"
#include "util/detach.h"
#include "widgets/app_text_button.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/primary_button.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const QString releaseUrl = QStringLiteral("https://downloads.orvane.example/OrvaneCloud-Setup-9.0.0.exe");

using test::findNamed;

AppTextButton* signOutButton(const QWidget& root) {
    for (auto* button : root.findChildren<AppTextButton*>())
        if (button->isVisible()) return button;
    return nullptr;
}

void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCoreApplication::processEvents();
}

// The app's pages in a navigator under the gate, the state under its scope, over the stand-in.
class UpdateGateTest : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        test::ScopedWindowTest::SetUp();
        ReducedMotion::overrideForTests(true);
        Launcher::setOpener([this](const std::string& url, std::string& error) {
            opened.append(QString::fromStdString(url));
            error = "no browser";
            return opens;
        });
    }
    void TearDown() override {
        window.hide();
        // A signed-in state's loads may still be under way: they end here, not with the process.
        state.dispose();
        api.closeRequests();
        test::drainEvents();
        Launcher::setOpener({});
        ReducedMotion::overrideForTests(std::nullopt);
        test::ScopedWindowTest::TearDown();
    }

    UpdateGate* openGate() {
        page = new QWidget;
        auto* field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("field"));
        navigator = new Navigator(page);
        auto* gate = new UpdateGate(navigator);
        window.layout()->addWidget(gate);
        window.resize(1000, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        return gate;
    }
    // The service raises its minimum above this version and the state learns it.
    void raiseMinimum(const QJsonObject& fields) {
        QJsonObject release{{"min_version", "9.0.0"}, {"latest_version", "9.0.0"}};
        for (auto it = fields.begin(); it != fields.end(); ++it) release.insert(it.key(), it.value());
        standin().control(QStringLiteral("release"), QJsonObject{{"release", release}});
        test::run(state.flags().loadRelease());
        QCoreApplication::processEvents();
    }
    UpdateRequiredScreen* screenFor(std::optional<AppRelease> release) {
        auto* screen = new UpdateRequiredScreen(std::move(release));
        window.layout()->addWidget(screen);
        window.resize(1000, 800);
        window.show();
        QCoreApplication::processEvents();
        return screen;
    }

    QWidget* page = nullptr;
    Navigator* navigator = nullptr;
    QStringList opened;
    bool opens = false;
};

}  // namespace

TEST_F(UpdateGateTest, UpdateRequiredWhileASheetIsOpenLeavesOnlyTheUpdateScreen) {
    UpdateGate* gate = openGate();
    detach(showConfirmationSheet(page, QStringLiteral("Delete"), QStringLiteral("Sure?"), QStringLiteral("Delete it")),
           QStringLiteral("test"));
    QCoreApplication::processEvents();
    auto* sheet = navigator->findChild<ModalRoute*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(gate->screen(), nullptr);

    raiseMinimum({});
    ASSERT_NE(gate->screen(), nullptr);
    EXPECT_TRUE(gate->screen()->isVisible());
    EXPECT_FALSE(navigator->isVisible());
    EXPECT_FALSE(sheet->isVisible());
    // The keys are the update screen's now: nothing under the gate holds the focus.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(gate->screen()->isAncestorOf(focus));
    EXPECT_EQ(ModalRoute::topOf(focus), nullptr);
    // Escape is not the sheet's any more, and the gate never opens again.
    QTest::keyClick(focus, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(gate->screen()->isVisible());
    EXPECT_FALSE(navigator->isVisible());
}

TEST_F(UpdateGateTest, TheGateStaysOpenWhileTheServiceAcceptsThisVersion) {
    UpdateGate* gate = openGate();
    test::run(state.flags().loadRelease());
    QCoreApplication::processEvents();
    EXPECT_EQ(gate->screen(), nullptr);
    EXPECT_TRUE(navigator->isVisible());
}

TEST_F(UpdateGateTest, TheScreenShowsTheReleasesMessageOrTheBuiltInOne) {
    struct Case {
        const char* name;
        std::optional<AppRelease> release;
        QString message;
        QString footer;
    };
    const QString version = AppVersion::current();
    const Case cases[] = {
        {"no release", std::nullopt, UpdateRequiredScreen::builtInMessage, QStringLiteral("You have ") + version},
        {"blank message, no minimum", AppRelease{.message = QStringLiteral("   ")},
         UpdateRequiredScreen::builtInMessage, QStringLiteral("You have ") + version},
        {"a minimum of blanks", AppRelease{.minimum = QStringLiteral("  ")},
         UpdateRequiredScreen::builtInMessage, QStringLiteral("You have ") + version},
        {"message and minimum", AppRelease{.minimum = QStringLiteral("9.0.0"), .message = QStringLiteral("Please update.")},
         QStringLiteral("Please update."), QStringLiteral("You have ") + version + QStringLiteral(" · 9.0.0 is the minimum")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRequiredScreen* screen = screenFor(c.release);
        EXPECT_NE(findNamed(*screen, UpdateRequiredScreen::title), nullptr);
        EXPECT_NE(findNamed(*screen, c.message), nullptr);
        EXPECT_NE(findNamed(*screen, c.footer), nullptr);
        EXPECT_EQ(findNamed(*screen, UpdateRequiredScreen::fallbackNote), nullptr);
        delete screen;
    }
}

TEST_F(UpdateGateTest, WhenNothingOpensTheAddressItIsShownAndStays) {
    struct Case {
        const char* name;
        QString url;
        QString shown;
    };
    const Case cases[] = {
        {"the release's address", QStringLiteral("  ") + releaseUrl + QStringLiteral(" "), releaseUrl},
        {"the download page", QStringLiteral("   "), Site::webBase() + QStringLiteral("/download")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        UpdateRequiredScreen* screen = screenFor(AppRelease{.url = c.url});
        auto* button = screen->findChild<PrimaryButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->label(), UpdateRequiredScreen::updateLabel);
        click(button);
        ASSERT_TRUE(test::waitUntil([&] { return findNamed(*screen, UpdateRequiredScreen::fallbackNote) != nullptr; }));
        EXPECT_EQ(opened, QStringList{c.shown});
        auto* address = qobject_cast<QLabel*>(findNamed(*screen, c.shown));
        ASSERT_NE(address, nullptr);
        EXPECT_TRUE(address->textInteractionFlags() & Qt::TextSelectableByMouse);
        click(button);
        ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 2; }));
        QCoreApplication::processEvents();
        EXPECT_NE(findNamed(*screen, UpdateRequiredScreen::fallbackNote), nullptr);
        delete screen;
    }
}

TEST_F(UpdateGateTest, AnOpenedAddressShowsNoFallback) {
    opens = true;
    UpdateRequiredScreen* screen = screenFor(AppRelease{.url = releaseUrl});
    click(screen->findChild<PrimaryButton*>());
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 1; }));
    test::drainEvents();
    EXPECT_EQ(findNamed(*screen, UpdateRequiredScreen::fallbackNote), nullptr);
}

TEST_F(UpdateGateTest, SigningOutFromTheUpdateScreen) {
    UpdateGate* gate = openGate();
    raiseMinimum({{"url", releaseUrl}, {"message", "Old."}});
    ASSERT_NE(gate->screen(), nullptr);
    EXPECT_EQ(findNamed(*gate->screen(), UpdateRequiredScreen::signOutLabel), nullptr);   // signed out: none

    test::run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
    // The session's first loads settle before it ends, as they would under a user's hand.
    ASSERT_TRUE(test::waitUntil([&] { return state.accounts().accountLoaded() && state.devicesLoaded(); }));
    test::drainEvents();
    ASSERT_TRUE(state.signedIn());
    AppTextButton* signOut = signOutButton(*gate->screen());
    ASSERT_NE(signOut, nullptr);
    EXPECT_EQ(signOut->label(), UpdateRequiredScreen::signOutLabel);
    click(signOut);
    EXPECT_EQ(signOut->label(), UpdateRequiredScreen::signingOutLabel);
    EXPECT_FALSE(signOut->hasTapAction());
    ASSERT_TRUE(test::waitUntil([&] { return !state.signedIn(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(findNamed(*gate->screen(), UpdateRequiredScreen::signOutLabel), nullptr);
    EXPECT_EQ(findNamed(*gate->screen(), UpdateRequiredScreen::signingOutLabel), nullptr);
    EXPECT_TRUE(gate->screen()->isVisible());
}
