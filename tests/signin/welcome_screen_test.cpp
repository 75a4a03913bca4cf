/*
 * Checks the welcome slides in their three settings: alone as the navigator's first page, replayed
 * on top of another page, and beside a pane that does the signing in itself. Each fixture helper
 * builds one setting and shows the window, after which the tests click, press keys, drag or move
 * the time and read the current slide and the navigator's depth. Three kinds of time are involved:
 * the test clock turns the slides beside the pane, the pager's animation moves between slides, and
 * every illustration has a loop of its own. A `MotionGuard` is made before the screen, because it
 * decides whether moves are instant or have to be seeked to their end.
 */
#include "signin/welcome_screen.h"

#include "api/rozorodive_api.h"
#include "signin/login_screen.h"
#include "signin/register_screen.h"
#include "signin/welcome_pager.h"
#include "signin/welcome_slides.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "support/accessible.h"
#include "support/run_task.h"
#include "support/scoped_window_fixture.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"
#include "theme/reduced_motion.h"
#include "widgets/app_text_button.h"
#include "widgets/navigator.h"
#include "widgets/page_name.h"
#include "widgets/primary_button.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/styled_text.h"

#include "../widgets/animation_seek.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Gives the accessibility node of a widget, so the selected state is read as a screen reader gets
// it.
QAccessibleInterface* nodeOf(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

using test::findNamed;

// Searches by label among the child widgets, so it also finds a "Skip" that is hidden from
// accessibility, where `findNamed` returns null. The tests need it to click the faded button.
AppTextButton* skipOf(const QWidget& root) {
    for (auto* button : root.findChildren<AppTextButton*>())
        if (button->label() == u"Skip") return button;
    return nullptr;
}

// Ends the page view's move between slides, and nothing else.
void finishSlideMove(WelcomeScreen* screen) {
    auto* pager = screen->findChild<WelcomePager*>();
    // Looks at direct children only, so the illustrations' loops further down keep their times.
    // 350 ms is the full length of the move, so seeking there finishes it.
    pager->findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly)->setCurrentTime(350);
}

// Forces the reduced motion setting for one test and gives the choice back on leaving, also when
// an assertion returns early. Without the reset the setting would leak into the tests that follow.
class MotionGuard {
public:
    explicit MotionGuard(bool reduced) { ReducedMotion::overrideForTests(reduced); }
    ~MotionGuard() { ReducedMotion::overrideForTests(std::nullopt); }
};

// A window under the state's scope with a navigator, the service being the stand-in and time
// the test clock.
class WelcomeTest : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        test::ScopedWindowTest::SetUp();
        window.resize(900, 700);
    }

    // The screen as the first page of the window's navigator (a narrow first start).
    WelcomeScreen* standAlone() {
        auto* screen = new WelcomeScreen();
        // The navigator becomes the window's child through the layout, so the window deletes it
        // and the pages with it.
        navigator = new Navigator(screen);
        window.layout()->addWidget(navigator);
        showWindow();
        return screen;
    }
    // Pushed over a page (the developer settings' replay).
    WelcomeScreen* replayed() {
        // A plain widget serves as the page underneath: the depth is 2 during the replay and 1
        // again once it has been left.
        navigator = new Navigator(new QWidget());
        window.layout()->addWidget(navigator);
        auto* screen = new WelcomeScreen({.replay = true});
        navigator->push(screen);
        showWindow();
        return screen;
    }
    // Builds the screen without a navigator, which stays null here; sign-in and sign-up arrive as
    // callbacks that the fixture counts.
    WelcomeScreen* besidePane() {
        auto* screen = new WelcomeScreen({.onSignIn = [this] { ++signIns; }, .onSignUp = [this] { ++signUps; }});
        window.layout()->addWidget(screen);
        showWindow();
        return screen;
    }
    void showWindow() {
        window.show();
        // Layout and show events must be handled before a test clicks, as a click aims at the
        // centre of a widget's final rectangle.
        QCoreApplication::processEvents();
    }
    void click(QWidget* widget) {
        // Stops a null widget from being dereferenced, but ends only this helper; the test goes on
        // and fails at its own checks.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }
    // The index counts from 0 and the name from 1, so `dot(2)` looks for "Slide 3 of 3".
    QWidget* dot(int index) { return findNamed(window, QStringLiteral("Slide %1 of 3").arg(index + 1)); }
    // Scripts the reply first, then loads the catalogue to the end, so a screen built afterwards
    // finds the plans in place.
    void loadPlans(const QJsonArray& plans) {
        standin().script("GET", "/v1/plans", {QJsonObject{{"status", 200}, {"body", QJsonObject{{"plans", plans}}}}});
        test::run(state.catalogue().loadCatalog());
    }

    Navigator* navigator = nullptr;
    int signIns = 0;
    int signUps = 0;
};

}  // namespace

