/*
 * Renders small made-up screens through GalleryRenderer and checks the picture, the problem, the
 * described texts and the cut texts that come back. A screen is a set of callbacks: `build` makes
 * the page, `shown` acts on it afterwards, and `ready` says whether it may be pictured. Tests note
 * what they need inside those callbacks, while the page stands in its frame, and compare it after
 * render returns. The renderer works on the test's own clock, which screens may move and the next
 * render sets back.
 */
#include "gallery_renderer.h"
#include "gallery_screen.h"

#include "platform/host.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/navigator.h"
#include "widgets/styled_text.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

// The gallery's rendering of one screen: the frame it stands in, its readiness and the
// problems it reports, with screens made for the purpose.

namespace {

using namespace std::chrono_literals;

constexpr QSize pictureSize{640, 400};

// Two colours, so a picture of it is never one colour.
class TwoTone : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.fillRect(QRect(0, 0, width() / 2, height()), Qt::white);
    }
};

// The problem reported for this page must name its colour: 20, 30, 40 with the full alpha in front
// gives #ff203040.
class Blank : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x20, 0x30, 0x40)); }
};

GalleryScreen screenOf(std::function<QWidget*(GalleryContext&)> build,
                       GalleryScreen::Frame frame = GalleryScreen::Frame::window) {
    // `shown` and `ready` stay empty for the tests to fill in; the single-colour case shows that a
    // screen without `ready` is not held back. With `signedIn` off, no account is needed.
    return {.name = QStringLiteral("fixture"), .frame = frame, .signedIn = false, .build = std::move(build), .shown = {}, .ready = {}};
}

class GalleryRendererTest : public testing::Test {
protected:
    QString file() const { return folder.filePath(QStringLiteral("fixture.png")); }

    // Members are destroyed in reverse order, so the clock has to stand before the renderer that
    // is built on it.
    TestClock clock;
    QTemporaryDir folder;
    GalleryRenderer renderer{clock, {}};
};

// What the main window puts round every page, innermost first: the gates and the key layer
// stand between the window frame and the pages.
const QStringList mainWindowWrappers{"Navigator",  "AppShortcuts", "DateOfBirthGate",
                                     "UpdateGate", "WindowFrame",  "PaletteBinding"};

// Those of them above `page`, innermost first.
QStringList wrappersAbove(const QWidget* page) {
    QStringList found;
    for (const QWidget* above = page->parentWidget(); above; above = above->parentWidget()) {
        const QString type = QString::fromLatin1(above->metaObject()->className());
        if (mainWindowWrappers.contains(type)) found << type;
    }
    return found;
}

TEST_F(GalleryRendererTest, APageStandsInTheMainWindowsFrameUnderItsPalette) {
    const AppState* built = nullptr;
    QStringList wrappers;
    bool rootNavigator = false;
    bool light = false;
    auto screen = screenOf(
        [&](GalleryContext& context) {
            built = &context.state;
            return new TwoTone;
        },
        GalleryScreen::Frame::root);
    // Frame and palette are read here, while the page stands in them. A false result would end as
    // a "never became ready" problem, so the assertion on `problem` also proves that the page
    // finds the very state it was built with.
    screen.ready = [&](const QWidget* page) {
        wrappers = wrappersAbove(page);
        rootNavigator = Navigator::rootOf(page) != nullptr;
        light = !AppColors::isDark();
        return &AppScope::read(page) == built;
    };

    ASSERT_EQ(renderer.render(screen, pictureSize, GalleryPalette::light, file()).problem, std::nullopt);
    EXPECT_EQ(wrappers, mainWindowWrappers);
    EXPECT_TRUE(rootNavigator);
    EXPECT_TRUE(light);
    const QImage written(file());
    EXPECT_EQ(written.size(), pictureSize);
    EXPECT_FALSE(GalleryRenderer::singleColour(written));
}

struct ProblemCase {
    const char* what;
    std::function<QWidget*(GalleryContext&)> build;
    std::function<bool(const QWidget*)> ready;
    const char* reported;
    bool written;
};

TEST_F(GalleryRendererTest, EachProblemIsReportedWithTheScreenLeftBehind) {
    const ProblemCase cases[] = {
        {"throws", [](GalleryContext&) -> QWidget* { throw std::runtime_error("boom"); }, {}, "could not be built: boom", false},
        {"builds nothing", [](GalleryContext&) -> QWidget* { return nullptr; }, {}, "could not be built", false},
        {"never ready", [](GalleryContext&) -> QWidget* { return new TwoTone; }, [](const QWidget*) { return false; },
         "never became ready", false},
        {"one colour", [](GalleryContext&) -> QWidget* { return new Blank; }, {}, "is a single colour (#ff203040)", true},
    };
    // A wait of 0 ms lets the screen that is never ready fail at once instead of holding up the
    // test.
    GalleryRenderer impatient(clock, {}, {}, 0ms);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A picture left by an earlier row would make the check for the file meaningless.
        QFile::remove(file());
        auto screen = screenOf(c.build);
        screen.ready = c.ready;
        const auto problem = impatient.render(screen, pictureSize, GalleryPalette::dark, file()).problem;
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->startsWith(QLatin1String(c.reported))) << problem->toStdString();
        EXPECT_EQ(QFile::exists(file()), c.written);
        // A top-level widget may still exist after a failed render, but none may be showing.
        for (const QWidget* left : QApplication::topLevelWidgets()) EXPECT_FALSE(left->isVisible());
    }
}

