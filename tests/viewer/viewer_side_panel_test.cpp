/*
 * Checks the side panel that opens beside the picture with its Files and Settings pages: the
 * window widths it asks for, how long its pages live, where it lies and where the keyboard focus
 * goes. The tests open the viewer in demo mode, so none of them needs a sign-in or a stream. The
 * chrome passed to openIn() decides whether opening and closing the panel resizes the window, and
 * the fake host records those requests for resizes() to read. A last test, which needs no viewer,
 * covers the choice of the folder that Files starts in.
 */
#include "viewer/viewer_side_panel.h"

#include "files/files_screen.h"
#include "phones/device_settings.h"
#include "widgets/mock_android_home.h"

#include "desktop/fake_screen_host.h"
#include "support/accessible.h"
#include "viewer_screen_probe.h"
#include "viewer_test_fixture.h"

#include <QLineEdit>

using test::waitUntil;

namespace {

// The viewer of the demo, in a phone window or inside the main window, with the runner's
// window channel recorded.
class ViewerSidePanelTest : public ViewerScreenTest {
protected:
    // Does not clear the host's recorded calls, so a test that wants only the later ones clears
    // them itself.
    void openIn(ViewerChrome chrome) {
        state.setDemoMode(true);
        viewer = new ViewerScreen(work, chrome);
        window.layout()->addWidget(viewer);
        window.resize(1000, 800);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return viewer->demo(); }));
    }
    // The width changes asked of the window, in order.
    QList<int> resizes() {
        // Requests still on their way through the event loop have to arrive before the calls are
        // read.
        test::drainEvents();
        QList<int> widths;
        for (const auto& call : host.calls) {
            if (call.method == u"resizeBy") widths << call.arguments.toMap().value("width").toInt();
        }
        return widths;
    }
    template <typename Page>
    Page* shownPage(ViewerSide side) {
        // Gives null in three cases: the side has no pages, its pages are hidden, or the page on
        // top is of another type. A non-null result therefore proves that the page is the one in
        // view.
        SidePanelPages* pages = viewer->sidePanel()->pages(side);
        return pages && pages->isVisible() ? qobject_cast<Page*>(pages->top()) : nullptr;
    }

    test::FakeScreenHost host;
};

constexpr int panel = ViewerScreen::sidePanelWidth;

