#include "app_window.h"

#include "desktop/caption_button.h"
#include "desktop/title_bar.h"
#include "desktop/window_channel.h"
#include "desktop/window_frame.h"
#include "support/run_task.h"
#include "util/detach.h"
#include "util/named_channel.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The application's half as its entry sets it up: the runner's handler installed, its calls
// back delivered, and a window frame for content.
bool startFramedApplication(const AppEntryArguments& entry, AppEntryResult& result) {
    NamedChannels::setHostHandler(NamedChannels::screen, entry.screen);
    result.notify = [](const QString& method, const QVariant& argument) {
        detach(NamedChannels::callApp(NamedChannels::screen, method, argument), QStringLiteral("test"));
    };
    entry.ready(new WindowFrame(new QWidget));
    return true;
}

class WindowChannelRoundTrip : public testing::Test {
protected:
    void SetUp() override {
        WindowChannel::resetForTests();
        WindowFrame::setEnabled(true);
    }
    void TearDown() override {
        NamedChannels::setHostHandler(NamedChannels::screen, {});
        WindowChannel::resetForTests();
        WindowFrame::setEnabled(false);
    }
};

}  // namespace

TEST_F(WindowChannelRoundTrip, TheTitleBarOperatesTheRunnersWindow) {
    AppWindow window({}, startFramedApplication);
    ASSERT_TRUE(window.create(QStringLiteral("Orvane Cloud"), QPoint(10, 10), QSize(1360, 900)));
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    auto* frame = qobject_cast<WindowFrame*>(window.content());
    ASSERT_TRUE(frame);
    TitleBar& bar = *frame->titleBar();
    EXPECT_TRUE(frame->showsTitleBar());

    QTest::mouseClick(bar.maximizeButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] {
        return window.isMaximized() && WindowChannel::maximized() &&
               bar.maximizeButton()->glyph() == CaptionGlyph::restore;
    }));

    // Restored by the system rather than by the bar: the runner tells the application.
    window.showNormal();
    EXPECT_TRUE(test::waitUntil([&] { return bar.maximizeButton()->glyph() == CaptionGlyph::maximize; }));
    EXPECT_FALSE(WindowChannel::maximized());

    test::run(WindowChannel::setTitle(QStringLiteral("Pixel 7")));
    EXPECT_EQ(window.windowTitle(), "Pixel 7");
    test::run(WindowChannel::setSize(456, 500, 300, 460));
    EXPECT_EQ(window.size(), QSize(456, 500));

    QTest::mouseClick(bar.closeButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !window.isVisible(); }));
}
