/*
 * Checks what the control tray shows for a given set of inputs, and how the ping line names a
 * relay. The tray cases start from one baseline, change a few fields and compare tile labels,
 * accessible names, callbacks and positions. Two of them call setInputs on a tray already on show,
 * where tiles must be kept and pills must follow the new sizes. The ping line is checked through
 * its state and, for placement, through the pixels it paints.
 */
#include "viewer/control_tray.h"

#include "theme/app_palette.h"

#include "support/accessible.h"
#include "support/pixels.h"
#include "viewer/on_device_colors.h"
#include "viewer/stream_pills.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The baseline has no proxy, no sound and no phone to switch to. A callback that does nothing
// still counts as set, so renew is what brings the Renew tile; a case clears it with {} to lose
// that tile.
ControlTray::Inputs ownPhone() {
    ControlTray::Inputs inputs;
    inputs.name = QStringLiteral("Work phone");
    inputs.streamLabel = QStringLiteral("US-1001 · 720×1280 · 30 FPS");
    inputs.latencyMs = 24;
    inputs.sizes = quickStreamSizes();
    inputs.renew = [] {};
    return inputs;
}

TEST(ControlTray, TheTilesFollowWhatThePhoneAllows) {
    struct Case {
        const char* name;
        std::function<void(ControlTray::Inputs&)> change;
        QStringList tiles;
    };
    const Case cases[] = {
        {"a phone shared with the user", [](ControlTray::Inputs& i) { i.renew = {}; },
         {"Screenshot", "File manager", "Install APK", "Disconnect"}},
        {"an own phone, one on the account, no sound yet, no proxies", [](ControlTray::Inputs&) {},
         {"Screenshot", "File manager", "Install APK", "Renew", "Disconnect"}},
        {"with proxies, still loading", [](ControlTray::Inputs& i) { i.proxy = ControlTray::Proxy{}; },
         {"Screenshot", "File manager", "Install APK", "Proxy", "Renew", "Disconnect"}},
        {"proxy on, sound muted, another phone to switch to",
         [](ControlTray::Inputs& i) {
             // The flags give an enabled proxy that has finished loading, so the tile reads "Proxy
             // on"; a default Proxy{} is still loading and reads plain "Proxy".
             i.proxy = ControlTray::Proxy{true, false};
             i.hasSound = true;
             i.muted = true;
             i.switchPhone = [] {};
         },
         {"Screenshot", "File manager", "Install APK", "Proxy on", "Sound off", "Switch", "Renew", "Disconnect"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlTray::Inputs inputs = ownPhone();
        c.change(inputs);
        ControlTray tray(inputs);
        EXPECT_EQ(tray.tileLabels(), c.tiles);
        // Disconnect closes the list in each case, so the last tile has to carry the danger look
        // however many tiles come before it.
        EXPECT_TRUE(tray.tiles().last()->look().danger);
    }
}

TEST(ControlTray, AProxyStillLoadingSpinsAndDoesNothing) {
    QWidget window;
    int toggles = 0;
    ControlTray::Inputs inputs = ownPhone();
    inputs.proxy = ControlTray::Proxy{};
    inputs.toggleProxy = [&] { ++toggles; };
    auto* tray = new ControlTray(inputs, &window);
    tray->setGeometry(0, 0, 420, tray->heightForWidth(420));
    window.resize(tray->size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Screenshot, File manager and Install APK take 0 to 2, which puts Proxy at 3. The pointer is
    // kept to show further down that setInputs does not replace the tile.
    TrayTile* proxy = tray->tiles().at(3);
    EXPECT_TRUE(proxy->look().busy);
    QTest::mouseClick(proxy, Qt::LeftButton, {}, proxy->rect().center());
    EXPECT_EQ(toggles, 0);

    inputs.proxy = ControlTray::Proxy{false, false};
    tray->setInputs(inputs);
    EXPECT_EQ(tray->tiles().at(3), proxy);   // the same tile, updated in place
    EXPECT_TRUE(test::findNamed(window, QStringLiteral("Proxy: Off")));
    QTest::mouseClick(proxy, Qt::LeftButton, {}, proxy->rect().center());
    EXPECT_EQ(toggles, 1);
    // Two rows: four and three, 12 apart.
    const QList<TrayTile*> tiles = tray->tiles();
    // Tiles 0 to 3 fill the first row, so tile 4, Renew, opens the second. The gap is measured
    // from the bottom edge of tile 0 to the top of tile 4.
    EXPECT_EQ(tiles.at(4)->y() - (tiles.at(0)->y() + tiles.at(0)->height()), 12);
    EXPECT_EQ(tiles.at(4)->x(), tiles.at(0)->x());
}

TEST(ControlTray, TheTextsTellWhereTheyLead) {
    QWidget window;
    int help = 0;
    ControlTray::Inputs inputs = ownPhone();
    inputs.help = [&] { ++help; };
    auto* tray = new ControlTray(inputs, &window);
    tray->setGeometry(0, 0, 420, tray->heightForWidth(420));
    window.resize(tray->size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(test::findNamed(window, QStringLiteral("Report a problem")));
    EXPECT_TRUE(test::findNamed(window, QStringLiteral("Device details")));
    QWidget* footer = test::findNamed(window, QStringLiteral("Phone keeps running after you disconnect. Opens the help centre"));
    ASSERT_TRUE(footer);
    QTest::mouseClick(footer, Qt::LeftButton, {}, footer->rect().center());
    EXPECT_EQ(help, 1);
    // Everything fits the card.
    for (QWidget* child : tray->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(tray->rect().contains(child->geometry())) << child->metaObject()->className();
}

TEST(PingLine, TheRelayIsNamedOffTheDirectPathInItsColour) {
    const AppPalette& dark = AppPalette::darkPalette();
    struct Case {
        std::optional<QString> path;
        // Also tells whether a relay is named at all: nullopt means the text must not contain
        // relayText, as for a direct or an unknown path.
        std::optional<QColor> colour;
    };
    const Case cases[] = {
        {QStringLiteral("relay UDP"), dark.textMuted},
        {QStringLiteral("relay TCP"), dark.warning},
        {QStringLiteral("direct"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.value_or(QStringLiteral("unknown")).toStdString());
        PingLine line;
        line.setState(24, ConnectionQuality::excellent, c.path);
        EXPECT_EQ(line.relayColor(), c.colour);
        EXPECT_EQ(line.text().contains(PingLine::relayText), c.colour.has_value());
    }
}

TEST(ControlTray, TheResolutionPillsFollowNewSizes) {
    ControlTray::Inputs inputs = ownPhone();
    inputs.sizes = {{QStringLiteral("480p"), 480, 1040}, {QStringLiteral("720p"), 720, 1560}};
    // The stream width picks the selected pill: 720 matches the width of the 720p entry, and 1080
    // further down matches 1080p.
    inputs.streamWidth = 720;
    ControlTray tray(inputs);
    tray.resize(360, tray.heightForWidth(360));
    tray.show();
    // Marks the selected pill with a star, so one comparison covers labels, order and selection.
    const auto shown = [&] {
        QStringList texts;
        for (const QualityPill* pill : tray.resolutionPills()->pills()) texts.append(pill->text() + (pill->isSelected() ? QStringLiteral("*") : QString()));
        return texts;
    };
    EXPECT_EQ(shown(), QStringList({"480p", "720p*"}));

    ControlTray::Inputs next = ownPhone();
    next.sizes = {{QStringLiteral("540p"), 540, 1170}, {QStringLiteral("720p"), 720, 1560}, {QStringLiteral("1080p"), 1080, 2340}};
    next.streamWidth = 1080;
    tray.setInputs(next);
    EXPECT_EQ(shown(), QStringList({"540p", "720p", "1080p*"}));
    // Qt keeps a child hidden when it is added to a parent already on screen, until it is shown
    // explicitly. Right texts alone would therefore not prove that pills made by the update can be
    // seen.
    for (const QualityPill* pill : tray.resolutionPills()->pills()) EXPECT_TRUE(pill->isVisible()) << pill->text().toStdString();
    EXPECT_TRUE(test::findNamed(tray, QStringLiteral("Resolution: Stream at 1080p")));
}

// The quality on the left; the figures and the relay at the right end, the relay last.
TEST(PingLine, TheFiguresAndTheRelaySitAtTheRight) {
    PingLine line;
    line.setState(24, ConnectionQuality::excellent, QStringLiteral("relay TCP"));
    line.resize(340, PingLine::rowHeight);
    const QImage image = line.grab().toImage();
    const QColor warning = on_device::warning();
    // The bounds start at the opposite ends, so the first match sets both. With no match right
    // stays -1, and the assertion after the loop stops the test.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The tolerance lets in pixels near the warning colour, such as smoothed text edges.
            if (colorDistance(image.pixelColor(x, y), warning) < 40) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GE(right, 0);
    // For an image 340 wide, left must exceed 226 and right must exceed 320. As left is the
    // smallest matching x, this also rules out warning pixels in the left two thirds.
    EXPECT_GT(left, image.width() * 2 / 3);
    EXPECT_GT(right, image.width() - 12 - 8);
}

}  // namespace
