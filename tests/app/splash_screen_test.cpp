#include "app/splash_screen.h"

#include "account/profile_screen.h"
#include "account/security_screen.h"
#include "app/root_fixture.h"
#include "auth/pending_prompt.h"
#include "auth/token_store.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "signin/entry_screen.h"
#include "state/app_state.h"
#include "theme/reduced_motion.h"
#include "util/shared_completion.h"
#include "widgets/spinner.h"

#include <QEvent>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// A token store whose first read waits for the test: the stored session is restored when the
// test says so, with what it says.
class GatedTokenStore final : public TokenStore {
public:
    explicit GatedTokenStore(std::shared_ptr<SharedCompletion<std::optional<AuthTokens>>> gate) : gate_(std::move(gate)) {}
    QCoro::Task<std::optional<AuthTokens>> read() override { co_return co_await gate_->future(); }
    QCoro::Task<> write(AuthTokens) override { co_return; }
    QCoro::Task<> clear() override { co_return; }
    QCoro::Task<> guard(Action action) override { co_await action(); }

private:
    std::shared_ptr<SharedCompletion<std::optional<AuthTokens>>> gate_;
};

// Counts into `shows` the times a widget was shown; the count outlives the widget.
class ShowCounter final : public QObject {
public:
    ShowCounter(QWidget* watched, int& shows) : QObject(watched), shows_(shows) { watched->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows_;
        return false;
    }

private:
    int& shows_;
};

class Splash : public test::RootFixture {
protected:
    void SetUp() override {
        test::RootFixture::SetUp();
        // With motion, as most users see it: the next page fades in over the splash.
        ReducedMotion::overrideForTests(false);
        RozorOdiveApi::setInstance(std::make_unique<RozorOdiveApi>(std::make_unique<GatedTokenStore>(gate)));
    }
    void TearDown() override {
        test::RootFixture::TearDown();
        ReducedMotion::overrideForTests(std::nullopt);
    }

    // The root view with its splash on screen, its restore under way.
    SplashScreen* startSplash() {
        makeRoot();
        auto* splash = qobject_cast<SplashScreen*>(top());
        if (!splash) return nullptr;
        spinner = splash->findChild<Spinner*>();
        if (spinner) new ShowCounter(spinner, spinnerShows);
        test::drainEvents();
        return splash;
    }

    void restoreWith(std::optional<AuthTokens> tokens) {
        gate->complete(std::move(tokens));
        test::drainEvents();
    }

    static AuthTokens signedInTokens() {
        RozorOdiveApi owner;
        test::run(owner.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        return *owner.authTokens();
    }

    void storePrompt(const QString& kind) {
        stored.insert(PendingPromptStore::key, PendingPrompt{kind, clock.now()}.toJson());
    }

    template <typename Page>
    Page* waitForPage() {
        test::waitUntil([&] { return qobject_cast<Page*>(top()) != nullptr; });
        return qobject_cast<Page*>(top());
    }

    std::shared_ptr<SharedCompletion<std::optional<AuthTokens>>> gate =
        std::make_shared<SharedCompletion<std::optional<AuthTokens>>>();
    QPointer<Spinner> spinner;
    int spinnerShows = 0;
};

}  // namespace

TEST_F(Splash, ARestoreWithinItsTimeGoesStraightToTheShellWithoutASpinner) {
    ASSERT_TRUE(startSplash());
    ASSERT_TRUE(spinner);
    clock.advance(300ms);
    restoreWith(signedInTokens());

    auto* shell = waitForPage<AppShell>();
    ASSERT_TRUE(shell) << "the shell followed the restore at once, before 1.6 s";
    EXPECT_EQ(shell->tab(), 0);
    EXPECT_EQ(root->navigator()->depth(), 1);
    EXPECT_TRUE(root->state().signedIn());
    clock.advance(2s);
    EXPECT_EQ(top(), shell);
    EXPECT_EQ(spinnerShows, 0) << "the spinner never showed";
}

TEST_F(Splash, AFailedRestoreShowsTheSplashForItsMinimumThenTheEntry) {
    SplashScreen* splash = startSplash();
    ASSERT_TRUE(splash);
    gate->fail(std::make_exception_ptr(std::runtime_error("the store is damaged")));
    test::drainEvents();
    clock.advance(599ms);
    EXPECT_EQ(spinnerShows, 0);
    clock.advance(1ms);
    EXPECT_TRUE(spinner && spinner->isVisible()) << "the spinner shows from 600 ms";
    clock.advance(999ms);
    test::drainEvents();
    EXPECT_EQ(top(), splash) << "before 1.6 s";
    EXPECT_EQ(spinnerShows, 1);
    clock.advance(1ms);
    auto* entry = waitForPage<EntryScreen>();
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->onboardingSeen()) << "a first start shows the welcome";
    EXPECT_FALSE(entry->prompt());
}

