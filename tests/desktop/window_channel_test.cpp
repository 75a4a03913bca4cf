/*
 * Checks both directions of the traffic between WindowChannel and the runner on the screen
 * channel. Outgoing calls run against a FakeScreenHost, which records method and arguments and
 * gives back prepared answers; reports from the runner are played through NamedChannels::callApp
 * once listen() has run. The maximized and fullscreen states belong to the process-wide
 * WindowChannel, so the order of steps within a test decides what each check proves.
 */
#include "desktop/window_channel.h"

#include "fake_screen_host.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Keys and value types of a call's argument map: the runner tells integers from doubles.
QStringList typedKeys(const QVariant& arguments) {
    // A QVariantMap iterates in ascending key order, so the result compares with a sorted list
    // directly. An int width of 456 gives "width:int=456", while the same number sent as a double
    // would give "width:double=456" and fail. An invalid variant and an empty map both give an
    // empty list.
    QStringList keys;
    const auto map = arguments.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        keys << it.key() + u':' + QString::fromLatin1(it.value().typeName()) + u'=' + it.value().toString();
    }
    return keys;
}

}  // namespace

TEST(WindowChannel, SendsTypedArguments) {
    struct Case {
        const char* name;
        // A function rather than a ready task, so the call is made only after the case's own host
        // exists.
        std::function<QCoro::Task<>()> send;
        QString method;
        QStringList arguments;   // sorted "key:type=value"; empty for a call without argument
    };
    // A minimum that is not given leaves its key out altogether instead of sending a null value,
    // whereas resizeBy(-100) still sends its height, as 0.
    const Case cases[] = {
        {"setSize without minimums", [] { return WindowChannel::setSize(456, 892); }, "setSize",
         {"height:int=892", "width:int=456"}},
        {"setSize with minimums", [] { return WindowChannel::setSize(456, 892, 300, 460); }, "setSize",
         {"height:int=892", "minHeight:int=460", "minWidth:int=300", "width:int=456"}},
        {"setSize with one minimum", [] { return WindowChannel::setSize(456, 892, std::nullopt, 460); }, "setSize",
         {"height:int=892", "minHeight:int=460", "width:int=456"}},
        {"lockAspect", [] { return WindowChannel::lockAspect(0.5, 56, 40); }, "lockAspect",
         {"extraHeight:double=40", "extraWidth:double=56", "ratio:double=0.5"}},
        {"resizeBy", [] { return WindowChannel::resizeBy(-100); }, "resizeBy", {"height:int=0", "width:int=-100"}},
        {"setTitle", [] { return WindowChannel::setTitle(QStringLiteral("Pixel 7")); }, "setTitle",
         {"title:QString=Pixel 7"}},
        {"cascade", [] { return WindowChannel::cascade(2); }, "cascade", {"step:int=2"}},
        {"activate", [] { return WindowChannel::activate(); }, "activate", {}},
        {"minimize", [] { return WindowChannel::minimize(); }, "minimize", {}},
        {"close", [] { return WindowChannel::close(); }, "close", {}},
        {"startDrag", [] { return WindowChannel::startDrag(); }, "startDrag", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeScreenHost host;
        test::run(c.send());
        // The lines below index calls[0], so any other count has to stop the test here.
        ASSERT_EQ(host.calls.size(), 1);
        EXPECT_EQ(host.calls[0].method, c.method);
        // A call without arguments must carry an invalid variant and not an empty map. typedKeys
        // cannot tell the two apart, so validity is checked directly.
        if (c.arguments.isEmpty()) {
            EXPECT_FALSE(host.calls[0].arguments.isValid());
        } else {
            EXPECT_EQ(typedKeys(host.calls[0].arguments), c.arguments);
        }
    }
}

TEST(WindowChannel, ToggleMaximizeTakesTheAnswer) {
    struct Case {
        const char* name;
        bool before;
        std::optional<ChannelReply> answer;   // none: nothing answers the channel
        bool after;
    };
    // An answer that arrives decides the state, and anything but a true bool gives false: the
    // empty answer clears a state that was true. Without a successful answer the state stays,
    // which these cases show by starting from true.
    const Case cases[] = {
        {"true", false, ChannelReply::of(true), true},
        {"false", true, ChannelReply::of(false), false},
        {"empty", true, ChannelReply::of({}), false},
        {"not a bool", false, ChannelReply::of(1), false},
        {"not implemented keeps the state", true, ChannelReply::notImplemented(), true},
        {"a failure keeps the state", true, ChannelReply::failure("error", "broken"), true},
        {"no runner keeps the state", true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeScreenHost host;
        // listen() asks the runner for isMaximized, so this answer plants the starting state that
        // the assertion below confirms.
        host.answers.insert(QStringLiteral("isMaximized"), ChannelReply::of(c.before));
        test::run(WindowChannel::listen());
        ASSERT_EQ(WindowChannel::maximized(), c.before);
        if (c.answer) {
            host.answers.insert(QStringLiteral("toggleMaximize"), *c.answer);
        } else {
            // The host is removed only after listen() has had its answer; removed earlier, there
            // would be no starting state to keep.
            NamedChannels::setHostHandler(NamedChannels::screen, {});
        }
        test::run(WindowChannel::toggleMaximize());
        EXPECT_EQ(WindowChannel::maximized(), c.after);
    }
}

TEST(WindowChannel, ListensOncePerProcess) {
    test::FakeScreenHost host;
    host.answers.insert(QStringLiteral("isMaximized"), ChannelReply::of(true));
    // The spy is in place before the first listen(), so it counts the change from false to true.
    // The second listen() must add neither a question to the runner nor a signal.
    QSignalSpy changed(&WindowChannel::instance(), &WindowChannel::maximizedChanged);
    test::run(WindowChannel::listen());
    test::run(WindowChannel::listen());
    EXPECT_EQ(host.methods(), QStringList{"isMaximized"});
    EXPECT_TRUE(WindowChannel::maximized());
    EXPECT_EQ(changed.size(), 1);
}

TEST(WindowChannel, RunnerReportsMaximisedOnlyWithTrue) {
    test::FakeScreenHost host;
    test::run(WindowChannel::listen());
    struct Case {
        const char* name;
        QVariant argument;
        bool maximized;
    };
    // The cases share one listener, and each starts from the state the previous one left. The true
    // cases in between matter: "one" and "nothing" both follow a true, so their false shows that
    // the report cleared the state. Keep that order when adding cases.
    const Case cases[] = {
        {"true", true, true},    {"false", false, false}, {"true again", true, true},
        {"one", 1, false},       {"the text true", QStringLiteral("true"), false},
        {"true again", true, true}, {"nothing", QVariant(), false},
        {"true in a map", QVariantMap{{QStringLiteral("maximized"), true}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply =
            test::run(NamedChannels::callApp(NamedChannels::screen, QStringLiteral("maximized"), c.argument));
        EXPECT_TRUE(reply.ok());
        EXPECT_EQ(WindowChannel::maximized(), c.maximized);
    }
    // Sets the state to true first, so that an unknown method touching it would show. Such a
    // method is still answered with success and an empty value, and changes neither state.
    test::run(NamedChannels::callApp(NamedChannels::screen, QStringLiteral("maximized"), true));
    const auto other = test::run(NamedChannels::callApp(NamedChannels::screen, QStringLiteral("fullscreen"), false));
    EXPECT_TRUE(other.ok());
    EXPECT_FALSE(other.value.isValid());
    EXPECT_TRUE(WindowChannel::maximized());
    EXPECT_FALSE(WindowChannel::fullscreen());
}

TEST(WindowChannel, WithoutARunnerEveryCallCompletesWithoutEffect) {
    // No host is created in this test, so the state is reset by hand, and the assertion below
    // makes sure that nothing answers the screen channel.
    WindowChannel::resetForTests();
    ASSERT_FALSE(NamedChannels::hasHostHandler(NamedChannels::screen));
    test::run(WindowChannel::listen());
    test::run(WindowChannel::setSize(456, 892, 300, 460));
    test::run(WindowChannel::toggleMaximize());
    test::run(WindowChannel::close());
    EXPECT_FALSE(WindowChannel::maximized());
    // The listener still answers the runner, should one appear.
    EXPECT_TRUE(test::run(NamedChannels::callApp(NamedChannels::screen, QStringLiteral("maximized"), true)).ok());
    EXPECT_TRUE(WindowChannel::maximized());
    // The report above left the state at true, which must not reach a later test.
    WindowChannel::resetForTests();
}

TEST(WindowChannel, FullScreenIsSetByTheViewer) {
    test::FakeScreenHost host;
    QSignalSpy changed(&WindowChannel::instance(), &WindowChannel::fullscreenChanged);
    WindowChannel::setFullscreen(true);
    // Setting the same value again emits nothing, so true, true, false gives two signals. None of
    // the three is sent to the runner.
    WindowChannel::setFullscreen(true);
    EXPECT_TRUE(WindowChannel::fullscreen());
    WindowChannel::setFullscreen(false);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_TRUE(host.calls.isEmpty());
}
