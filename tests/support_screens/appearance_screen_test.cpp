/*
 * Tests the appearance settings in three stages. The thumbnail tests paint a theme's small picture
 * into an image and read single pixels. The page tests sign in, open the settings page, press its
 * rows and compare three places that must agree: the page, the shared state and the local store.
 * The last test adds phone windows, run as child processes that write what they receive to files,
 * and follows a chosen theme from the page through the themeChosen signal to those files.
 */
#include "support/appearance_screen.h"

#include "settings_pages_fixture.h"

#include "desktop/viewer_host.h"
#include "state/local_flags_area.h"
#include "theme/app_palette.h"
#include "widgets/app_switch.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>

using namespace test;

namespace {

using AppearancePage = SettingsPageTest;

// The image starts out transparent, so a pixel the painter never touched keeps alpha 0 and can be
// told from a painted one.
QImage thumbnail(ThemeChoice choice, const QColor& outline) {
    QImage image(ThumbnailPainter::size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    ThumbnailPainter::paint(p, ThumbnailPainter::size, choice, outline);
    return image;
}

// Every line each phone window received, one list per window (its own file, named by pid).
QList<QStringList> receivedByWindow(const QTemporaryDir& folder) {
    QList<QStringList> windows;
    // Sorting by name makes the order repeatable, but it follows the pids and not the order in
    // which the windows were opened. A file that can't be opened is left out, so callers check the
    // number of lists as well as their content.
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        windows << QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    return windows;
}

}  // namespace

TEST(ThemeThumbnail, TheSystemChoiceIsDarkAboveTheDiagonalAndLightBelowIt) {
    const QColor dark = AppPalette::darkPalette().bg;
    const QColor light = AppPalette::lightPalette().bg;
    // Points on the page ground beside the card, either side of the top-right to bottom-left line.
    const QPoint upperLeft(3, 30);
    // Both points lie on row 30, so only their distance from the left edge puts them on different
    // sides of the diagonal.
    const QPoint lowerRight(42, 30);
    struct Case {
        ThemeChoice choice;
        QColor above;
        QColor below;
    };
    // The two plain themes act as controls: they show that the points differ under the system
    // choice because of the split, and not because something else is drawn at one of them.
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
            // Without this check an unpainted pixel would pass for the blue outline: its red and
            // blue are both 0, so "red greater than blue" is false, just as blue expects.
            EXPECT_GT(seen.alpha(), 0);
            // Comparing the two channels instead of the exact colour leaves room for an edge pixel
            // that is blended with what lies beneath it.
            EXPECT_EQ(seen.red() > seen.blue(), outline == QColor(Qt::red)) << at.x() << "," << at.y();
        }
    }
}

TEST_F(AppearancePage, NothingStoredShowsDarkAndNoFullScreen) {
    signInAs(demoEmail);
    auto* page = open<AppearanceScreen>();
    ASSERT_EQ(page->options().size(), 3);
    QStringList selected;
    // Collecting the labels of the selected options, instead of testing one option, also catches
    // two being marked at once.
    for (ThemeOption* option : page->options())
        if (option->selected()) selected << option->choice().label();
    EXPECT_EQ(selected, QStringList{QStringLiteral("Dark")});
    auto* fullscreen = qobject_cast<AppSwitch*>(accessibleNamed(page, QStringLiteral("Full screen phone")));
    // The accessible name may belong to a widget other than the switch. The cast then gives null,
    // and the switch is looked up inside its row instead.
    if (!fullscreen) fullscreen = rowShowing(page, QStringLiteral("Full screen phone"))->findChild<AppSwitch*>();
    ASSERT_NE(fullscreen, nullptr);
    EXPECT_FALSE(fullscreen->value());
    EXPECT_TRUE(showsText(rowShowing(page, QStringLiteral("Screen fit")), QStringLiteral("Fit")));
}

