#include "support/appearance_screen.h"

#include "settings_pages_fixture.h"

#include "theme/app_palette.h"
#include "widgets/app_switch.h"

#include <QImage>
#include <QPainter>

using namespace test;

namespace {

using AppearancePage = SettingsPageTest;

QImage thumbnail(ThemeChoice choice, const QColor& outline) {
    QImage image(ThumbnailPainter::size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    ThumbnailPainter::paint(p, ThumbnailPainter::size, choice, outline);
    return image;
}

}  // namespace

TEST(ThemeThumbnail, TheSystemChoiceIsDarkAboveTheDiagonalAndLightBelowIt) {
    const QColor dark = AppPalette::darkPalette().bg;
    const QColor light = AppPalette::lightPalette().bg;
    // Points on the page ground beside the card, either side of the top-right to bottom-left line.
    const QPoint upperLeft(3, 30);
    const QPoint lowerRight(42, 30);
    struct Case {
        ThemeChoice choice;
        QColor above;
        QColor below;
    };
    const Case cases[] = {{ThemeChoice::system, dark, light}, {ThemeChoice::dark, dark, dark}, {ThemeChoice::light, light, light}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.wireName().toStdString());
        const QImage image = thumbnail(c.choice, Qt::red);
        EXPECT_EQ(image.pixelColor(upperLeft).rgb(), c.above.rgb());
        EXPECT_EQ(image.pixelColor(lowerRight).rgb(), c.below.rgb());
    }
}

TEST(ThemeThumbnail, TheOutlineTakesTheColourItIsGiven) {
    for (const QColor outline : {QColor(Qt::red), QColor(Qt::blue)}) {
        SCOPED_TRACE(outline.name().toStdString());
        const QImage image = thumbnail(ThemeChoice::system, outline);
        // The middle of the top edge and of the bottom edge: one on each palette's side.
        for (const QPoint at : {QPoint(23, 0), QPoint(23, 57)}) {
            const QColor seen = image.pixelColor(at);
            EXPECT_GT(seen.alpha(), 0);
            EXPECT_EQ(seen.red() > seen.blue(), outline == QColor(Qt::red)) << at.x() << "," << at.y();
        }
    }
}

TEST_F(AppearancePage, NothingStoredShowsDarkAndNoFullScreen) {
    signInAs(demoEmail);
    auto* page = open<AppearanceScreen>();
    ASSERT_EQ(page->options().size(), 3);
    QStringList selected;
    for (ThemeOption* option : page->options())
        if (option->selected()) selected << option->choice().label();
    EXPECT_EQ(selected, QStringList{QStringLiteral("Dark")});
    auto* fullscreen = qobject_cast<AppSwitch*>(accessibleNamed(page, QStringLiteral("Full screen phone")));
    if (!fullscreen) fullscreen = rowShowing(page, QStringLiteral("Full screen phone"))->findChild<AppSwitch*>();
    ASSERT_NE(fullscreen, nullptr);
    EXPECT_FALSE(fullscreen->value());
    EXPECT_TRUE(showsText(rowShowing(page, QStringLiteral("Screen fit")), QStringLiteral("Fit")));
}

TEST_F(AppearancePage, OnlyANewThemeIsStoredAndSentToPhoneWindows) {
    signInAs(demoEmail);
    QStringList sent;
    state.flags().broadcastTheme = [&sent](const QString& theme) { sent << theme; };
    auto* page = open<AppearanceScreen>();
    const int patches = requestsOf("PATCH", preferencesPath).size();
    page->options().at(2)->activate();   // dark, the current one
    drainEvents();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(stored(LocalStore::appearanceTheme).has_value());

    page->options().at(1)->activate();
    drainEvents();
    EXPECT_EQ(sent, QStringList{QStringLiteral("light")});
    EXPECT_EQ(state.themeChoice(), ThemeChoice::light);
    EXPECT_TRUE(waitUntil([&] { return stored(LocalStore::appearanceTheme) == QStringLiteral("light"); }, promptPatience));
    EXPECT_TRUE(page->options().at(1)->selected());
    EXPECT_FALSE(page->options().at(2)->selected());
    // The theme belongs to this computer, not to the preferences document.
    EXPECT_EQ(requestsOf("PATCH", preferencesPath).size(), patches);
    state.flags().broadcastTheme = nullptr;
    state.setThemeChoice(ThemeChoice::dark);
}

TEST_F(AppearancePage, FullScreenIsKeptOnThisComputer) {
    signInAs(demoEmail);
    auto* page = open<AppearanceScreen>();
    auto* fullscreen = rowShowing(page, QStringLiteral("Full screen phone"))->findChild<AppSwitch*>();
    fullscreen->activate();
    EXPECT_TRUE(fullscreen->value());
    EXPECT_TRUE(waitUntil([&] { return stored(LocalStore::appearanceFullscreen) == QStringLiteral("1"); }, promptPatience));
}

TEST_F(AppearancePage, ARefusedFitTellsWhyAndShowsTheOldFit) {
    signInAs(demoEmail);
    auto* page = open<AppearanceScreen>();
    standin().script("PATCH", preferencesPath, {refusedWith(400, "invalid_request", "Fit is locked")});
    rowShowing(page, QStringLiteral("Screen fit"))->press()->activate();
    SettingsRow* fill = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (fill = rowShowing(&window, QStringLiteral("Fill"))) != nullptr; }, promptPatience));
    EXPECT_TRUE(showsText(&window, QStringLiteral("Edge to edge, trimming the long sides")));
    fill->press()->activate();
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("Couldn't save: Fit is locked"); }, promptPatience));
    EXPECT_EQ(state.preferences().preferences().fit, StreamFit::contain);
    EXPECT_TRUE(showsText(rowShowing(page, QStringLiteral("Screen fit")), QStringLiteral("Fit")));
}
