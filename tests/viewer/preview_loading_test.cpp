/*
 * Checks how a loading view behaves as simulated time passes, and how its error card and button
 * row are built. The fixture forces reduced motion, builds one loader per test and deletes it
 * afterwards; tests then move the clock, resend inputs through setInputs and read back the card,
 * the accessible name, the timeline and the done count. Tests of the moving wave switch reduced
 * motion off before they build the loader. The last two tests need neither clock nor fixture and
 * construct their widgets directly.
 */
#include "viewer/overlay_actions.h"
#include "viewer/preview_loading.h"
#include "viewer/stream_problem_card.h"

#include "theme/reduced_motion.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"

#include "support/run_task.h"
#include "support/test_clock.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The loader is not handed the clock, yet its notices follow clock.advance. TearDown deletes the
// loader before the fixture's members are destroyed, so the loader goes while the clock still
// exists.
class PreviewLoadingTest : public ::testing::Test {
protected:
    void SetUp() override { ReducedMotion::overrideForTests(true); }
    // Deleting a null loader is harmless, which covers the test that builds its own loaders.
    // Clearing the override keeps forced reduced motion from leaking into tests that run later in
    // the process.
    void TearDown() override {
        delete loader;
        ReducedMotion::overrideForTests(std::nullopt);
    }

    // Call this once per test: a second call would overwrite the pointer, and TearDown deletes
    // just the last loader. The card's timing runs on the clock even while the loader is hidden,
    // so most tests leave shown at false.
    PreviewLoading& make(PreviewLoading::Inputs inputs, bool shown = false) {
        loader = new PreviewLoading(std::move(inputs));
        loader->resize(480, 1066);
        if (shown) loader->show();
        return *loader;
    }
    // Empty lambdas are enough, because a button appears when its function is set, whatever the
    // function does.
    static PreviewLoading::Inputs withActions() {
        PreviewLoading::Inputs inputs;
        inputs.retry = [] {};
        inputs.saver = [] {};
        return inputs;
    }
    // A card may have no actions widget, and either button may be absent; each case just shortens
    // the list. The retry label goes first by this code's order, so comparing lists says nothing
    // about where the buttons sit on screen.
    static QStringList buttonLabels(const LoaderCard& card) {
        QStringList labels;
        if (!card.actions()) return labels;
        if (card.actions()->retryButton()) labels.append(card.actions()->retryButton()->label());
        if (card.actions()->secondaryButton()) labels.append(card.actions()->secondaryButton()->label());
        return labels;
    }

    TestClock clock;
    PreviewLoading* loader = nullptr;
};

TEST_F(PreviewLoadingTest, SaysNothingForTenSecondsThenExplainsThenOffersWaysOut) {
    PreviewLoading& l = make(withActions());
    EXPECT_FALSE(l.showsCard());
    EXPECT_FALSE(l.card()->isShown());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&l)->text(QAccessible::Name), PreviewLoading::openingText);

    // One millisecond short of the threshold and then exactly on it, which proves the card appears
    // at noticeAfter itself and not a step later.
    clock.advance(PreviewLoading::noticeAfter - 1ms);
    EXPECT_FALSE(l.card()->isShown());
    clock.advance(1ms);
    ASSERT_TRUE(l.card()->isShown());
    EXPECT_EQ(l.card()->headline(), PreviewLoading::openingText);
    EXPECT_EQ(l.card()->note(), QStringLiteral("Phones far away take a few seconds longer to open."));
    EXPECT_TRUE(buttonLabels(*l.card()).isEmpty());

    // Both thresholds count from the start of loading, so advancing by the difference lands
    // exactly on slowAfter.
    clock.advance(PreviewLoading::slowAfter - PreviewLoading::noticeAfter);
    EXPECT_EQ(l.card()->note(), QStringLiteral("This is taking longer than usual."));
    EXPECT_EQ(buttonLabels(*l.card()), (QStringList{QStringLiteral("Try again"), QStringLiteral("Start in Saver")}));
}