TEST_F(WelcomeTest, StandAloneTheLastSlideOpensRegistrationAndSkipIsGone) {
    // With reduced motion a slide change is complete when the click returns, so the current slide
    // can be read without seeking.
    MotionGuard still(true);
    WelcomeScreen* screen = standAlone();
    EXPECT_NE(screen->findChild<PageName*>(), nullptr);
    auto* primary = screen->findChild<PrimaryButton*>();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->label(), QStringLiteral("Next"));
    EXPECT_NE(findNamed(window, QStringLiteral("I already have an account")), nullptr);
    EXPECT_NE(findNamed(window, QStringLiteral("Skip")), nullptr);

    click(primary);
    click(primary);
    EXPECT_EQ(screen->currentSlide(), 2);
    EXPECT_EQ(primary->label(), QStringLiteral("Get started"));

    AppTextButton* skip = skipOf(window);
    ASSERT_NE(skip, nullptr);
    // "Skip" is faded out through the effect on its parent and not removed, so the widget can
    // still be clicked; the checks below make sure that neither Tab nor a click gets anything from
    // it.
    EXPECT_EQ(static_cast<ScaleFadeEffect*>(skip->parentWidget()->graphicsEffect())->opacity(), 0);
    EXPECT_EQ(findNamed(window, QStringLiteral("Skip")), nullptr);   // hidden from screen readers too
    EXPECT_FALSE(skip->focusPolicy() & Qt::TabFocus);
    click(skip);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->top(), screen);

    // Registration is pushed over the welcome, hence a depth of 2 with the welcome still below.
    click(primary);
    ASSERT_EQ(navigator->depth(), 2);
    auto* registration = qobject_cast<RegisterScreen*>(navigator->top());
    ASSERT_NE(registration, nullptr);
    EXPECT_TRUE(registration->fromWelcome());
    EXPECT_FALSE(registration->webToken().has_value());
}

TEST_F(WelcomeTest, StandAloneSignInReplacesTheWelcomeWithTheForm) {
    MotionGuard still(true);
    standAlone();
    click(findNamed(window, QStringLiteral("Skip")));
    // The depth stays at 1 because the form takes the welcome's place, so there is no welcome to
    // go back to.
    ASSERT_EQ(navigator->depth(), 1);
    auto* login = qobject_cast<LoginScreen*>(navigator->top());
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->besideWelcome());
    EXPECT_FALSE(login->pendingPrompt().has_value());
}

TEST_F(WelcomeTest, BesideThePaneTheSlidesMoveOnEverySixSeconds) {
    MotionGuard still(true);
    WelcomeScreen* screen = besidePane();
    EXPECT_EQ(screen->findChild<PageName*>(), nullptr);
    EXPECT_EQ(screen->findChild<PrimaryButton*>(), nullptr);
    EXPECT_EQ(findNamed(window, QStringLiteral("I already have an account")), nullptr);
    EXPECT_EQ(findNamed(window, QStringLiteral("Skip")), nullptr);

    // One millisecond short of the interval nothing may move; the next one completes the six
    // seconds.
    clock.advance(5999ms);
    EXPECT_EQ(screen->currentSlide(), 0);
    clock.advance(1ms);
    EXPECT_EQ(screen->currentSlide(), 1);
    clock.advance(6s);
    EXPECT_EQ(screen->currentSlide(), 2);
    // The third interval wraps from the last slide to the first.
    clock.advance(6s);
    EXPECT_EQ(screen->currentSlide(), 0);

    // A dot starts the six seconds again; a swipe would not.
    clock.advance(5s);
    click(dot(2));
    EXPECT_EQ(screen->currentSlide(), 2);
    // Six seconds after the last automatic turn, but only one after the click: a timer that had
    // not been restarted would already have wrapped to slide 0. Five more seconds complete the new
    // interval.
    clock.advance(1s);
    EXPECT_EQ(screen->currentSlide(), 2);
    clock.advance(5s);
    EXPECT_EQ(screen->currentSlide(), 0);
}

