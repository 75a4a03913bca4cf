#include "app/rozorodive_app.h"

#include "app/push_hooks.h"
#include "app/root_fixture.h"
#include "app/splash_screen.h"
#include "auth/app_links.h"
#include "shell/app_shell.h"
#include "signin/entry_screen.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "theme/app_text.h"
#include "util/named_channel.h"
#include "util/shared_completion.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include "support/driven_life_cycle.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

namespace {

using namespace std::chrono_literals;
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

    emit app.state().homeWanted(HomeReason{.kind = HomeReason::Kind::switched, .label = QStringLiteral("Work"), .previousName = {}});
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
    emit app.state().loginWanted(LoginReason::sessionLost);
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

namespace {

class RootResume : public test::RootFixture {
protected:
    // The root view over a session signed in just now (its token's arrival is by the clock),
    // the shell up and its first loads done.
    RozorOdiveApp& signedInRoot() {
        auto api = std::make_unique<RozorOdiveApi>();
        test::run(api->login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        RozorOdiveApi::setInstance(std::move(api));
        RozorOdiveApp& app = makeRoot();
        EXPECT_TRUE(test::waitUntil([&] { return qobject_cast<AppShell*>(top()) != nullptr; }));
        // The shell shows before its first loads are answered: requests counted from here on
        // must be the test's, not the start's arriving late.
        EXPECT_TRUE(test::waitUntil([&] {
            return startAnswered(app) && app.state().devicesLoaded() && app.state().catalogue().catalogLoaded();
        }));
        test::drainEvents();
        return app;
    }

    // The start's own release check has its answer.
    static bool startAnswered(RozorOdiveApp& app) { return app.state().release().has_value(); }

    // The paths of the service requests after the first `skip`.
    QStringList pathsAfter(qsizetype skip) {
        QStringList paths;
        const QJsonArray all = standin().requests();
        for (qsizetype i = skip; i < all.size(); ++i) paths.append(all[i].toObject().value(QLatin1String("path")).toString());
        return paths;
    }

    test::DrivenLifeCycle life{LifeCycle::State::inactive};
};

}  // namespace

TEST_F(RootResume, AResumeReloadsAStaleCatalogueAndMeasuresTheRegions) {
    RozorOdiveApp& app = signedInRoot();
    ASSERT_TRUE(app.state().signedIn());
    clock.advance(601s);
    test::drainEvents();
    const qsizetype before = standin().requests().size();

    life.set(LifeCycle::State::resumed);
    EXPECT_TRUE(test::waitUntil([&] {
        return standin().sentCount({}, "/v1/plans", before) > 0 && standin().sentCount({}, "/v1/regions", before) > 0;
    }, 15s)) << pathsAfter(before).join(' ').toStdString();
}

TEST_F(RootResume, AResumeAsksForAFreshToken) {
    // Tokens that live 600 s are refreshed at 80 % of that.
    standin().configure({{"access_token_ttl_seconds", 600}});
    RozorOdiveApp& app = signedInRoot();
    ASSERT_TRUE(app.state().signedIn());
    const QString stale = RozorOdiveApi::instance().authTokens()->accessToken;
    // Counted from before the clock moves: a request of the shell's that the advance lets out
    // may start the refresh first, and the resume then joins it.
    const qsizetype before = standin().requests().size();
    // Away while the clock jumps: the panes' polls stay off, or one of them would start the
    // refresh inside the jump, whose own connection limit then runs out at once.
    life.set(LifeCycle::State::hidden);
    clock.advance(500s);
    life.set(LifeCycle::State::resumed);
    EXPECT_TRUE(test::waitUntil([&] { return standin().sentCount({}, "/v1/auth/refresh", before) > 0; }, 15s))
        << pathsAfter(before).join(' ').toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return RozorOdiveApi::instance().authTokens()->accessToken != stale; }));
}

TEST_F(RootResume, AResumeWithAFreshCatalogueLoadsNoCatalogue) {
    signedInRoot();
    const qsizetype before = standin().requests().size();
    life.set(LifeCycle::State::resumed);
    test::drainEvents();
    EXPECT_EQ(standin().sentCount({}, "/v1/plans", before), 0) << pathsAfter(before).join(' ').toStdString();
}

TEST_F(RootResume, FailuresOfTheResumeWorkAreIgnored) {
    RozorOdiveApp& app = signedInRoot();
    clock.advance(601s);
    test::drainEvents();
    const QJsonObject failure{{"status", 503}, {"body", QJsonObject{{"code", "unavailable"}}}};
    standin().script("GET", "/v1/plans", {failure});
    standin().script("GET", "/v1/regions", {failure, failure});
    life.set(LifeCycle::State::resumed);
    test::drainEvents();
    EXPECT_TRUE(app.state().signedIn());
    EXPECT_TRUE(qobject_cast<AppShell*>(top()));
}

TEST_F(RootResume, SignedOutAResumeAsksNothing) {
    makeRoot();
    test::drainEvents();
    clock.advance(SplashScreen::minimumShown);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<EntryScreen*>(top()) != nullptr && startAnswered(*root); }));
    test::drainEvents();
    const qsizetype before = standin().requests().size();
    for (const auto state : {LifeCycle::State::hidden, LifeCycle::State::resumed}) life.set(state);
    test::drainEvents();
    EXPECT_EQ(pathsAfter(before), QStringList());
}

TEST_F(RootView, TheLinkThatStartedTheProgramIsKeptForTheShellTellingOnlyTheLinksPart) {
    struct Case {
        const char* link;
        std::optional<QString> invite;
        std::optional<AppLinkTarget> target;
    };
    const Case cases[] = {
        {"rozorodive://share/tok_B2", QStringLiteral("tok_B2"), std::nullopt},
        {"rozorodive://open/wallet", std::nullopt, WalletLink{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        auto gate = std::make_shared<SharedCompletion<QString>>();
        NamedChannels::setHostHandler(NamedChannels::links,
                                      [gate](const QString& method, const QVariant&) -> QCoro::Task<ChannelReply> {
                                          if (method != QLatin1String("initialLink")) co_return ChannelReply::of({});
                                          co_return ChannelReply::of(co_await gate->future());
                                      });
        RozorOdiveApp& app = makeRoot();
        test::drainEvents();   // the start's own loads tell what they tell first
        QList<StateChange> told;
        QObject::connect(&app.state(), &AppState::changedIn, &app, [&](const StateChange& change) { told.append(change); });
        gate->complete(QString::fromUtf8(c.link));
        test::drainEvents();
        EXPECT_EQ(app.state().pendingInviteToken(), c.invite);
        EXPECT_EQ(app.state().pendingLink(), c.target);
        // An invitation waits for the shell untold; a link is a change of the links part alone.
        const QList<StateChange> expected =
            c.target ? QList<StateChange>{StateChange::of(StatePart::links)} : QList<StateChange>{};
        EXPECT_EQ(told, expected);
        root.reset();
        NamedChannels::setHostHandler(NamedChannels::links, {});
    }
}

TEST_F(RootView, AShownPageIsLaidOutAgainWhenThePlatformsTextScaleChanges) {
    makeRoot();
    test::drainEvents();
    clock.advance(SplashScreen::minimumShown);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<EntryScreen*>(top()) != nullptr; }));
    test::drainEvents();
    auto* label = top()->findChild<StyledText*>();
    ASSERT_TRUE(label && label->isVisible());
    const int before = label->height();

    appearance.setTextScale(1.6);
    test::drainEvents();
    EXPECT_GT(label->height(), before);   // laid out again, not only painted larger
}