TEST_F(ViewerSidePanelTest, APhoneWindowWidensForThePanelAndNarrowsWhenItCloses) {
    struct Case {
        const char* name;
        bool expanded;
        std::function<void(ViewerScreen&)> steps;
        QList<int> resizes;
        bool expandedAfter;
    };
    // The panel is 480 wide. Opening it folds an expanded viewer panel, which frees 264, so the
    // window only grows by 480 − 264 = 216. Closing gives back the full 480, because the viewer
    // panel stays folded. Switching from Files to Settings asks for nothing, as the room is
    // already there.
    const Case cases[] = {
        {"settings toggled twice", false,
         [](ViewerScreen& v) {
             v.toggleSide(ViewerSide::settings);
             v.toggleSide(ViewerSide::settings);
         },
         {panel, -panel}, false},
        {"files with the panel expanded, then closed", true,
         [](ViewerScreen& v) {
             v.openFiles();
             EXPECT_FALSE(v.panelExpanded());
             v.closeSide();
         },
         {panel - (ViewerScreen::expandedPanelWidth - ViewerScreen::collapsedPanelWidth), -panel}, false},
        {"files, then settings, then closed", false,
         [](ViewerScreen& v) {
             v.openFiles();
             v.toggleSide(ViewerSide::settings);
             v.closeSide();
         },
         {panel, -panel}, false},
        {"closing what is closed", false, [](ViewerScreen& v) { v.closeSide(); }, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openIn(ViewerChrome::window);
        ViewerScreenProbe(*viewer).setPanelExpanded(c.expanded);
        // Cleared after the set-up, so that the list holds only what the steps ask for.
        host.calls.clear();
        c.steps(*viewer);
        EXPECT_EQ(resizes(), c.resizes);
        EXPECT_EQ(viewer->panelExpanded(), c.expandedAfter);
        EXPECT_FALSE(viewer->side());
        delete viewer.data();
    }
    // The table is written in terms of the constants and would follow any change to them. This
    // line pins the actual figure.
    EXPECT_EQ(216, panel - (ViewerScreen::expandedPanelWidth - ViewerScreen::collapsedPanelWidth));
}

TEST_F(ViewerSidePanelTest, InsideTheMainWindowTheWindowKeepsItsSize) {
    openIn(ViewerChrome::inApp);
    viewer->openFiles();
    viewer->toggleSide(ViewerSide::settings);
    viewer->closeSide();
    EXPECT_EQ(resizes(), QList<int>());
}

TEST_F(ViewerSidePanelTest, BothPagesStayWhileSwitchingAndClosingDropsThem) {
    openIn(ViewerChrome::inApp);
    viewer->openFiles(QStringLiteral("/sdcard/DCIM/Screenshots"));
    ViewerSidePanel* side = viewer->sidePanel();
    ASSERT_TRUE(side->isVisible());
    EXPECT_EQ(side->geometry(), QRect(viewer->width() - panel, 0, panel, viewer->height()));
    // A QPointer turns null when its page is deleted, which tells a page that is merely hidden
    // from one that is gone.
    QPointer<FilesScreen> files = shownPage<FilesScreen>(ViewerSide::files);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->folder(), QStringLiteral("/sdcard/DCIM/Screenshots"));
    EXPECT_EQ(side->key(ViewerSide::files), QStringLiteral("files-1"));
    EXPECT_FALSE(side->pages(ViewerSide::settings));

    viewer->toggleSide(ViewerSide::settings);
    QPointer<DeviceSettingsScreen> settings = shownPage<DeviceSettingsScreen>(ViewerSide::settings);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->deviceId(), work);
    ASSERT_TRUE(files);   // kept, out of view
    EXPECT_FALSE(files->isVisible());

    // Back on Files: the same page at its folder.
    viewer->toggleSide(ViewerSide::files);
    // Compares the pointers: a new page at the same folder would look alike but would have lost
    // what the user did in the first one.
    EXPECT_EQ(shownPage<FilesScreen>(ViewerSide::files), files.data());
    EXPECT_TRUE(settings && !settings->isVisible());

    // A new folder while Files shows makes a fresh page there.
    viewer->openFiles(QStringLiteral("/sdcard/Download"));
    // The replaced page may be deleted only once events run, so its end is waited for.
    EXPECT_TRUE(waitUntil([&] { return !files; }));
    ASSERT_TRUE(shownPage<FilesScreen>(ViewerSide::files));
    EXPECT_EQ(shownPage<FilesScreen>(ViewerSide::files)->folder(), QStringLiteral("/sdcard/Download"));
    // The number in the key rises with the fresh page, while switching between the sides had left
    // the first page in place.
    EXPECT_EQ(side->key(ViewerSide::files), QStringLiteral("files-2"));

    viewer->closeSide();
    EXPECT_FALSE(side->isVisible());
    EXPECT_TRUE(viewer->sidesBuilt().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !settings; }));
    EXPECT_FALSE(side->pages(ViewerSide::files));
    EXPECT_FALSE(side->pages(ViewerSide::settings));
    EXPECT_TRUE(viewer->hasFocus());

    // Opened again: a fresh page at the last folder asked for.
    viewer->openFiles();
    ASSERT_TRUE(shownPage<FilesScreen>(ViewerSide::files));
    EXPECT_EQ(shownPage<FilesScreen>(ViewerSide::files)->folder(), QStringLiteral("/sdcard/Download"));
}

