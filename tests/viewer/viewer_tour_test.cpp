#include "viewer/viewer_tour.h"

#include "api/rozorodive_api.h"
#include "state/app_scope.h"
#include "state/preferences_area.h"
#include "theme/reduced_motion.h"
#include "viewer/control_handles.h"
#include "widgets/app_text_button.h"
#include "widgets/primary_button.h"

#include "support/accessible.h"
#include "viewer_screen_probe.h"
#include "viewer_test_fixture.h"

#include <QJsonDocument>
#include <QLineF>
#include <QPalette>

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
        QList<bool> moving;   // the step speaks of moving the control
    };
    const Case cases[] = {
        {"hidden, exit", ControlStyle::hidden, BackAction::exit,
         {"Press Back for the controls", "Back opens the controls", "Change any of this later"}, {false, false, false},
         {false, false, false}},
        {"tab, exit", ControlStyle::edgeTab, BackAction::exit,
         {"This tab runs everything", "Slide it out of the way", "Back leaves the phone", "Change any of this later"},
         {true, true, false, false}, {false, true, false, false}},
        {"button, controls first", ControlStyle::floating, BackAction::controlsThenExit,
         {"This button runs everything", "Move it anywhere", "Back opens the controls", "Change any of this later"},
         {true, true, false, false}, {false, true, false, false}},
    };
    // Whatever came before, the last step says where each of these settings is.
    const QString lastBody = QStringLiteral(
        "Settings → Phones → Controls: a floating button, a tab on the edge, or nothing at all, plus what Back does. "
        "Haptics are under Behaviour beside it, and how the screen fits under Appearance.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TourStep> steps = ViewerTour::stepsFor(prefs(c.style, c.back));
        EXPECT_EQ(titles(steps), c.titles);
        ASSERT_FALSE(steps.isEmpty());
        EXPECT_EQ(steps.last().body, lastBody);
        QList<bool> pointing;
        QList<bool> moving;
        for (const TourStep& step : steps) {
            pointing << step.pointsAtControl;
            moving << step.aboutMoving;
        }
        EXPECT_EQ(pointing, c.pointing);
        EXPECT_EQ(moving, c.moving);
    }
}

