#include "app/rozorodive_app.h"

#include "app/push_hooks.h"
#include "app/root_fixture.h"
#include "auth/app_links.h"
#include "shell/app_shell.h"
#include "signin/entry_screen.h"
#include "state/app_state.h"
#include "theme/app_text.h"
#include "widgets/toast.h"

#include <QAccessible>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using RootView = test::RootFixture;

QString toastText() {
    QWidget* card = Toast::current();
    if (!card) return {};
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(card);
    return face ? face->text(QAccessible::Name) : QString();
}

}  // namespace

TEST_F(RootView, AnOpenedPushLeadsToItsTicketElseItsPhone) {
    struct Case {
        const char* name;
        QJsonObject payload;
        std::optional<AppLinkTarget> target;
    };
    const Case cases[] = {
        {"ticket and phone", {{"ticket_id", "t-17"}, {"device_id", "ph-1001"}}, TicketLink{"t-17"}},
        {"empty ticket", {{"ticket_id", ""}, {"device_id", "ph-1001"}}, DeviceLink{"ph-1001"}},
        {"numeric ticket", {{"ticket_id", 42}}, TicketLink{"42"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RozorOdiveApp& app = makeRoot();
        ASSERT_TRUE(PushHooks::current().opened);
        PushHooks::current().opened(c.payload);
        test::drainEvents();
        EXPECT_EQ(app.state().pendingLink(), c.target);
        root.reset();
    }
    EXPECT_FALSE(PushHooks::current().opened) << "a gone root view leaves no hook behind";
}

TEST_F(RootView, AnInvitationWhileSignedOutWaitsForTheShellAndOtherLinksAreKept) {
    RozorOdiveApp& app = makeRoot();
    int changes = 0;
    QObject::connect(&app.state(), &AppState::changed, &app, [&] { ++changes; });

    emit AppLinks::instance().link(QUrl(QStringLiteral("rozorodive://share/tok_A1")));
    EXPECT_EQ(app.state().pendingInviteToken(), QStringLiteral("tok_A1"));
    EXPECT_FALSE(app.state().pendingLink());

    emit AppLinks::instance().link(QUrl(QStringLiteral("rozorodive://not-a-target")));
    EXPECT_FALSE(app.state().pendingLink());
    EXPECT_EQ(changes, 0);

    emit AppLinks::instance().link(QUrl(QStringLiteral("rozorodive://open/wallet")));
    EXPECT_EQ(app.state().pendingLink(), std::optional<AppLinkTarget>(WalletLink{}));
    EXPECT_GE(changes, 1) << "a kept link tells the listeners";
}

TEST_F(RootView, AnAccountSwitchShowsTheShellThenItsToastAfterTheFirstFrame) {
    RozorOdiveApp& app = makeRoot();
    Toast::show(app.navigator(), QStringLiteral("an earlier toast"));
    ASSERT_TRUE(Toast::current());

    app.state().toHome(HomeReason{.kind = HomeReason::Kind::switched, .label = QStringLiteral("Work"), .previousName = {}});
    EXPECT_FALSE(Toast::current()) << "the earlier toast goes at once";
    auto* shell = qobject_cast<AppShell*>(top());
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->tab(), 0);
    EXPECT_EQ(app.navigator()->depth(), 1);
    EXPECT_FALSE(Toast::current()) << "no toast before the shell's first frame";

    ASSERT_TRUE(test::waitUntil([] { return Toast::current() != nullptr; }));
    EXPECT_EQ(toastText(), QStringLiteral("Switched to Work"));
}

TEST_F(RootView, WordsEveryAccountChange) {
    struct Case {
        HomeReason why;
        const char* text;
    };
    const Case cases[] = {
        {{HomeReason::Kind::switched, QStringLiteral("Ann"), {}}, "Switched to Ann"},
        {{HomeReason::Kind::backTo, QStringLiteral("Ann"), {}}, "Back to Ann"},
        {{HomeReason::Kind::signedOutNext, QStringLiteral("Ann"), QStringLiteral("Bob")}, "Signed out of Bob. Now Ann"},
    };
    for (const auto& c : cases) EXPECT_EQ(homeMessage(c.why), QString::fromUtf8(c.text));
}

TEST_F(RootView, ASignOutWithNobodyLeftShowsTheSignInForm) {
    RozorOdiveApp& app = makeRoot();
    app.state().toLogin(LoginReason::sessionLost);
    auto* entry = qobject_cast<EntryScreen*>(top());
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->onboardingSeen());
    EXPECT_FALSE(entry->prompt());
    EXPECT_EQ(app.navigator()->depth(), 1);
}

TEST_F(RootView, ClampsThePlatformsTextScale) {
    struct Case {
        qreal platform;
        qreal applied;
    };
    const Case cases[] = {{3.0, 2.0}, {0.5, 0.85}, {1.25, 1.25}};
    appearance.scale = cases[0].platform;
    makeRoot();
    EXPECT_DOUBLE_EQ(AppText::scale(), cases[0].applied);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        appearance.setTextScale(c.platform);
        EXPECT_DOUBLE_EQ(AppText::scale(), c.applied);
    }
}