TEST_F(WelcomeTest, BesideThePaneTheHiddenSkipDoesNothing) {
    MotionGuard still(true);
    besidePane();
    click(dot(2));
    // The pane signs in and up; the hidden "Skip" does not reach it.
    EXPECT_EQ(signIns, 0);
    EXPECT_EQ(signUps, 0);
    click(skipOf(window));
    EXPECT_EQ(signIns, 0);
}

TEST_F(WelcomeTest, AsAReplayEveryWayOutReturns) {
    MotionGuard still(true);
    WelcomeScreen* screen = replayed();
    EXPECT_EQ(findNamed(window, QStringLiteral("I already have an account")), nullptr);
    click(findNamed(window, QStringLiteral("Skip")));
    EXPECT_EQ(navigator->depth(), 1);

    // The first replay was closed by "Skip", so a new one is pushed to try the other way out, "Get
    // started" on the last slide.
    screen = new WelcomeScreen({.replay = true});
    navigator->push(screen);
    QCoreApplication::processEvents();
    click(dot(2));
    auto* primary = screen->findChild<PrimaryButton*>();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->label(), QStringLiteral("Get started"));
    click(primary);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(WelcomeTest, TheIllustrationTakesHalfThePageWithinLimits) {
    MotionGuard still(true);
    WelcomeScreen* screen = standAlone();
    const struct {
        int windowHeight;
        // Half the slide's height, held between 140 and 250. A slide lower than 280 would get less
        // than 140 and is raised to it; one above 500 would get more than 250 and is cut to it.
        int illustration;
    } cases[] = {{420, 140}, {1100, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowHeight);
        window.resize(900, c.windowHeight);
        QCoreApplication::processEvents();
        WelcomeSlide* slide = screen->slide(0);
        if (c.illustration == 140) EXPECT_LT(slide->height(), 280);
        else EXPECT_GT(slide->height(), 500);
        EXPECT_EQ(slide->illustrationBox()->height(), c.illustration);
    }
    // Between the limits the plain half applies: 400 gives 200.
    EXPECT_EQ(WelcomeSlide::illustrationHeightFor(400), 200);
}

TEST_F(WelcomeTest, DotsAreNamedAndTheCurrentOneIsSelected) {
    MotionGuard still(true);
    WelcomeScreen* screen = standAlone();
    for (int i = 0; i < 3; ++i) ASSERT_NE(dot(i), nullptr) << i;
    EXPECT_TRUE(nodeOf(dot(0))->state().selected);
    EXPECT_FALSE(nodeOf(dot(1))->state().selected);
    // Keys reach them: Enter on the second dot moves there.
    dot(1)->setFocus(Qt::TabFocusReason);
    // Sent to the dot itself, so this shows that a focused dot reacts to Enter, without relying on
    // the mouse.
    QTest::keyClick(dot(1), Qt::Key_Return);
    EXPECT_EQ(screen->currentSlide(), 1);
    EXPECT_TRUE(nodeOf(dot(1))->state().selected);
    EXPECT_FALSE(nodeOf(dot(0))->state().selected);
}

// Tab follows the reading order: "Skip", the dots, "Next", "I already have an account".
TEST_F(WelcomeTest, TabWalksThePageInReadingOrder) {
    MotionGuard still(true);
    standAlone();
    const QStringList order{QStringLiteral("Skip"), QStringLiteral("Slide 1 of 3"), QStringLiteral("Slide 2 of 3"),
                            QStringLiteral("Slide 3 of 3"), QStringLiteral("Next"),
                            QStringLiteral("I already have an account")};
    findNamed(window, order.first())->setFocus(Qt::TabFocusReason);
    for (int i = 1; i < order.size(); ++i) {
        // Each Tab goes to whatever has the focus now, so one wrong stop also puts the rest of the
        // walk out of step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), findNamed(window, order[i])) << order[i].toStdString();
    }
    // Space on "Next" moves on, as a click does.
    QTest::keyClick(findNamed(window, QStringLiteral("Next")), Qt::Key_Space);
    EXPECT_EQ(window.findChild<WelcomeScreen*>()->currentSlide(), 1);
}