TEST_F(PreviewLoadingTest, TheCardSaysWhatIsGoingOn) {
    struct Case {
        const char* name;
        bool reconnecting;
        std::optional<QString> message;
        std::optional<QString> place;
        QString headline;
        bool cardAtOnce;
    };
    // The last column says whether the card is up from the start. A reconnect or a message shows
    // it at once, while a place alone changes the headline but still waits for noticeAfter. The
    // empty place is a set optional holding an empty string and must read like no place at all, or
    // the headline would end in a bare "in".
    const Case cases[] = {
        {"plain", false, std::nullopt, std::nullopt, PreviewLoading::openingText, false},
        {"with a place", false, std::nullopt, QStringLiteral("USA"), QStringLiteral("Connecting to your phone in USA"), false},
        {"empty place", false, std::nullopt, QString(), PreviewLoading::openingText, false},
        {"reconnecting", true, std::nullopt, QStringLiteral("USA"), PreviewLoading::reconnectingText, true},
        {"a waiting note", false, QStringLiteral("This phone is starting. It will be ready shortly."), std::nullopt,
         QStringLiteral("This phone is starting. It will be ready shortly."), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewLoading::Inputs inputs = withActions();
        inputs.reconnecting = c.reconnecting;
        inputs.message = c.message;
        inputs.place = c.place;
        // Built on the stack rather than through make, so each case starts its waiting time anew
        // and the loader is gone before the next case.
        PreviewLoading l(inputs);
        EXPECT_EQ(l.card()->isShown(), c.cardAtOnce);
        EXPECT_EQ(l.headline(), c.headline);
        // The region speaks the note or the state, never the place.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&l)->text(QAccessible::Name),
                  c.message ? *c.message : c.reconnecting ? PreviewLoading::reconnectingText : PreviewLoading::openingText);
        if (c.reconnecting || c.message) EXPECT_FALSE(l.card()->note());
        clock.advance(PreviewLoading::slowAfter);
        // A reconnect never shows a note; a waiting note gives way to the slow note.
        EXPECT_EQ(l.card()->note().has_value(), !c.reconnecting);
        EXPECT_EQ(buttonLabels(*l.card()).size(), 2);
    }
}

TEST_F(PreviewLoadingTest, ShowsNoButtonsWithoutActions) {
    // Default inputs carry no functions, so even past slowAfter the card shows its text without
    // any buttons.
    PreviewLoading& l = make({});
    clock.advance(PreviewLoading::slowAfter);
    EXPECT_TRUE(l.card()->isShown());
    EXPECT_TRUE(buttonLabels(*l.card()).isEmpty());
    EXPECT_FALSE(l.offersActions());
}

TEST_F(PreviewLoadingTest, TheButtonsFollowWhichActionsAreGiven) {
    PreviewLoading& l = make(withActions());
    clock.advance(PreviewLoading::slowAfter);
    ASSERT_EQ(buttonLabels(*l.card()).size(), 2);
    PreviewLoading::Inputs retryOnly = withActions();
    retryOnly.saver = {};
    // The clock stands still from here on, so the buttons must follow the new inputs at once, and
    // replacing the inputs must not restart the wait and take the buttons away.
    l.setInputs(retryOnly);
    EXPECT_EQ(buttonLabels(*l.card()), QStringList{QStringLiteral("Try again")});
    l.setInputs(withActions());
    EXPECT_EQ(buttonLabels(*l.card()), (QStringList{QStringLiteral("Try again"), QStringLiteral("Start in Saver")}));
}

TEST_F(PreviewLoadingTest, WithReducedMotionFinishesOneFrameAfterThePictureAndOnlyOnce) {
    int done = 0;
    PreviewLoading::Inputs inputs;
    inputs.done = [&] { ++done; };
    // make takes the inputs by value and this passes a copy, so the local inputs can be changed
    // and sent again below.
    PreviewLoading& l = make(inputs, true);
    EXPECT_FALSE(l.ticking());
    EXPECT_FALSE(l.timeline());   // the blocks stand still
    test::drainEvents();
    EXPECT_EQ(done, 0);

    inputs.arrived = true;
    l.setInputs(inputs);
    // The test clock is not moved here; the test runs the event loop until done has been called.
    ASSERT_TRUE(test::waitUntil([&] { return done > 0; }));
    // The picture is taken away and delivered again. A loader that has finished must ignore this
    // second arrival, and draining the events gives a stray second call the chance to be counted.
    inputs.arrived = false;
    l.setInputs(inputs);
    inputs.arrived = true;
    l.setInputs(inputs);
    test::drainEvents();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(l.finished());
}

