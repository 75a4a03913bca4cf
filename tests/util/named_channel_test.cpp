#include "util/named_channel.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(NamedChannels, ChannelsWithoutHandlerAnswerNoHandler) {
    for (const auto& channel : {NamedChannels::secureStore, NamedChannels::links, NamedChannels::share}) {
        SCOPED_TRACE(channel.toStdString());
        const auto reply = test::run(NamedChannels::callHost(channel, QStringLiteral("read"), QVariantMap{}));
        EXPECT_EQ(reply.kind, ChannelReply::Kind::noHandler);
        EXPECT_FALSE(reply.ok());
    }
}

TEST(NamedChannels, TypedValuesReachTheHandlerAndBack) {
    QVariant seen;
    NamedChannels::setHostHandler(NamedChannels::screen,
                                  [&](const QString& method, const QVariant& arguments) -> QCoro::Task<ChannelReply> {
                                      seen = arguments;
                                      co_return method == QStringLiteral("isMaximized") ? ChannelReply::of(true)
                                                                                        : ChannelReply::notImplemented();
                                  });
    const QVariantMap arguments{{QStringLiteral("width"), 456}, {QStringLiteral("ratio"), 0.5},
                                {QStringLiteral("big"), qint64(1) << 40}};
    const auto reply = test::run(NamedChannels::callHost(NamedChannels::screen, QStringLiteral("isMaximized"), arguments));
    EXPECT_TRUE(reply.ok());
    EXPECT_EQ(reply.value, QVariant(true));
    const auto map = seen.toMap();
    EXPECT_EQ(map.value(QStringLiteral("width")).typeId(), QMetaType::Int);
    EXPECT_EQ(map.value(QStringLiteral("ratio")).typeId(), QMetaType::Double);
    EXPECT_EQ(map.value(QStringLiteral("big")).typeId(), QMetaType::LongLong);

    const auto unknown = test::run(NamedChannels::callHost(NamedChannels::screen, QStringLiteral("fly")));
    EXPECT_EQ(unknown.kind, ChannelReply::Kind::notImplemented);
    NamedChannels::setHostHandler(NamedChannels::screen, {});
    EXPECT_FALSE(NamedChannels::hasHostHandler(NamedChannels::screen));
}

TEST(NamedChannels, AThrowingHandlerAnswersAnError) {
    NamedChannels::setAppHandler(QStringLiteral("test/throws"), [](const QString&, const QVariant&) -> QCoro::Task<ChannelReply> {
        throw std::runtime_error("handler broke");
        co_return ChannelReply{};
    });
    const auto reply = test::run(NamedChannels::callApp(QStringLiteral("test/throws"), QStringLiteral("x")));
    EXPECT_EQ(reply.kind, ChannelReply::Kind::error);
    EXPECT_EQ(reply.message, QStringLiteral("handler broke"));
    NamedChannels::setAppHandler(QStringLiteral("test/throws"), {});
}
