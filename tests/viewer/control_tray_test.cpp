#include "viewer/control_tray.h"

#include "theme/app_palette.h"

#include "support/accessible.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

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

}  // namespace
