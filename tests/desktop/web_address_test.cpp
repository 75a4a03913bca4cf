/*
 * Checks that laying a page's address and title over the window, and taking that cover away again,
 * leaves the right title showing. Each test covers through WebAddress, then reads the path from
 * the top cover and the title from WindowFrame, while the fake host records what reached the
 * native window. The covers and the frame's title are process-wide, so the fixture clears both
 * after each test.
 */
#include "desktop/web_address.h"

#include "desktop/window_frame.h"

#include "fake_screen_host.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

class WebAddressTest : public testing::Test {
protected:
    void TearDown() override {
        WebAddress::resetForTests();
        WindowFrame::setTitle(std::nullopt);
    }
    // The titles sent to the native window, in order.
    QStringList sentTitles() const {
        QStringList titles;
        for (const auto& call : host.calls)
            if (call.method == u"setTitle") titles << call.arguments.toMap().value(QStringLiteral("title")).toString();
        return titles;
    }

    test::FakeScreenHost host;
};

TEST_F(WebAddressTest, UncoveringTheLastCoverGivesTheNativeWindowItsTitleBack) {
    struct Case {
        const char* name;
        std::optional<QString> before;   // the title the window had, through the channel and the frame
        QString native;                  // what the native window is given back
    };
    const Case cases[] = {
        {"a phone window named at its start", QStringLiteral("Work phone"), QStringLiteral("Work phone")},
        {"a window never retitled", std::nullopt, WindowChannel::runnerTitle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowChannel::resetForTests();
        host.calls.clear();
        // A case without a title sends nothing here, so the title given back has to be
        // WindowChannel::runnerTitle.
        if (c.before) test::run(WindowChannel::setTitle(*c.before));
        WindowFrame::setTitle(c.before);
        const auto token = WebAddress::cover(QStringLiteral("/devices/ph-1003"), QStringLiteral("Gaming rig"));
        EXPECT_EQ(WindowFrame::title(), QStringLiteral("Gaming rig"));
        WebAddress::uncover(token);
        test::drainEvents();
        EXPECT_EQ(WebAddress::depth(), 0);
        EXPECT_EQ(WindowFrame::title(), c.before);
        // last() needs a non-empty list, so a missing setTitle call ends the test here.
        ASSERT_FALSE(sentTitles().isEmpty());
        EXPECT_EQ(sentTitles().last(), c.native);
    }
}

TEST_F(WebAddressTest, EachPageRemovesItsOwnCover) {
    WindowFrame::setTitle(QStringLiteral("Work phone"));
    const auto first = WebAddress::cover(QStringLiteral("/devices/ph-1003"), QStringLiteral("Gaming rig"));
    const auto second = WebAddress::cover(QStringLiteral("/devices/ph-1002"), QStringLiteral("Shop"));

    // The page under the top one goes first: the top one stays shown.
    WebAddress::uncover(first);
    // current() is dereferenced below, so an empty result has to stop the test first.
    ASSERT_TRUE(WebAddress::current());
    EXPECT_EQ(WebAddress::current()->path, QStringLiteral("/devices/ph-1002"));
    EXPECT_EQ(WindowFrame::title(), QStringLiteral("Shop"));

    WebAddress::uncover(first);   // already gone: nothing more happens
    EXPECT_EQ(WebAddress::depth(), 1);

    // The title returns to the one from before both covers, not to "Gaming rig", which was showing
    // when the second cover was laid.
    WebAddress::uncover(second);
    EXPECT_EQ(WebAddress::depth(), 0);
    EXPECT_EQ(WindowFrame::title(), QStringLiteral("Work phone"));
}

}  // namespace