TEST_F(PreviewLoadingTest, TheWaveCompletesQuicklyWhenThePictureArrivesMidLoop) {
    // Undoes the fixture's setting before the loader exists, so that it is already ticking when
    // make returns.
    ReducedMotion::overrideForTests(false);
    int done = 0;
    PreviewLoading::Inputs inputs;
    inputs.expected = 1000ms;
    inputs.done = [&] { ++done; };
    PreviewLoading& l = make(inputs);
    ASSERT_TRUE(l.ticking());
    clock.advance(320ms);
    ASSERT_TRUE(l.timeline());
    EXPECT_EQ(l.timeline()->pace(), preview_loading::Pace::forExpected(1000ms));
    // The timeline moves in frame steps, so after 320 ms it may be off by up to one frame.
    EXPECT_NEAR(l.timeline()->time(), 320, PreviewLoading::frameInterval.count());

    inputs.arrived = true;
    l.setInputs(inputs);
    ASSERT_TRUE(l.timeline()->finish());
    const double end = *l.timeline()->finishEnd();
    // The cast drops the fraction of a millisecond left until the end, and ticks fall on frame
    // boundaries, so one extra frame makes sure the end is reached.
    clock.advance(std::chrono::milliseconds(qint64(end - l.timeline()->time())) + PreviewLoading::frameInterval);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(l.ticking());
    // The advance may overshoot the end, yet the time must stop exactly on it.
    EXPECT_DOUBLE_EQ(l.timeline()->time(), end);
}

TEST_F(PreviewLoadingTest, APictureAfterTheLastBlockLitFinishesWithoutTheQuickCompletion) {
    ReducedMotion::overrideForTests(false);
    int done = 0;
    PreviewLoading::Inputs inputs;
    inputs.done = [&] { ++done; };
    PreviewLoading& l = make(inputs, true);
    // The last block starts to light at defaultReveal and needs revealMs to finish, so 50 ms later
    // the whole grid is lit and there is nothing left to speed up. No expected wait is given,
    // hence the default pace.
    clock.advance(std::chrono::milliseconds(qint64(preview_loading::Pace::defaultReveal + preview_loading::revealMs + 50)));
    inputs.arrived = true;
    l.setInputs(inputs);
    EXPECT_FALSE(l.timeline()->finish());
    EXPECT_FALSE(l.ticking());
    ASSERT_TRUE(test::waitUntil([&] { return done > 0; }));
    EXPECT_EQ(done, 1);
}

TEST(StreamProblemCardTest, NamesTheProblemAndOffersTheRetryAndSaverWhenGiven) {
    int retries = 0;
    // The empty third argument leaves the secondary button out, while the retry button stays.
    StreamProblemCard card(QStringLiteral("Stream ticket expired"), [&] { ++retries; }, {});
    EXPECT_EQ(card.message(), QStringLiteral("Stream ticket expired"));
    ASSERT_TRUE(card.actions()->retryButton());
    EXPECT_EQ(card.actions()->retryButton()->label(), QStringLiteral("Try again"));
    EXPECT_FALSE(card.actions()->secondaryButton());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&card)->role(), QAccessible::AlertMessage);
    // The card gets its preferred size before it is shown, so that the button has a real rectangle
    // whose centre can be clicked.
    card.resize(card.sizeHint());
    card.show();
    QTest::mouseClick(card.actions()->retryButton(), Qt::LeftButton, {}, card.actions()->retryButton()->rect().center());
    EXPECT_EQ(retries, 1);

    StreamProblemCard withSaver(QStringLiteral("x"), [] {}, [] {});
    ASSERT_TRUE(withSaver.actions()->secondaryButton());
    EXPECT_EQ(withSaver.actions()->secondaryButton()->label(), QStringLiteral("Try in Saver"));
    EXPECT_LE(withSaver.sizeHint().width(), StreamProblemCard::widest);
}

TEST(OverlayActionsTest, SitSideBySideWhenTheyFitAndStackedWhenNot) {
    OverlayActions actions([] {}, QStringLiteral("Start in Saver"), [] {});
    const int together = actions.sizeHint().width();
    const int row = actions.retryButton()->sizeHint().height();
    // The preferred width is exactly what both buttons need side by side. At that width the height
    // is one row; one pixel less stacks them, giving both heights plus the spacing.
    EXPECT_EQ(actions.heightForWidth(together), row);
    EXPECT_EQ(actions.heightForWidth(together - 1), row + actions.secondaryButton()->sizeHint().height() + OverlayActions::spacing);
    // A label without a function makes no button, so this row is empty and takes up no height.
    OverlayActions none({}, QStringLiteral("Start in Saver"), {});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.heightForWidth(300), 0);
}

}  // namespace