TEST_F(Splash, ARestoreStillRunningAtTheLimitLeadsToTheEntryAndItsLateSuccessChangesNothing) {
    ASSERT_TRUE(startSplash());
    clock.advance(3999ms);
    test::drainEvents();
    EXPECT_TRUE(qobject_cast<SplashScreen*>(top()));
    clock.advance(1ms);
    auto* entry = waitForPage<EntryScreen>();
    ASSERT_TRUE(entry);

    restoreWith(signedInTokens());
    ASSERT_TRUE(test::waitUntil([&] { return root->state().signedIn(); }));
    test::drainEvents();
    EXPECT_EQ(top(), entry);
    EXPECT_EQ(root->navigator()->depth(), 1);
}

TEST_F(Splash, ASecondFactorPromptWithoutASessionResumesOnTheSignInForm) {
    storePrompt(QStringLiteral("login_2fa"));
    ASSERT_TRUE(startSplash());
    restoreWith(std::nullopt);
    clock.advance(SplashScreen::minimumShown);
    auto* entry = waitForPage<EntryScreen>();
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->prompt());
    EXPECT_EQ(entry->prompt()->kind, "login_2fa");
    EXPECT_TRUE(entry->onboardingSeen()) << "even on a first start";
    EXPECT_TRUE(stored.contains(PendingPromptStore::key)) << "the prompt stays for the sign-in form";
}

TEST_F(Splash, WithoutASessionOtherPromptsAreDroppedAndTheStoredOnboardingCounts) {
    storePrompt(QStringLiteral("email_change"));
    stored.insert(QStringLiteral("onboarding_seen"), QStringLiteral("1"));
    ASSERT_TRUE(startSplash());
    restoreWith(std::nullopt);
    clock.advance(SplashScreen::minimumShown);
    auto* entry = waitForPage<EntryScreen>();
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->prompt());
    EXPECT_TRUE(entry->onboardingSeen());
    EXPECT_TRUE(test::waitUntil([&] { return !stored.contains(PendingPromptStore::key); }));
}

TEST_F(Splash, AnAccountPromptWithASessionOpensAboveTheShellsAccountTab) {
    struct Case {
        const char* kind;
        bool profile;
    };
    const Case cases[] = {{"email_change", true}, {"verify_email", false}};
    const AuthTokens tokens = signedInTokens();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        gate = std::make_shared<SharedCompletion<std::optional<AuthTokens>>>();
        RozorOdiveApi::setInstance(std::make_unique<RozorOdiveApi>(std::make_unique<GatedTokenStore>(gate)));
        storePrompt(QString::fromUtf8(c.kind));
        ASSERT_TRUE(startSplash());
        restoreWith(tokens);
        ASSERT_TRUE(test::waitUntil([&] { return root->navigator()->depth() == 2; }));

        auto* shell = qobject_cast<AppShell*>(root->navigator()->pageAt(0));
        ASSERT_TRUE(shell);
        EXPECT_EQ(shell->tab(), ShellTab::devices);   // the Account tab opens on Devices
        std::optional<PendingPrompt> resumed;
        if (c.profile) {
            auto* profile = qobject_cast<ProfileScreen*>(top());
            ASSERT_TRUE(profile);
            resumed = profile->prompt();
        } else {
            auto* security = qobject_cast<SecurityScreen*>(top());
            ASSERT_TRUE(security);
            resumed = security->prompt();
        }
        ASSERT_TRUE(resumed);
        EXPECT_EQ(resumed->kind, QString::fromUtf8(c.kind));
        root.reset();
        test::drainEvents();
    }
}

TEST_F(Splash, ASecondFactorPromptWithASessionIsClearedAndTheShellShown) {
    storePrompt(QStringLiteral("login_2fa"));
    ASSERT_TRUE(startSplash());
    restoreWith(signedInTokens());
    auto* shell = waitForPage<AppShell>();
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->tab(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return !stored.contains(PendingPromptStore::key); }));
}

TEST_F(Splash, APendingPromptThatCannotBeReadCountsAsNone) {
    struct Case {
        const char* name;
        bool restored;
    };
    const Case cases[] = {{"signed out", false}, {"restored", true}};
    const AuthTokens tokens = signedInTokens();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gate = std::make_shared<SharedCompletion<std::optional<AuthTokens>>>();
        RozorOdiveApi::setInstance(std::make_unique<RozorOdiveApi>(std::make_unique<GatedTokenStore>(gate)));
        NamedChannels::setHostHandler(NamedChannels::secureStore,
                                      [](const QString&, const QVariant&) -> QCoro::Task<ChannelReply> {
                                          throw std::runtime_error("secure store unavailable");
                                      });
        ASSERT_TRUE(startSplash());
        restoreWith(c.restored ? std::optional(tokens) : std::nullopt);
        clock.advance(SplashScreen::minimumShown);
        if (c.restored) {
            auto* shell = waitForPage<AppShell>();
            ASSERT_TRUE(shell) << "the splash left";
            EXPECT_EQ(shell->tab(), 0);
        } else {
            auto* entry = waitForPage<EntryScreen>();
            ASSERT_TRUE(entry) << "the splash left";
            EXPECT_FALSE(entry->prompt());
        }
        EXPECT_EQ(root->navigator()->depth(), 1);
        root.reset();
        test::drainEvents();
    }
}