TEST_F(ViewerSidePanelTest, ThePictureKeepsClearOfThePanelWhenThereIsRoom) {
    openIn(ViewerChrome::inApp);
    // The demo's home screen stands where the picture goes.
    const auto pictureRight = [&] {
        const auto homes = viewer->findChildren<MockAndroidHome*>();
        return homes.isEmpty() ? -1 : homes.first()->geometry().right();
    };
    viewer->openFiles();
    // At a width of 1000 the panel starts at 520, and the picture has to end before that.
    EXPECT_LT(pictureRight(), viewer->width() - panel);
    viewer->closeSide();
    // Resized while the panel is closed, so the next opening has to decide by the new width. Only
    // 120 would remain beside the panel, so the picture keeps its place and reaches in under it.
    window.resize(600, 800);
    test::drainEvents();
    viewer->openFiles();   // 600 − 480 < 260: the panel lies over the picture
    EXPECT_EQ(viewer->sidePanel()->geometry(), QRect(viewer->width() - panel, 0, panel, viewer->height()));
    EXPECT_GT(pictureRight(), viewer->width() - panel);
}

TEST_F(ViewerSidePanelTest, EscapeLeavesThePanelOpenAndItsCloseButtonClosesIt) {
    openIn(ViewerChrome::window);
    viewer->setFocus();
    viewer->toggleSide(ViewerSide::settings);
    test::drainEvents();
    EXPECT_TRUE(viewer->hasFocus());   // opening leaves the keys where they were
    // The user clicks into the page.
    ViewerSidePanel* side = viewer->sidePanel();
    // On the page's heading, clear of its rows.
    QTest::mouseClick(side, Qt::LeftButton, {}, QPoint(side->width() / 2, 30));
    // The click may give the focus to the panel itself or to a widget within it, and either means
    // that the keys have left the viewer.
    ASSERT_TRUE(waitUntil([&] { return side->hasFocus() || side->isAncestorOf(QApplication::focusWidget()); }));
    // Sent to whichever widget has the focus, as a real key press would be, so that it travels up
    // through the page and the panel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    test::drainEvents();
    EXPECT_EQ(viewer->side(), ViewerSide::settings);

    QWidget* close = test::findNamed(*viewer, DeviceSettingsScreen::closeLabel);
    ASSERT_TRUE(close);
    click(close);
    ASSERT_TRUE(waitUntil([&] { return !viewer->side(); }));
    EXPECT_EQ(resizes(), QList<int>({panel, -panel}));
    EXPECT_TRUE(viewer->hasFocus());
}

TEST_F(ViewerSidePanelTest, AViewerThatIsGoneAsksNoResizeWhenThePanelCloses) {
    openIn(ViewerChrome::window);
    viewer->toggleSide(ViewerSide::settings);
    // Runs the viewer's clean-up without deleting it, so closeSide() can still be called on an
    // object that has already let go.
    ViewerScreenProbe(*viewer).unmount();
    // Drops the widening that opening the panel asked for. What is left must be empty, or a window
    // that has moved on would be narrowed.
    host.calls.clear();
    viewer->closeSide();
    EXPECT_EQ(resizes(), QList<int>());
}

}  // namespace

namespace {

TEST(FilesScreenFolder, KeepsOnlyPathsUnderTheStorageRootAsWritten) {
    // No path and an empty one both give the root. A path is kept only if it is the root or
    // continues with a slash after it, so "/sdcard2" falls back although it begins with the same
    // letters. Kept paths are not tidied: a doubled or trailing slash stays.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, "/sdcard"},
        {"", "/sdcard"},
        {"/sdcard", "/sdcard"},
        {"/sdcard/DCIM", "/sdcard/DCIM"},
        {"/sdcard/DCIM/", "/sdcard/DCIM/"},
        {"/sdcard//DCIM", "/sdcard//DCIM"},
        {"/sdcard/../etc", "/sdcard/../etc"},
        {"/data", "/sdcard"},
        {"/sdcard2", "/sdcard"},
        {"DCIM", "/sdcard"},
    };
    for (const auto& [asked, folder] : cases) {
        SCOPED_TRACE(asked.value_or("none").toStdString());
        EXPECT_EQ(FilesScreen::folderFor(asked), folder);
    }
}

}  // namespace