TEST_F(AppearancePage, OnlyANewThemeIsStoredAndSentToPhoneWindows) {
    signInAs(demoEmail);
    QStringList sent;
    const QMetaObject::Connection sending =
        QObject::connect(&state.flags(), &LocalFlagsArea::themeChosen, &state, [&sent](const QString& theme) { sent << theme; });
    auto* page = open<AppearanceScreen>();
    // Counted after the page has opened, so that requests made while signing in or opening don't
    // blur the comparison at the end.
    const int patches = requestsOf("PATCH", preferencesPath).size();
    page->options().at(2)->activate();   // dark, the current one
    drainEvents();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(stored(LocalStore::appearanceTheme).has_value());

    page->options().at(1)->activate();
    drainEvents();
    EXPECT_EQ(sent, QStringList{QStringLiteral("light")});
    EXPECT_EQ(state.themeChoice(), ThemeChoice::light);
    // The signal and the state are checked at once, but the stored value is polled, since the
    // write may finish later.
    EXPECT_TRUE(waitUntil([&] { return stored(LocalStore::appearanceTheme) == QStringLiteral("light"); }, promptPatience));
    EXPECT_TRUE(page->options().at(1)->selected());
    EXPECT_FALSE(page->options().at(2)->selected());
    // The theme belongs to this computer, not to the preferences document.
    EXPECT_EQ(requestsOf("PATCH", preferencesPath).size(), patches);
    // The slot writes to a local list while its context object, the state, outlives this function.
    // Disconnecting first also keeps the reset to dark below out of that list.
    QObject::disconnect(sending);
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
    // The refusal has to be in place before the choice is made, because the choice is what sends
    // the request.
    standin().script("PATCH", preferencesPath, {refusedWith(400, "invalid_request", "Fit is locked")});
    rowShowing(page, QStringLiteral("Screen fit"))->press()->activate();
    SettingsRow* fill = nullptr;
    // The search covers the whole window, not just the page, and the condition keeps the row it
    // finds in fill for the press that follows.
    ASSERT_TRUE(waitUntil([&] { return (fill = rowShowing(&window, QStringLiteral("Fill"))) != nullptr; }, promptPatience));
    EXPECT_TRUE(showsText(&window, QStringLiteral("Edge to edge, trimming the long sides")));
    fill->press()->activate();
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("Couldn't save: Fit is locked"); }, promptPatience));
    // After the refusal both sides must agree on the old value: the preferences in memory and the
    // text on the page's row.
    EXPECT_EQ(state.preferences().preferences().fit, StreamFit::contain);
    EXPECT_TRUE(showsText(rowShowing(page, QStringLiteral("Screen fit")), QStringLiteral("Fit")));
}

TEST_F(AppearancePage, TheCurrentThemesCheckIsThereFromTheStartAndANewOneFadesIn) {
    signInAs(demoEmail);
    auto* page = new AppearanceScreen;
    navigator->push(new QWidget);
    navigator->push(page);
    // Before any animation frame could run: the page's first reading places the marks.
    ThemeOption* dark = page->options().at(2);
    ThemeOption* light = page->options().at(1);
    ASSERT_TRUE(dark->selected());
    EXPECT_EQ(dark->checkOpacity(), 1.0);
    EXPECT_EQ(light->checkOpacity(), 0.0);
    drainEvents();

    light->activate();
    ASSERT_TRUE(light->selected());
    // A change fades: it starts where the marks were and ends where they belong.
    EXPECT_EQ(light->checkOpacity(), 0.0);
    EXPECT_EQ(dark->checkOpacity(), 1.0);
    EXPECT_TRUE(waitUntil([&] { return light->checkOpacity() == 1.0 && dark->checkOpacity() == 0.0; }, promptPatience));
    state.setThemeChoice(ThemeChoice::dark);
}

