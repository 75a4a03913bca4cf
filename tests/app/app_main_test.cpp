#include "app/app_main.h"

#include "app/root_fixture.h"
#include "app/rozorodive_app.h"
#include "desktop/viewer_window.h"
#include "desktop/window_frame.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "util/app_log.h"

#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class AppMain : public test::RootFixture {
protected:
    void TearDown() override {
        content.reset();
        AppLog::stopForTests();
        test::RootFixture::TearDown();
    }

    QString bootLog() const {
        QFile file(appData.file(QStringLiteral("rozorodive-boot.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<QWidget> content;
};

}  // namespace

TEST_F(AppMain, ViewerAnywhereInTheArgumentsMakesAPhoneWindowThatTouchesNoStoredSession) {
    RozorOdiveApi* client = &RozorOdiveApi::instance();
    const std::shared_ptr<AccountVault> vault = AccountVault::instance();
    // The phone window reads its link on standard input: an open pipe that the test closes.
    const int savedInput = ::dup(STDIN_FILENO);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);

    content.reset(test::run(appMain({QStringLiteral("--title"), QStringLiteral("Pixel 7"), QStringLiteral("--viewer")})));
    EXPECT_TRUE(qobject_cast<ViewerWindow*>(content.get()));
    EXPECT_EQ(&RozorOdiveApi::instance(), client) << "no client over the stored session";
    EXPECT_EQ(AccountVault::instance(), vault) << "no vault of parked accounts";
    EXPECT_TRUE(bootLog().contains(QStringLiteral(" [viewer/")));
    EXPECT_FALSE(bootLog().contains(QStringLiteral(" [app/")));

    content.reset();
    ::close(fds[1]);
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    WindowFrame::setTitle(std::nullopt);
}

TEST_F(AppMain, TheMainWindowStartsInThePaletteOfItsStoredTheme) {
    struct Case {
        const char* stored;
        bool platformLight;
        bool dark;
    };
    const Case cases[] = {
        {"system", false, true}, {"system", true, false}, {"light", false, false},
        {"dark", true, true},    {"LIGHT", true, true},   {nullptr, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        applyPalette(c.dark ? AppPalette::lightPalette() : AppPalette::darkPalette());
        stored.remove(QStringLiteral("appearance_theme"));
        if (c.stored) stored.insert(QStringLiteral("appearance_theme"), QString::fromUtf8(c.stored));
        appearance.light = c.platformLight;

        int switches = 0;
        const auto counting =
            QObject::connect(&AppTheme::notifier(), &PaletteNotifier::paletteChanged, [&] { ++switches; });
        content.reset(test::run(appMain({})));
        test::drainEvents();
        QObject::disconnect(counting);
        auto* app = qobject_cast<RozorOdiveApp*>(content.get());
        ASSERT_TRUE(app);
        EXPECT_EQ(AppColors::isDark(), c.dark);
        // Start-up's own switch only: the root view's binding derives that same palette first.
        EXPECT_EQ(switches, 1);
        EXPECT_TRUE(app->navigator() && app->navigator()->top()) << "the root view is in place";
        content.reset();
    }
    EXPECT_TRUE(bootLog().contains(QStringLiteral(" [app/")));
    EXPECT_TRUE(QFile::exists(appData.file(QStringLiteral("rozorodive.log"))));
}