// The tour alone over a window, pointing at a control placed where the case says.
class ViewerTourWidget : public ::testing::Test {
protected:
    void SetUp() override { ReducedMotion::overrideForTests(false); }
    void TearDown() override { ReducedMotion::overrideForTests(std::nullopt); }
    void make(const Preferences& preferences, std::optional<QRect> controlAt, QSize size = {400, 800}, QRect freeArea = {}) {
        window.resize(size);
        // A light page under the scrim, and a red control, so a picture tells lit from dimmed.
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::white));
        if (controlAt) {
            control = new QWidget(&window);
            control->setAutoFillBackground(true);
            control->setPalette(QPalette(Qt::red));
            control->setGeometry(*controlAt);
            control->show();
        }
        tour = new ViewerTour(preferences, [this](const TourStep&) -> QWidget* { return control; }, [this] { ++done; }, &window);
        tour->setGeometry(window.rect());
        tour->setFreeArea(freeArea);
        window.show();
        tour->show();
    }
    // Whether a click at the Next button's centre reaches it: nothing lies over it and the
    // window does not cut it off.
    bool nextReachable() const {
        QWidget* next = tour->card()->nextButton();
        const QPoint centre = next->mapTo(&window, next->rect().center());
        QWidget* hit = window.childAt(centre);
        return window.rect().contains(QRect(next->mapTo(&window, QPoint()), next->size())) && (hit == next || next->isAncestorOf(hit));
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

// The spotlight is a circle of the one diameter around the control's centre, at an edge too,
// where the edge cuts it. The card keeps to the free area, whole, with Next reachable, clear of
// the hole.
TEST_F(ViewerTourWidget, TheHoleClearsTheControlAndTheCardStaysWholeInTheFreeArea) {
    struct Case {
        const char* name;
        QRect control;
        QRect freeArea;
        QRect cardArea;
    };
    const QRect whole(0, 0, 1000, 800);
    const Case cases[] = {
        {"orb", QRect(900, 100, 52, 52), {}, whole},
        {"rail's button at the edge", QRect(952, 20, 40, 36), QRect(0, 0, 944, 800), QRect(0, 0, 944, 800)},
        {"too little room beside the columns", QRect(952, 20, 40, 36), QRect(0, 0, 200, 800), whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete tour.data();
        delete control.data();
        make(prefs(ControlStyle::floating, BackAction::exit), c.control, whole.size(), c.freeArea);
        for (int step = 0; step < tour->steps().size(); ++step) {
            SCOPED_TRACE(step);
            ASSERT_EQ(tour->index(), step);
            const std::optional<QRectF> hole = tour->hole();
            ASSERT_EQ(hole.has_value(), tour->steps()[step].pointsAtControl);
            EXPECT_EQ(tour->pulsing(), hole.has_value());
            const QRect card = tour->card()->geometry();
            EXPECT_TRUE(c.cardArea.contains(card)) << card.x() << ',' << card.y() << ' ' << card.width() << 'x' << card.height();
            EXPECT_LE(card.width(), ViewerTour::cardMaxWidth);
            EXPECT_NEAR(card.center().x(), c.cardArea.center().x(), 1);
            EXPECT_GE(card.height(), tour->card()->heightForWidth(card.width()));
            EXPECT_TRUE(nextReachable());
            if (hole) {
                EXPECT_DOUBLE_EQ(hole->width(), ViewerTour::holeDiameter);
                EXPECT_DOUBLE_EQ(hole->height(), ViewerTour::holeDiameter);
                EXPECT_EQ(hole->center(), QRectF(c.control).center());
                EXPECT_FALSE(QRectF(card).intersects(*hole));
                // Lit through the hole, dimmed beside it.
                const QImage picture = window.grab().toImage();
                EXPECT_EQ(picture.pixelColor(c.control.center()), QColor(Qt::red));
                EXPECT_LT(picture.pixelColor(QPoint(c.control.left() - 60, c.control.center().y())).lightness(), 80);
            }
            tour->next();
        }
    }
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

// In every layout the tour lies over the whole viewer, the panel and the side panel included,
// and its card stays whole in what they leave of the picture. A pointing step lights the control
// its words name: the orb; in a wide viewer, for the step about what the control runs, the
// folded rail's "Show controls" button, and nothing where the panel is open or for the step
// about moving the control, which a panel cannot do.
TEST_F(ViewerTourTest, ItCoversTheWholeViewerAndLightsTheControlItsStepNames) {
    struct Case {
        const char* name;
        ViewerChrome chrome;
        QSize size;
        bool expanded;
        bool files;
        std::function<QWidget*(ViewerScreen&)> control;   // lit on the first step; null: none
        bool litWhileMoving;                              // and on the step about moving it
    };
    const auto orb = [](ViewerScreen& shown) -> QWidget* { return shown.controlOrb(); };
    const auto showControls = [](ViewerScreen& shown) { return test::findNamed(shown, QStringLiteral("Show controls")); };
    const Case cases[] = {
        {"compact main window", ViewerChrome::inApp, {480, 900}, false, false, orb, true},
        {"wide main window", ViewerChrome::inApp, {1200, 800}, false, false, nullptr, false},
        {"wide main window, files open", ViewerChrome::inApp, {1200, 800}, false, true, nullptr, false},
        {"phone window", ViewerChrome::window, {1000, 800}, false, false, showControls, false},
        {"phone window, files open", ViewerChrome::window, {1000, 800}, false, true, showControls, false},
        {"phone window, panel expanded", ViewerChrome::window, {1000, 800}, true, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewer = new ViewerScreen(work, c.chrome);
        window.layout()->addWidget(viewer);
        window.resize(c.size);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return viewer->demo() && viewer->width() == c.size.width() && viewer->tour(); }));
        if (c.expanded) ViewerScreenProbe(*viewer).togglePanel();
        if (c.files) viewer->openFiles();
        test::drainEvents();
        ViewerTour* tour = viewer->tour();
        ASSERT_TRUE(tour);
        QWidget* control = c.control ? c.control(*viewer) : nullptr;
        if (c.control) ASSERT_TRUE(control);
        const QRect free = viewer->freeArea();
        // Only the compact main window keeps no column at the right.
        EXPECT_EQ(free.width() == c.size.width(), c.chrome == ViewerChrome::inApp && c.size.width() < 900);
        for (int step = 0; step < tour->steps().size(); ++step) {
            SCOPED_TRACE(step);
            ASSERT_EQ(tour->index(), step);
            EXPECT_EQ(tour->geometry(), viewer->rect());
            // Nothing of the viewer lies over it: the picture, the panel, the side panel.
            for (const QPoint at : {free.center(), QPoint(c.size.width() - 10, c.size.height() / 2), QPoint(free.right() + 10, 10)}) {
                if (!viewer->rect().contains(at)) continue;
                QWidget* hit = viewer->childAt(at);
                EXPECT_TRUE(hit == tour || tour->isAncestorOf(hit)) << at.x() << ',' << at.y();
            }
            const QRect card = tour->card()->geometry();
            EXPECT_TRUE(free.contains(card)) << card.x() << ',' << card.y() << ' ' << card.width() << 'x' << card.height();
            QWidget* next = tour->card()->nextButton();
            QWidget* atNext = window.childAt(next->mapTo(&window, next->rect().center()));
            EXPECT_TRUE(atNext == next || next->isAncestorOf(atNext));
            const TourStep& shown = tour->steps()[step];
            const bool lit = shown.pointsAtControl && control && (!shown.aboutMoving || c.litWhileMoving);
            const std::optional<QRectF> hole = tour->hole();
            ASSERT_EQ(hole.has_value(), lit);
            if (hole) {
                EXPECT_EQ(hole->center(), QRectF(control->mapTo(viewer, QPoint()), QSizeF(control->size())).center());
                EXPECT_FALSE(QRectF(card).intersects(*hole));
            } else {
                EXPECT_TRUE(tour->cardAtTop());
            }
            // The last step stays: finishing would mark the tour seen for the next case.
            if (step + 1 < tour->steps().size()) tour->next();
        }
        delete viewer.data();
        test::drainEvents();
    }
}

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