TEST_F(AppearancePage, ThemeRowsAreNamedAndTellWhichIsSelected) {
    signInAs(demoEmail);
    auto* page = open<AppearanceScreen>();
    const auto selectedNames = [page] {
        QStringList names;
        for (const char* label : {"Follow the system", "Light", "Dark"}) {
            QWidget* row = accessibleNamed(page, QString::fromLatin1(label));
            // An ASSERT macro can't be used in a lambda that returns a value, so a missing row is
            // reported here and then skipped by the null test below.
            EXPECT_NE(row, nullptr) << label;
            if (row && QAccessible::queryAccessibleInterface(row)->state().selected) names << QString::fromLatin1(label);
        }
        return names;
    };
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("Dark")});
    click(accessibleNamed(page, QStringLiteral("Follow the system")));
    EXPECT_EQ(state.themeChoice(), ThemeChoice::system);
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("Follow the system")});
    state.setThemeChoice(ThemeChoice::dark);
}

TEST_F(AppearancePage, ANewThemeReachesEachOpenPhoneWindowOnceAndLaterOnesStartWithIt) {
    signInAs(demoEmail);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ViewerHost windows(state.api(), true,
                       ViewerLaunch{QStringLiteral(VIEWER_FAKE_CHILD),
                                    {QStringLiteral("ready"), folder.filePath(QStringLiteral("window-{pid}.txt"))}});
    // As the app wires the state to its phone windows.
    const QMetaObject::Connection sending = QObject::connect(
        &state.flags(), &LocalFlagsArea::themeChosen, &state, [&windows](const QString& theme) { windows.broadcastTheme(theme); });
    // The guard also runs when an ASSERT leaves the test early. Its order matters: with the signal
    // disconnected first, the reset to dark isn't broadcast, and being declared after windows, the
    // guard runs while they still exist.
    const auto unwire = qScopeGuard([&] {
        QObject::disconnect(sending);
        windows.dispose();
        state.setThemeChoice(ThemeChoice::dark);
    });
    ASSERT_TRUE(run(windows.open(QStringLiteral("ph-1"), QStringLiteral("One"))));
    ASSERT_TRUE(run(windows.open(QStringLiteral("ph-2"), QStringLiteral("Two"))));
    // Both windows must be ready before the theme changes, so that the change comes to them as a
    // message of its own and not as part of their opening.
    ASSERT_TRUE(waitUntil([&] { return windows.isReady(QStringLiteral("ph-1")) && windows.isReady(QStringLiteral("ph-2")); },
                          promptPatience));

    auto* page = open<AppearanceScreen>();
    page->options().at(1)->activate();   // light
    page->options().at(1)->activate();   // the current one now: sends nothing
    const QString theme = QStringLiteral("{\"type\":\"theme\",\"theme\":\"light\"}");
    ASSERT_TRUE(waitUntil([&] {
        const QList<QStringList> seen = receivedByWindow(folder);
        return seen.size() == 2 && seen.at(0).contains(theme) && seen.at(1).contains(theme);
    }, promptPatience));
    ASSERT_TRUE(run(windows.open(QStringLiteral("ph-3"), QStringLiteral("Three"))));
    // A window's file can exist before its open message is written, so the number of files alone
    // would let the checks below run too early.
    ASSERT_TRUE(waitUntil([&] {
        const QList<QStringList> seen = receivedByWindow(folder);
        return seen.size() == 3 && std::all_of(seen.cbegin(), seen.cend(), [](const QStringList& lines) {
                   return !lines.filter(QStringLiteral("\"type\":\"open\"")).isEmpty();
               });
    }, promptPatience));
    for (const QStringList& lines : receivedByWindow(folder)) {
        const QStringList opens = lines.filter(QStringLiteral("\"type\":\"open\""));
        SCOPED_TRACE(opens.join(u'|').toStdString());
        ASSERT_EQ(opens.size(), 1);
        // The files don't tell which window is which by their position, so the device id in the
        // open message decides. The late window must have the theme in that message and get no
        // separate one.
        if (opens.first().contains(QStringLiteral("\"deviceId\":\"ph-3\""))) {
            EXPECT_TRUE(opens.first().contains(QStringLiteral("\"theme\":\"light\"")));
            EXPECT_FALSE(lines.contains(theme));
        } else {
            // Exactly one, although the light row was activated twice: the second press changed
            // nothing and must not have been sent.
            EXPECT_EQ(lines.count(theme), 1);
        }
    }
}