TEST_F(GalleryRendererTest, ScreensSeeTheClockOnlyTheyMove) {
    const QDateTime start = clock.now();
    auto screen = screenOf([](GalleryContext&) { return new TwoTone; });
    screen.shown = [](QWidget*, GalleryContext& context) { context.clock.advance(800ms); };
    // Asks for the exact moment: had the renderer moved the clock by even a millisecond while
    // waiting, this would stay false and the render would report a problem.
    screen.ready = [&](const QWidget*) { return clock.now() == start.addMSecs(800); };
    EXPECT_EQ(renderer.render(screen, pictureSize, GalleryPalette::dark, file()).problem, std::nullopt);
}

// A page with a label on the two-tone ground.
QWidget* labelled(const QString& text, int width) {
    auto* page = new TwoTone;
    auto* label = new StyledText(text, [] { return AppText::body(); }, false, page);
    label->setGeometry(20, 20, width, 24);
    return page;
}

TEST_F(GalleryRendererTest, ThePalettesOfOneStateDescribeAlikeAndTheirCutTextsFailNamingScreenAndText) {
    const QString text = QStringLiteral("Renews Dec 17 · $91.17");
    // 60 px is too narrow for the text, so the label cuts it with an ellipsis, yet `shown` must
    // hold it in full. One screen serves both palettes, since descriptions and cuts must not
    // depend on the colours.
    const auto screen = screenOf([&](GalleryContext&) { return labelled(text, 60); });
    const auto dark = renderer.render(screen, pictureSize, GalleryPalette::dark, file());
    const auto light = renderer.render(screen, pictureSize, GalleryPalette::light, file());
    ASSERT_EQ(dark.problem, std::nullopt);
    ASSERT_EQ(light.problem, std::nullopt);
    EXPECT_EQ(dark.shown, light.shown);
    EXPECT_TRUE(dark.shown.filter(text).size() == 1) << dark.shown.join(u'\n').toStdString();
    ASSERT_EQ(dark.cuts.size(), 1);
    EXPECT_EQ(dark.cuts.first().text, text);
    // TwoTone has no meta-object of its own, so the surroundings named for the label are
    // PaletteBinding, further out.
    EXPECT_EQ(dark.cuts.first().widget, QStringLiteral("StyledText in PaletteBinding"));
    EXPECT_EQ(light.cuts, dark.cuts);
    const QString where = QStringLiteral("fixture at 640x400 (dark)");
    EXPECT_EQ(dark.faults(where), QStringList{where + QStringLiteral(" cuts \"Renews Dec 17 · $91.17\": cut with an ellipsis "
                                                                     "(StyledText in PaletteBinding)")});

    // With 400 px the same text fits, and a render without cuts gives no faults.
    const auto roomy = renderer.render(screenOf([&](GalleryContext&) { return labelled(text, 400); }), pictureSize,
                                       GalleryPalette::dark, file());
    EXPECT_TRUE(roomy.cuts.isEmpty());
    EXPECT_TRUE(roomy.faults(where).isEmpty());
}

// What a render leaves behind (the clock moved, a file in the app-data folder, the service's
// records) is gone when the next one starts.
TEST_F(GalleryRendererTest, EachRenderStartsFromTheSameMomentSeedAndFolder) {
    const QDateTime start = clock.now();
    QList<QDateTime> resets;
    // Notes the moment each render passes to the reset; nullopt tells the renderer that it went
    // well.
    GalleryRenderer fresh(clock, {}, {.reset = [&](const QDateTime& at) -> std::optional<QString> {
                                          resets << at;
                                          return std::nullopt;
                                      },
                                      .traffic = {}});
    const QString left = Host::appDataFile(QStringLiteral("left-by-a-screen"));
    QList<std::pair<QDateTime, bool>> seenAtBuild;
    auto screen = screenOf([&](GalleryContext& context) {
        // Noted before `shown` runs, so the second entry tells whether the first render's five
        // minutes and its file are gone.
        seenAtBuild.append({context.clock.now(), QFile::exists(left)});
        return new TwoTone;
    });
    screen.shown = [&](QWidget*, GalleryContext& context) {
        context.clock.advance(5min);
        ASSERT_TRUE(Host::ensureAppData());
        QFile file(left);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    for (const auto palette : {GalleryPalette::dark, GalleryPalette::light})
        ASSERT_EQ(fresh.render(screen, pictureSize, palette, file()).problem, std::nullopt);
    EXPECT_EQ(resets, (QList<QDateTime>{start, start}));
    EXPECT_EQ(seenAtBuild, (QList<std::pair<QDateTime, bool>>{{start, false}, {start, false}}));

    // A text returned by the reset means failure, and the render passes it on as the reason in its
    // problem.
    GalleryRenderer refused(clock, {}, {.reset = [](const QDateTime&) { return std::optional<QString>(QStringLiteral("gone")); },
                                        .traffic = {}});
    const auto problem = refused.render(screen, pictureSize, GalleryPalette::dark, file()).problem;
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->startsWith(QStringLiteral("could not start afresh: gone"))) << problem->toStdString();
}

