#include "gallery_renderer.h"
#include "gallery_screen.h"

#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"
#include "theme/app_colors.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

class Blank : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x20, 0x30, 0x40)); }
};

GalleryScreen screenOf(std::function<QWidget*(GalleryContext&)> build,
                       GalleryScreen::Frame frame = GalleryScreen::Frame::window) {
    return {.name = QStringLiteral("fixture"), .frame = frame, .signedIn = false, .build = std::move(build), .shown = {}, .ready = {}};
}

class GalleryRendererTest : public testing::Test {
protected:
    QString file() const { return folder.filePath(QStringLiteral("fixture.png")); }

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
    screen.ready = [&](const QWidget* page) {
        wrappers = wrappersAbove(page);
        rootNavigator = Navigator::rootOf(page) != nullptr;
        light = !AppColors::isDark();
        return &AppScope::read(page) == built;
    };

    ASSERT_EQ(renderer.render(screen, pictureSize, GalleryPalette::light, file()), std::nullopt);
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
    GalleryRenderer impatient(clock, {}, 0ms);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file());
        auto screen = screenOf(c.build);
        screen.ready = c.ready;
        const auto problem = impatient.render(screen, pictureSize, GalleryPalette::dark, file());
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->startsWith(QLatin1String(c.reported))) << problem->toStdString();
        EXPECT_EQ(QFile::exists(file()), c.written);
        for (const QWidget* left : QApplication::topLevelWidgets()) EXPECT_FALSE(left->isVisible());
    }
}

TEST_F(GalleryRendererTest, ScreensSeeTheClockOnlyTheyMove) {
    const QDateTime start = clock.now();
    auto screen = screenOf([](GalleryContext&) { return new TwoTone; });
    screen.shown = [](QWidget*, GalleryContext& context) { context.clock.advance(800ms); };
    screen.ready = [&](const QWidget*) { return clock.now() == start.addMSecs(800); };
    EXPECT_EQ(renderer.render(screen, pictureSize, GalleryPalette::dark, file()), std::nullopt);
}

TEST(GalleryRendererUnwritable, AFolderThatIsNotThereIsReported) {
    TestClock clock;
    GalleryRenderer renderer(clock, {});
    const auto problem = renderer.render(screenOf([](GalleryContext&) { return new TwoTone; }), pictureSize,
                                         GalleryPalette::dark, QStringLiteral("/nonexistent-folder/fixture.png"));
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->startsWith(QStringLiteral("could not write"))) << problem->toStdString();
}

class GalleryRendererSignedInTest : public test::StandinClientTest {
protected:
    TestClock clock;
    QTemporaryDir folder;
};

TEST_F(GalleryRendererSignedInTest, AScreenThatAsksForTheAccountIsBuiltSignedInWithItsPhones) {
    GalleryRenderer renderer(clock, {QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")});
    auto screen = screenOf([](GalleryContext& context) -> QWidget* {
        if (!context.state.signedIn() || context.state.phones().devices().isEmpty()) throw std::runtime_error("signed out");
        return new TwoTone;
    });
    screen.signedIn = true;
    EXPECT_EQ(renderer.render(screen, pictureSize, GalleryPalette::dark, folder.filePath("in.png")), std::nullopt);

    GalleryRenderer refused(clock, {QStringLiteral("demo@orvane.example"), QStringLiteral("wrong")});
    const auto problem = refused.render(screen, pictureSize, GalleryPalette::dark, folder.filePath("out.png"));
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->startsWith(QStringLiteral("could not sign in as demo@orvane.example"))) << problem->toStdString();
}

}  // namespace
