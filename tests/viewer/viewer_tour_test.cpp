#include "viewer/viewer_tour.h"

#include "api/rozorodive_api.h"
#include "state/app_scope.h"
#include "state/preferences_area.h"
#include "theme/reduced_motion.h"
#include "widgets/app_text_button.h"
#include "widgets/primary_button.h"

#include "support/accessible.h"
#include "viewer_test_fixture.h"

#include <QJsonDocument>

using test::waitUntil;

namespace {

Preferences prefs(ControlStyle style, BackAction back) {
    Preferences p;
    p.controlStyle = style;
    p.backAction = back;
    return p;
}

QStringList titles(const QList<TourStep>& steps) {
    QStringList found;
    for (const TourStep& step : steps) found << step.title;
    return found;
}

TEST(ViewerTourSteps, FollowTheControlStyleAndTheBackAction) {
    struct Case {
        const char* name;
        ControlStyle style;
        BackAction back;
        QStringList titles;
        QList<bool> pointing;
    };
    const Case cases[] = {
        {"hidden, exit", ControlStyle::hidden, BackAction::exit,
         {"Press Back for the controls", "Back opens the controls", "Change any of this later"}, {false, false, false}},
        {"tab, exit", ControlStyle::edgeTab, BackAction::exit,
         {"This tab runs everything", "Slide it out of the way", "Back leaves the phone", "Change any of this later"},
         {true, true, false, false}},
        {"button, controls first", ControlStyle::floating, BackAction::controlsThenExit,
         {"This button runs everything", "Move it anywhere", "Back opens the controls", "Change any of this later"},
         {true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TourStep> steps = ViewerTour::stepsFor(prefs(c.style, c.back));
        EXPECT_EQ(titles(steps), c.titles);
        QList<bool> pointing;
        for (const TourStep& step : steps) pointing << step.pointsAtControl;
        EXPECT_EQ(pointing, c.pointing);
    }
}

// The tour alone over a window, pointing at a control placed where the case says.
class ViewerTourWidget : public ::testing::Test {
protected:
    void SetUp() override { ReducedMotion::overrideForTests(false); }
    void TearDown() override { ReducedMotion::overrideForTests(std::nullopt); }
    void make(const Preferences& preferences, std::optional<QRect> controlAt) {
        window.resize(400, 800);
        if (controlAt) {
            control = new QWidget(&window);
            control->setGeometry(*controlAt);
            control->show();
        }
        tour = new ViewerTour(preferences, [this]() -> QWidget* { return control; }, [this] { ++done; }, &window);
        tour->setGeometry(window.rect());
        window.show();
        tour->show();
    }
    TestClock clock;
    QWidget window;
    QPointer<QWidget> control;
    QPointer<ViewerTour> tour;
    int done = 0;
};

TEST_F(ViewerTourWidget, TheCardKeepsAwayFromTheControlAndAnUnplacedOneHasNoSpotlight) {
    struct Case {
        const char* name;
        std::optional<QRect> control;
        bool spotlight;
        bool cardAtTop;
    };
    const Case cases[] = {
        {"upper half", QRect(300, 100, 56, 56), true, false},
        {"lower half", QRect(300, 600, 56, 56), true, true},
        {"none", std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete tour.data();
        delete control.data();
        make(prefs(ControlStyle::floating, BackAction::exit), c.control);
        EXPECT_EQ(tour->spotlight().has_value(), c.spotlight);
        EXPECT_EQ(tour->pulsing(), c.spotlight);
        EXPECT_EQ(tour->cardAtTop(), c.cardAtTop);
        EXPECT_EQ(tour->card()->y() < 400, c.cardAtTop);
    }
    // The pulse repeats on the clock.
    delete tour.data();
    make(prefs(ControlStyle::floating, BackAction::exit), QRect(300, 100, 56, 56));
    clock.advance(ViewerTour::pulsePeriod * 3);
    EXPECT_TRUE(tour->pulsing());
}

TEST_F(ViewerTourWidget, NextSkipAndTheScrimWalkTheStepsAndGotItEndsThem) {
    make(prefs(ControlStyle::floating, BackAction::controlsThenExit), QRect(300, 100, 56, 56));
    EXPECT_EQ(tour->accessibleName(), "Getting started, step 1 of 4");
    EXPECT_EQ(tour->card()->nextButton()->label(), "Next");
    QTest::mouseClick(tour, Qt::LeftButton, {}, QPoint(10, 790));   // the scrim
    EXPECT_EQ(tour->index(), 1);
    QTest::mouseClick(tour->card()->nextButton(), Qt::LeftButton, {}, tour->card()->nextButton()->rect().center());
    QTest::mouseClick(tour->card()->nextButton(), Qt::LeftButton, {}, tour->card()->nextButton()->rect().center());
    EXPECT_EQ(tour->accessibleName(), "Getting started, step 4 of 4");
    EXPECT_EQ(tour->card()->nextButton()->label(), "Got it");
    EXPECT_FALSE(tour->spotlight());
    EXPECT_EQ(done, 0);
    QTest::mouseClick(tour->card()->nextButton(), Qt::LeftButton, {}, tour->card()->nextButton()->rect().center());
    EXPECT_EQ(done, 1);
    QTest::mouseClick(tour->card()->skipButton(), Qt::LeftButton, {}, tour->card()->skipButton()->rect().center());
    EXPECT_EQ(done, 2);
}

TEST_F(ViewerTourWidget, APressOnTheCardLeavesTheStepAndOnlyTheScrimMovesOn) {
    make(prefs(ControlStyle::floating, BackAction::exit), QRect(300, 100, 56, 56));
    TourCard* card = tour->card();
    // The card's blank top-right corner, away from its buttons and text.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 6, 6));
    EXPECT_EQ(tour->index(), 0);
    EXPECT_EQ(done, 0);
    QTest::mouseClick(tour, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(tour->index(), 1);
}

TEST_F(ViewerTourWidget, NextHasTheFocusOnShowingAndEnterMovesOn) {
    make(prefs(ControlStyle::floating, BackAction::exit), QRect(300, 100, 56, 56));
    QWidget* next = tour->card()->nextButton();
    EXPECT_EQ(window.focusWidget(), next);
    QTest::keyClick(next, Qt::Key_Return);
    EXPECT_EQ(tour->index(), 1);
    QTest::keyClick(next, Qt::Key_Enter);
    EXPECT_EQ(tour->index(), 2);
}

TEST_F(ViewerTourWidget, HidingTheControlOnTheLastStepKeepsTheLastStep) {
    make(prefs(ControlStyle::floating, BackAction::exit), std::nullopt);
    for (int i = 0; i < 3; ++i) tour->next();
    ASSERT_EQ(tour->accessibleName(), "Getting started, step 4 of 4");
    tour->setPreferences(prefs(ControlStyle::hidden, BackAction::exit));
    EXPECT_EQ(tour->index(), 2);
    EXPECT_EQ(tour->accessibleName(), "Getting started, step 3 of 3");
}

// The tour on a viewer's first open, against the stand-in.
class ViewerTourTest : public ViewerScreenTest {
protected:
    void SetUp() override {
        ViewerScreenTest::SetUp();
        tourSeen = false;
        signIn();
        state.setDemoMode(true);
    }
    void openViewer() {
        viewer = new ViewerScreen(work);
        window.layout()->addWidget(viewer);
        window.resize(480, 900);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return viewer->demo(); }));
    }
    QJsonObject storedExtras() {
        return test::run(state.api().preferences()).value("extras").toObject();
    }
};

TEST_F(ViewerTourTest, AFirstOpenShowsItSkipMarksItSeenAndALaterViewerShowsItNoMore) {
    openViewer();
    ASSERT_TRUE(waitUntil([&] { return viewer->touring() && viewer->tour(); }));
    EXPECT_EQ(viewer->tour()->accessibleName(), "Getting started, step 1 of 4");
    // Phone keys do not reach the phone while it shows; Back finishes it instead.
    click(viewer->tour()->card()->skipButton());
    ASSERT_TRUE(waitUntil([&] { return !viewer->touring() && !viewer->tour(); }));
    EXPECT_TRUE(state.preferences().viewerTourSeen());
    ASSERT_TRUE(waitUntil([&] { return count("PATCH /v1/account/preferences") == 1; }));
    // Kept on the service, where the next start and other phone windows read it.
    EXPECT_EQ(storedExtras().value("viewer_tour").toInt(), 1);
    delete viewer.data();

    openViewer();
    test::drainEvents();
    EXPECT_FALSE(viewer->touring());
}

TEST_F(ViewerTourTest, EnterOnTheOpenedTourGoesToItsNextStep) {
    openViewer();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return viewer->touring() && viewer->tour(); }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == viewer->tour()->card()->nextButton(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(viewer->tour()->index(), 1);
    EXPECT_TRUE(viewer->touring());
    click(viewer->tour()->card()->skipButton());
    ASSERT_TRUE(waitUntil([&] { return count("PATCH /v1/account/preferences") == 1; }));
}

// The next start, or another phone window, is a state of its own: it learns of the mark from
// the service alone.
TEST_F(ViewerTourTest, AStateSigningInAfterTheTourWasSeenDoesNotShowItAgain) {
    openViewer();
    ASSERT_TRUE(waitUntil([&] { return viewer->touring() && viewer->tour(); }));
    click(viewer->tour()->card()->skipButton());
    ASSERT_TRUE(waitUntil([&] { return count("PATCH /v1/account/preferences") == 1; }));
    delete viewer.data();

    RozorOdiveApi laterApi;
    AppState later(laterApi);
    QWidget laterWindow;
    new AppScope(later, &laterWindow);
    auto* layout = new QVBoxLayout(&laterWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    ASSERT_FALSE(test::run(later.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
    ASSERT_TRUE(waitUntil([&] { return later.devicesLoaded() && later.phones().deviceOrNull(work); }));
    ASSERT_FALSE(later.demoMode());
    const int sessionsBefore = count(sessionsOf(work));
    QPointer<ViewerScreen> second = new ViewerScreen(work);
    layout->addWidget(second);
    laterWindow.resize(480, 900);
    laterWindow.show();
    // Opened (it asks for its stream) with the service's preferences in hand.
    ASSERT_TRUE(waitUntil([&] { return count(sessionsOf(work)) > sessionsBefore && later.preferences().preferencesLoaded(); }));
    test::drainEvents();
    EXPECT_TRUE(later.preferences().viewerTourSeen());
    EXPECT_FALSE(second->touring());
    EXPECT_FALSE(second->tour());

    delete second.data();
    test::drainEvents();
    clock.advance(WebRtcSession::openingLimit + WebRtcSession::retireAfter);
    EXPECT_TRUE(waitUntil([&] { return later.webRtc().retiring() == 0 && later.webRtc().closing() == 0; }));
}

TEST_F(ViewerTourTest, BackFinishesTheTourAndAFailedStoreKeepsItSeenHere) {
    standin().script("PATCH", "/v1/account/preferences", QJsonArray{refusal(500, "internal", "Broken")});
    openViewer();
    ASSERT_TRUE(waitUntil([&] { return viewer->touring(); }));
    EXPECT_TRUE(viewer->holdBack());
    EXPECT_FALSE(viewer->touring());
    ASSERT_TRUE(waitUntil([&] { return count("PATCH /v1/account/preferences") == 1; }));
    test::drainEvents();
    EXPECT_TRUE(state.preferences().viewerTourSeen());
    delete viewer.data();
    openViewer();
    test::drainEvents();
    EXPECT_FALSE(viewer->touring());
}

}  // namespace
