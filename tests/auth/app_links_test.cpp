/*
 * Exercises how incoming links become typed targets and how they travel over a named channel
 * between the platform and the app. The two table tests check pure parsing: a text goes in, and a
 * target or a sign-in request id comes out, or nothing. The fixture tests play the platform's
 * side, either calling the app to deliver a link or installing a host handler that answers the
 * request for the initial one. Handlers and site overrides are state shared between tests, so
 * whatever a test sets has to be taken back at its end.
 */
#include "auth/app_links.h"
#include "site.h"
#include "util/named_channel.h"
#include "util/shared_completion.h"

#include "support/run_task.h"
#include "support/test_clock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

std::optional<AppLinkTarget> targetOf(const char* link) { return AppLinks::target(QUrl(QString::fromUtf8(link))); }

// A by-value parameter moves into the coroutine frame, so the task owns its reply however late it
// is awaited.
QCoro::Task<ChannelReply> reply(ChannelReply value) { co_return value; }

// The platform's side of "rozorodive/links", answering "initialLink" with `answer`.
void answerInitial(ChannelReply answer) {
    // The handler keeps its own copy of the answer because it runs after this function has
    // returned. Another method name gets notImplemented, so a call under the wrong name can't pass
    // for the real one.
    NamedChannels::setHostHandler(NamedChannels::links, [answer](const QString& method, const QVariant&) {
        return reply(method == QLatin1String("initialLink") ? answer : ChannelReply::notImplemented());
    });
}

class AppLinksChannel : public ::testing::Test {
protected:
    // Both directions are cleared, since a handler left in place would answer for the next test.
    void TearDown() override {
        NamedChannels::setHostHandler(NamedChannels::links, {});
        NamedChannels::setAppHandler(NamedChannels::links, {});
    }
    // Runs the call to its end, so a signal raised while the app handles the link can be counted
    // as soon as this returns.
    static ChannelReply deliver(const QVariant& link) {
        return test::run(NamedChannels::callApp(NamedChannels::links, QStringLiteral("onLink"), link));
    }
};

}  // namespace