TEST_F(WelcomeTest, MovingBetweenSlidesTakes350Milliseconds) {
    // Animations must be on here; with reduced motion the pager would never report that it is
    // moving.
    MotionGuard moving(false);
    WelcomeScreen* screen = standAlone();
    auto* pager = screen->findChild<WelcomePager*>();
    click(dot(1));
    EXPECT_TRUE(pager->isMoving());
    seekAnimations(pager, 175ms);
    EXPECT_GT(pager->offset(), 0.5);   // ease-out: well past half way at half time
    EXPECT_LT(pager->offset(), 1);
    // The offset is already past the middle, yet the current slide changes only when the move has
    // ended.
    EXPECT_EQ(screen->currentSlide(), 0);
    seekAnimations(pager, 350ms);
    EXPECT_EQ(screen->currentSlide(), 1);
}

TEST_F(WelcomeTest, DraggingOrAWheelSidewaysTurnsThePage) {
    MotionGuard still(true);
    WelcomeScreen* screen = standAlone();
    auto* pager = screen->findChild<WelcomePager*>();
    const int y = pager->height() / 2;
    // Dragging from 450 to 250 moves 200 pixels to the left, which turns to the next slide.
    QTest::mousePress(pager, Qt::LeftButton, {}, QPoint(450, y));
    QTest::mouseMove(pager, QPoint(440, y));
    QTest::mouseMove(pager, QPoint(250, y));
    QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(250, y));
    EXPECT_EQ(screen->currentSlide(), 1);

    // A short drag springs back.
    QTest::mousePress(pager, Qt::LeftButton, {}, QPoint(450, y));
    // Ends 50 pixels from the press, too little to leave slide 1.
    QTest::mouseMove(pager, QPoint(440, y));
    QTest::mouseMove(pager, QPoint(400, y));
    QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(400, y));
    EXPECT_EQ(screen->currentSlide(), 1);

    // The slide under the pointer passes a sideways wheel on to the pages.
    QWidget* slide = screen->slide(1);
    // One notch sideways with no vertical part; the negative x goes forward, from slide 1 to slide
    // 2. It is sent to the slide, so it reaches the pager only if the slide lets it through.
    QWheelEvent wheel(QPointF(100, 100), slide->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(-120, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slide, &wheel);
    EXPECT_EQ(screen->currentSlide(), 2);
}

// The illustration of a slide runs only while it is current and stops where it is.
TEST_F(WelcomeTest, ASlidesLoopPausesWhereItIsWhenTheSlideLeaves) {
    MotionGuard moving(false);
    WelcomeScreen* screen = standAlone();
    QVariantAnimation* first = screen->slide(0)->art()->loop()->animation();
    QVariantAnimation* second = screen->slide(1)->art()->loop()->animation();
    EXPECT_EQ(first->state(), QAbstractAnimation::Running);
    EXPECT_NE(second->state(), QAbstractAnimation::Running);
    // A position well away from zero, so that a loop that was reset can be told from one that was
    // paused.
    first->setCurrentTime(1234);

    click(dot(1));
    finishSlideMove(screen);
    ASSERT_EQ(screen->currentSlide(), 1);
    // It ran on until the move settled (real time), and stands still from there.
    EXPECT_EQ(first->state(), QAbstractAnimation::Paused);
    const int stopped = first->currentTime();
    EXPECT_GE(stopped, 1234);
    QCoreApplication::processEvents();
    EXPECT_EQ(first->currentTime(), stopped);
    EXPECT_EQ(second->state(), QAbstractAnimation::Running);

    click(dot(0));
    finishSlideMove(screen);
    EXPECT_EQ(first->state(), QAbstractAnimation::Running);
    // Going on from the paused time, or a little later, proves that the loop was resumed and not
    // started again.
    EXPECT_GE(first->currentTime(), stopped);
    EXPECT_EQ(second->state(), QAbstractAnimation::Paused);
}

