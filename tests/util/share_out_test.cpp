#include "util/share_out.h"

#include "util/named_channel.h"

#include "support/run_task.h"
#include "support/test_clock.h"

#include <QVariantMap>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Answers the share channel as the host would, for one test.
class ShareHost {
public:
    explicit ShareHost(ChannelHandler handler) { NamedChannels::setHostHandler(NamedChannels::share, std::move(handler)); }
    ~ShareHost() { NamedChannels::setHostHandler(NamedChannels::share, {}); }
    ShareHost(const ShareHost&) = delete;
    ShareHost& operator=(const ShareHost&) = delete;
};

}  // namespace

TEST(ShareOut, SendsTheTextWithTheSubjectAndAnswersTrueWhenTheHostTookIt) {
    QString method;
    QVariantMap arguments;
    ShareHost host([&](const QString& m, const QVariant& a) -> QCoro::Task<ChannelReply> {
        method = m;
        arguments = a.toMap();
        co_return ChannelReply::of({});
    });
    EXPECT_TRUE(test::run(ShareOut::text(QStringLiteral("Open this link"))));
    EXPECT_EQ(method, QStringLiteral("send"));
    EXPECT_EQ(arguments, (QVariantMap{{QStringLiteral("text"), QStringLiteral("Open this link")},
                                      {QStringLiteral("subject"), QStringLiteral("A cloud phone was shared with you")}}));
}

TEST(ShareOut, AnswersFalseWhenNothingAnswersOrTheHostFails) {
    EXPECT_FALSE(test::run(ShareOut::text(QStringLiteral("x"))));   // no host on the desktop
    const ChannelReply replies[] = {ChannelReply::notImplemented(), ChannelReply::failure(QStringLiteral("busy"), {})};
    for (const auto& reply : replies) {
        SCOPED_TRACE(int(reply.kind));
        ShareHost host([reply](const QString&, const QVariant&) -> QCoro::Task<ChannelReply> { co_return reply; });
        EXPECT_FALSE(test::run(ShareOut::text(QStringLiteral("x"))));
    }
    ShareHost throwing([](const QString&, const QVariant&) -> QCoro::Task<ChannelReply> {
        throw std::runtime_error("host gone");
        co_return ChannelReply::of({});
    });
    EXPECT_FALSE(test::run(ShareOut::text(QStringLiteral("x"))));
}

TEST(ShareOut, GivesUpAfterTwoSecondsByTheClock) {
    TestClock clock;
    // A host that answers only after three seconds: too late.
    ShareHost slow([&](const QString&, const QVariant&) -> QCoro::Task<ChannelReply> {
        co_await clock.sleep(3s);
        co_return ChannelReply::of({});
    });
    std::optional<bool> shared;
    auto sharing = [&]() -> QCoro::Task<> { shared = co_await ShareOut::text(QStringLiteral("x")); };
    auto running = sharing();
    clock.advance(ShareOut::answerLimit - 1ms);
    EXPECT_FALSE(shared.has_value());
    clock.advance(1ms);
    ASSERT_TRUE(shared.has_value());
    EXPECT_FALSE(*shared);
    clock.advance(1s);   // the late answer changes nothing
    EXPECT_FALSE(*shared);
}