TEST(AppLinks, ParsesEveryForm) {
    struct Case {
        const char* link;
        std::optional<AppLinkTarget> expected;
    };
    // In the app's own scheme the host is the first segment, while an https link counts by its
    // path alone, so share/tok gives the same invite either way. That is also why OPEN matches as
    // a host, which QUrl lowercases, but Open in an https path does not. Doubled and trailing
    // slashes are skipped in the https path. In a query, + reads as a space and %2B as a plus. An
    // id is checked after decoding, so a%2Fb fails on its slash, and = may only end a token: tok==
    // passes, to=k and a bare == don't.
    const Case cases[] = {
        {"rozorodive://s/tok_AZaz09-==", InviteLink{"tok_AZaz09-=="}},
        {"rozorodive://share/tok", InviteLink{"tok"}},
        {"https://anywhere.example/share/tok", InviteLink{"tok"}},
        {"https://anywhere.example//s//tok/", InviteLink{"tok"}},
        {"rozorodive://open/device/ph-1", DeviceLink{"ph-1"}},
        {"rozorodive://open/tickets/t_9", TicketLink{"t_9"}},
        {"rozorodive://open/wallet", WalletLink{}},
        {"rozorodive://OPEN/notifications", NotificationsLink{}},
        {"rozorodive://open/support", SupportLink{}},
        {"rozorodive://open/shares/sh_1/accept", ShareActionLink{"sh_1", true}},
        {"rozorodive://open/shares/sh_1/decline", ShareActionLink{"sh_1", false}},
        {"rozorodive://open/transfers/tr_1/accept", TransferActionLink{"tr_1", true}},
        {"rozorodive://open/transfers/tr_1/decline", TransferActionLink{"tr_1", false}},
        {"rozorodive://open/signin/req_1", SignInRequestLink{"req_1"}},
        {"https://www.orvane.example/open/signin/req_1", SignInRequestLink{"req_1"}},
        {"rozorodive://devices/ph-1", PhoneLink{"ph-1"}},
        {"rozorodive://devices", SectionLink{"devices", {}}},
        {"rozorodive://wallet?topup=500&from=mail%20one", SectionLink{"wallet", {{"topup", "500"}, {"from", "mail one"}}}},
        {"rozorodive://devices?q=work+phone&tag=a%2Bb", SectionLink{"devices", {{"q", "work phone"}, {"tag", "a+b"}}}},
        {"https://x.example/learn", SectionLink{"learn", {}}},
        {"rozorodive://settings", SettingsLink{"profile"}},
        {"rozorodive://settings/security", SettingsLink{"security"}},
        // No form matches.
        {"rozorodive://open/device/ph-1/extra", std::nullopt},
        {"rozorodive://open/shares/sh_1/maybe", std::nullopt},
        {"rozorodive://open/device/ph.1", std::nullopt},
        {"rozorodive://open/device/a%2Fb", std::nullopt},
        {"rozorodive://s/tok%0A", std::nullopt},   // a line break after a plain value
        {"rozorodive://s/to=k", std::nullopt},
        {"rozorodive://s/==", std::nullopt},
        {"rozorodive:///s/x", std::nullopt},   // the empty host is the first segment
        {"https://x.example/Open/wallet", std::nullopt},
        {"https://x.example/settings/a/b", std::nullopt},
        {"https://x.example/", std::nullopt},
        {"http://x.example/s/tok", std::nullopt},
        {"mailto:s@x.example", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(targetOf(c.link), c.expected);
    }
}

TEST(AppLinks, SignInRequestsComeOnlyFromTheSiteOrTheScheme) {
    // The web base decides which https host may carry a sign-in request, so it has to be set
    // before the first row is parsed.
    Site::Overrides site;
    site.webBase = QStringLiteral("https://www.orvane.example/");
    Site::overrideForTests(site);
    struct Case {
        const char* text;
        std::optional<QString> expected;
    };
    // Hosts compare without regard to case or a leading www, but another subdomain is refused. Any
    // explicit port refuses the link, even 443, and so does any user part, even an empty one
    // before the @. Space around the text is trimmed, while a space inside the id is not forgiven.
    // The app's scheme has no site host to compare.
    const Case cases[] = {
        {"  https://www.orvane.example/open/signin/req_1 \n", QStringLiteral("req_1")},
        {"https://orvane.example/open/signin/req_1", QStringLiteral("req_1")},
        {"https://WWW.Orvane.Example/open/signin/req_1", QStringLiteral("req_1")},
        {"rozorodive://open/signin/req_1", QStringLiteral("req_1")},
        {"https://www.orvane.example:443/open/signin/req_1", std::nullopt},
        {"https://www.orvane.example:8443/open/signin/req_1", std::nullopt},
        {"https://me@www.orvane.example/open/signin/req_1", std::nullopt},
        {"https://me:pw@www.orvane.example/open/signin/req_1", std::nullopt},
        {"https://@www.orvane.example/open/signin/req_1", std::nullopt},
        {"https://evil.example/open/signin/req_1", std::nullopt},
        {"https://www.orvane.example.evil.example/open/signin/req_1", std::nullopt},
        {"https://app.orvane.example/open/signin/req_1", std::nullopt},
        {"http://www.orvane.example/open/signin/req_1", std::nullopt},
        {"https://www.orvane.example/open/device/ph-1", std::nullopt},
        {"rozorodive://open/signin/req.1", std::nullopt},
        {"https://www.orvane.example/open/signin/req 1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AppLinks::signInRequestId(QString::fromUtf8(c.text)), c.expected);
    }
    // EXPECT_EQ doesn't leave the test on a mismatch, so this reset is reached even when a row
    // fails.
    Site::overrideForTests({});
}

TEST_F(AppLinksChannel, ListenersGetTheLinksThatArriveAfterTheyConnect) {
    AppLinks links;
    // Nobody is connected to the signal yet, so the app has no handler on the channel and the
    // platform is told so. The link is not kept for later either: it is missing from the count
    // below.
    EXPECT_EQ(deliver(QStringLiteral("rozorodive://s/early")).kind, ChannelReply::Kind::noHandler);

    QSignalSpy arrived(&links, &AppLinks::link);   // connecting starts listening
    EXPECT_TRUE(deliver(QStringLiteral("rozorodive://s/one")).ok());
    deliver(QVariant());                                  // none counts as "", which is no link
    deliver(QStringLiteral("not a link at all ::"));
    deliver(42);
    // A well-formed link under another method name must not raise the signal.
    test::run(NamedChannels::callApp(NamedChannels::links, QStringLiteral("somethingElse"), QStringLiteral("rozorodive://s/x")));
    deliver(QStringLiteral("https://www.orvane.example/devices/ph-1"));

    // Of the six calls since the spy connected, only the first and the last carried a usable link.
    // The signal hands over the plain address, and its meaning comes from target().
    ASSERT_EQ(arrived.size(), 2);
    EXPECT_EQ(arrived[0][0].toUrl(), QUrl(QStringLiteral("rozorodive://s/one")));
    EXPECT_EQ(AppLinks::target(arrived[1][0].toUrl()), AppLinkTarget(PhoneLink{"ph-1"}));
}

TEST_F(AppLinksChannel, TheInitialLinkIsTheOneThePlatformGives) {
    struct Case {
        const char* name;
        std::optional<ChannelReply> answer;   // none: nothing answers the channel
        std::optional<QUrl> expected;
    };
    // Every kind of missing or unusable answer ends as none, and neither a failure reply nor an
    // absent handler surfaces as an error. The unclosed bracket is what makes the unparsable row
    // an invalid QUrl.
    const Case cases[] = {
        {"a link", ChannelReply::of(QStringLiteral("rozorodive://open/wallet")), QUrl("rozorodive://open/wallet")},
        {"empty", ChannelReply::of(QString()), std::nullopt},
        {"nothing", ChannelReply::of(QVariant()), std::nullopt},
        {"not a text", ChannelReply::of(7), std::nullopt},
        {"unparsable", ChannelReply::of(QStringLiteral("http://[bad")), std::nullopt},
        {"the platform fails", ChannelReply::failure("error", "no"), std::nullopt},
        {"no handler", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer) {
            answerInitial(*c.answer);
        } else {
            // TearDown runs only after the whole table, so the handler of an earlier row has to be
            // removed here.
            NamedChannels::setHostHandler(NamedChannels::links, {});
        }
        AppLinks links;
        EXPECT_EQ(test::run(links.initial()), c.expected);
    }
}

TEST_F(AppLinksChannel, APlatformThatNeverAnswersGivesNoneAfter800Milliseconds) {
    TestClock clock;
    auto never = std::make_shared<SharedCompletion<void>>();
    NamedChannels::setHostHandler(NamedChannels::links, [never](const QString&, const QVariant&) -> QCoro::Task<ChannelReply> {
        // The future lives in the coroutine frame, so nothing captured by the lambda is touched
        // once the wait has begun.
        QFuture<void> waiting = never->future();
        co_await waiting;
        co_return ChannelReply::of(QStringLiteral("rozorodive://s/late"));
    });
    AppLinks links;

    // QCoro tasks start running at the call, so the limit is already counting when the clock first
    // moves.
    auto initial = links.initial();
    // One millisecond short of the limit the task must still be pending, and the next one ends it.
    // Together the two steps pin the limit exactly.
    clock.advance(AppLinks::initialWait - 1ms);
    EXPECT_FALSE(initial.isReady());
    clock.advance(1ms);
    EXPECT_EQ(test::run(std::move(initial)), std::nullopt);

    // Completing it lets the handler's coroutine resume with a link nobody waits for. The drain
    // runs that while `links` still exists.
    never->complete();   // a late answer changes nothing
    test::drainEvents();
}