TEST_F(WelcomeTest, ReducedMotionStopsTheLoopsAndTheSlideAnimation) {
    MotionGuard still(true);
    WelcomeScreen* screen = standAlone();
    EXPECT_FALSE(screen->slide(0)->art()->loop()->isRunning());
    click(dot(2));
    EXPECT_FALSE(screen->findChild<WelcomePager*>()->isMoving());
    EXPECT_EQ(screen->currentSlide(), 2);
    EXPECT_FALSE(screen->slide(2)->art()->loop()->isRunning());
}

TEST_F(WelcomeTest, WithoutAPlanTheCalendarHasNoPrice) {
    MotionGuard still(true);
    // Loads an empty list, so the catalogue has been answered and still offers no plan to price.
    loadPlans({});
    ASSERT_TRUE(state.catalogue().plans().isEmpty());
    WelcomeScreen* screen = standAlone();
    click(dot(2));
    auto* art = static_cast<PayForDaysArt*>(screen->slide(2)->art());
    EXPECT_TRUE(art->chargeText().isEmpty());
    // The caption has to disappear along with the amount, or it would stand there with nothing
    // after it.
    for (auto* text : art->findChildren<StyledText*>()) EXPECT_NE(text->text(), QStringLiteral("Charged for"));
}

TEST_F(WelcomeTest, TheCloudPlanPricesTheDaysUsed) {
    MotionGuard moving(false);
    // The cheaper plan comes first on purpose of the check: taking the first entry would give 500
    // * 12 / 30, or $2.00, where $3.60 is expected.
    loadPlans({QJsonObject{{"id", "lite"}, {"name", "Lite"}, {"price_cents", 500}},
               QJsonObject{{"id", "cloud"}, {"name", "Cloud"}, {"price_cents", 900}}});
    WelcomeScreen* screen = standAlone();
    click(dot(2));
    // The loop runs only on the current slide, so the move has to be finished before the loop is
    // looked at.
    seekAnimations(screen->findChild<WelcomePager*>(), 350ms);
    auto* art = static_cast<PayForDaysArt*>(screen->slide(2)->art());
    QVariantAnimation* loop = art->loop()->animation();
    ASSERT_EQ(loop->state(), QAbstractAnimation::Running);
    // 5600 ms into a loop of 8000 is past the 0.66 at which the days are complete, so all 12
    // count: 900 * 12 / 30 is 360 cents.
    loop->setCurrentTime(int(0.7 * 8000));
    EXPECT_EQ(art->days(), 12);
    EXPECT_EQ(art->chargeText(), QStringLiteral("$3.60"));
    // Each day takes 0.66 * 8000 / 12, or 440 ms. At 396 ms, nine tenths of the first day, the
    // count already shows 1, and the charge is 900 / 30, or 30 cents.
    loop->setCurrentTime(int(0.66 * 8000 / 12 * 0.9));   // just under one day's share
    EXPECT_EQ(art->days(), 1);
    EXPECT_EQ(art->chargeText(), QStringLiteral("$0.30"));
}

// The days grow evenly up to 0.66 of the loop and then stay at 12, so 0.33 gives 6 and 1 still
// gives 12. The charge is a thirtieth of the monthly price for each day, brought to whole cents:
// 999 * 7 / 30 is 233.1 and becomes 233.
TEST(WelcomeArithmetic, DaysAndCharges) {
    EXPECT_EQ(PayForDaysArt::daysAt(0), 0);
    EXPECT_EQ(PayForDaysArt::daysAt(0.33), 6);
    EXPECT_EQ(PayForDaysArt::daysAt(0.66), 12);
    EXPECT_EQ(PayForDaysArt::daysAt(1), 12);
    EXPECT_EQ(PayForDaysArt::chargeCents(900, 12), 360);
    EXPECT_EQ(PayForDaysArt::chargeCents(999, 7), 233);   // 233.1
    EXPECT_EQ(PayForDaysArt::chargeCents(999, 0), 0);
}