// Ready says what the screen shows; the picture waits for the layout that follows it, and for
// the service to stop answering.
TEST_F(GalleryRendererTest, APageIsPicturedOnceItAndTheServiceHaveSettled) {
    int asked = 0;
    constexpr int busyAsks = 4;
    GalleryRenderer patient(clock, {}, {.reset = {}, .traffic = [&]() -> std::optional<std::pair<int, int>> {
                                            // Both numbers go 1, 2, 3, 4 and then stay at 4, so
                                            // the service looks busy for the first four asks.
                                            // Seeing it at rest takes a fifth, which the last
                                            // check of this test demands.
                                            ++asked;
                                            const int served = std::min(asked, busyAsks);
                                            return std::pair{served, served};
                                        }});
    constexpr int steps = 20;
    auto screen = screenOf([&](GalleryContext&) {
        auto* page = labelled(QString(), 300);
        auto* label = page->findChild<StyledText*>();
        // Each step on a later turn of the event loop, as answers and layouts come in.
        // The step holds itself weakly: the queued call keeps it alive, and the last one frees it.
        auto step = std::make_shared<std::function<void(int)>>();
        *step = [label, weak = std::weak_ptr(step)](int left) {
            label->setText(label->text() + u'x');
            // lock() cannot come back empty here: it runs inside a call whose own lambda holds the
            // step. With `left` at 1 nothing more is queued, and the last hold ends with that
            // call.
            if (left > 1) QTimer::singleShot(0, label, [next = weak.lock(), left] { (*next)(left - 1); });
        };
        // The label is the timer's context, so a step still queued when the page goes is dropped
        // rather than run on a deleted label.
        QTimer::singleShot(0, label, [step] { (*step)(steps); });
        return page;
    });
    // Ready from the start, so only the wait for layout and service can hold the picture back.
    screen.ready = [](const QWidget*) { return true; };
    const auto rendered = patient.render(screen, pictureSize, GalleryPalette::dark, file());
    ASSERT_EQ(rendered.problem, std::nullopt);
    // The label starts empty and gains one letter a step, so a description taken one step early
    // would hold 19 and not match.
    EXPECT_EQ(rendered.shown.filter(QString(steps, u'x')).size(), 1) << rendered.shown.join(u'\n').toStdString();
    EXPECT_GT(asked, busyAsks);
}

TEST(GalleryRendererUnwritable, AFolderThatIsNotThereIsReported) {
    TestClock clock;
    // The page itself builds and draws as in the other tests; the target folder is what differs.
    GalleryRenderer renderer(clock, {});
    const auto problem = renderer.render(screenOf([](GalleryContext&) { return new TwoTone; }), pictureSize,
                                         GalleryPalette::dark, QStringLiteral("/nonexistent-folder/fixture.png"))
                             .problem;
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->startsWith(QStringLiteral("could not write"))) << problem->toStdString();
}

// The renderer is made in the test instead of being a member, since each half of it signs in with
// other credentials.
class GalleryRendererSignedInTest : public test::StandinClientTest {
protected:
    TestClock clock;
    QTemporaryDir folder;
};

TEST_F(GalleryRendererSignedInTest, AScreenThatAsksForTheAccountIsBuiltSignedInWithItsPhones) {
    GalleryRenderer renderer(clock, {QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")});
    auto screen = screenOf([](GalleryContext& context) -> QWidget* {
        // An exception in `build` becomes a problem, so a render without one proves that the
        // account was signed in and had at least one phone by then.
        if (!context.state.signedIn() || context.state.phones().devices().isEmpty()) throw std::runtime_error("signed out");
        return new TwoTone;
    });
    screen.signedIn = true;
    EXPECT_EQ(renderer.render(screen, pictureSize, GalleryPalette::dark, folder.filePath("in.png")).problem, std::nullopt);

    GalleryRenderer refused(clock, {QStringLiteral("demo@orvane.example"), QStringLiteral("wrong")});
    const auto problem = refused.render(screen, pictureSize, GalleryPalette::dark, folder.filePath("out.png")).problem;
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->startsWith(QStringLiteral("could not sign in as demo@orvane.example"))) << problem->toStdString();
}

}  // namespace
