/*
 * Drives a stack of pages through pushes, pops and replacements, and checks who gets an answer,
 * which pages stay visible and when they are deleted. Each test builds Window, where one navigator
 * sits inside a page of another, so a plain push from the inner page lands in the pane and an
 * immersive one in the root. Fades are not waited for: a test finds the QVariantAnimation among
 * the page's children and sets its time by hand. The reduced-motion override is shared by the
 * whole process, so a test that sets it also clears it.
 */
#include "widgets/navigator.h"

#include "widget_fixtures.h"

#include "support/run_task.h"
#include "theme/reduced_motion.h"
#include "widgets/overlay_layer.h"
#include "widgets/page_opening.h"
#include "widgets/scale_fade_effect.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window whose root navigator shows a page holding a nested pane navigator.
struct Window {
    // Owns the whole tree: the pages and navigators below end up as its descendants and go with
    // it. A raw pointer such as home dangles once its page has been replaced, so tests that
    // outlive a page hold it in a QPointer.
    QWidget window;
    Navigator* root;
    QWidget* home = new QWidget;
    Navigator* pane;
    QWidget* paneHome = new QWidget;

    // Built from the inside out: the pane goes into the home page before that page goes into the
    // root, so both navigators are in place when the window is shown.
    Window() {
        pane = new Navigator(paneHome);
        (new QVBoxLayout(home))->addWidget(pane);
        root = new Navigator(home);
        auto* layout = new QVBoxLayout(&window);
        // Without margins the root fills the window exactly, which the size checks for immersive
        // pages and for resizing rely on.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);
        window.resize(600, 400);
        window.show();
    }
};

}  // namespace

TEST(Navigator, APushedScreenAnswersWithTheValueItIsPoppedWith) {
    Window w;
    auto* page = new QWidget;
    auto result = pushScreen(w.paneHome, page);
    EXPECT_EQ(w.pane->top(), page);
    EXPECT_EQ(w.root->depth(), 1);
    EXPECT_FALSE(w.paneHome->isVisible());   // an opaque page hides the one below
    // The pop comes before anyone waits for the result, so the value has to be kept until the task
    // is run on the next line.
    ASSERT_TRUE(w.pane->pop(QStringLiteral("saved")));
    EXPECT_EQ(test::run(std::move(result)).toString(), QStringLiteral("saved"));
    EXPECT_TRUE(w.paneHome->isVisible());
    EXPECT_FALSE(w.pane->pop());   // the first page stays
}

TEST(Navigator, APageThatGoesOtherwiseAnswersNothing) {
    // Starts as a valid value, so the last check on it can pass only if the task really answered
    // with an invalid one.
    QVariant answer = QStringLiteral("unset");
    {
        Window w;
        auto result = pushScreen(w.paneHome, new QWidget);
        w.pane->replaceAll(new QWidget);
        answer = test::run(std::move(result));
        EXPECT_EQ(w.pane->depth(), 1);
        auto gone = pushScreen(w.pane, new QWidget);   // the first page went with the stack
        delete w.pane->top();
        EXPECT_FALSE(test::run(std::move(gone)).isValid());
        EXPECT_EQ(w.pane->depth(), 1);
    }
    EXPECT_FALSE(answer.isValid());

    // There is no navigator above this widget, so the push cannot happen. The caller still gets an
    // empty answer, and the page, which nobody else owns, is deleted.
    QPointer<QWidget> orphan = new QWidget;
    QWidget alone;
    EXPECT_FALSE(test::run(pushScreen(&alone, orphan)).isValid());
    // No event loop runs here, so a page released with deleteLater would stay alive unless its
    // deferred delete is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(orphan.isNull());
}

TEST(Navigator, AnImmersivePageFromAPaneCoversTheWholeWindow) {
    ReducedMotionGuard still{true};
    Window w;
    auto* viewer = new QWidget;
    // The push starts in the pane, yet the page lands in the root: the pane's depth stays 1 and
    // the viewer gets the root's full rectangle.
    auto result = pushImmersive(w.paneHome, viewer);
    EXPECT_EQ(w.root->top(), viewer);
    EXPECT_EQ(w.pane->depth(), 1);
    EXPECT_EQ(viewer->geometry(), w.root->rect());
    EXPECT_EQ(w.root->rect().size(), w.window.size());
    w.root->pop(7);
    EXPECT_EQ(test::run(std::move(result)).toInt(), 7);
}

TEST(Navigator, AnImmersivePageFadesInOverThePageBelow) {
    // Forces motion on, so there is an entrance to step through whatever the system asks for.
    ReducedMotion::overrideForTests(false);
    Window w;
    auto* viewer = new QWidget;
    auto result = pushImmersive(w.home, viewer);
    // While it fades in, the page under it still shows.
    EXPECT_TRUE(w.home->isVisible());
    auto animations = viewer->findChildren<QVariantAnimation*>();
    ASSERT_EQ(animations.size(), 1);
    EXPECT_EQ(animations[0]->duration(), 400);
    // Jumps to the end of the 400 ms. The page below is hidden at that point and no sooner, as it
    // would otherwise vanish behind a half-transparent page.
    animations[0]->setCurrentTime(400);
    EXPECT_FALSE(w.home->isVisible());
    ReducedMotion::overrideForTests(std::nullopt);
}

TEST(Navigator, AnImmersivePagePoppedWhileFadingInKeepsFadingOut) {
    ReducedMotion::overrideForTests(false);
    Window w;
    // Both the viewer and its entrance may be deleted once the page is popped, so they are held in
    // pointers that turn null.
    QPointer<QWidget> viewer = new QWidget;
    auto result = pushImmersive(w.home, viewer);
    auto entrances = viewer->findChildren<QVariantAnimation*>();
    ASSERT_EQ(entrances.size(), 1);
    QPointer<QVariantAnimation> entrance = entrances[0];
    entrance->setCurrentTime(200);

    w.root->pop();
    // The pop gives the viewer an effect for its way out. Its address is kept to tell at the end
    // whether the same effect is still in place.
    auto* exit = qobject_cast<ScaleFadeEffect*>(viewer->graphicsEffect());
    ASSERT_NE(exit, nullptr);
    // Moves the exit to 150 ms and leaves the entrance where it was, at 200. If the late end of
    // the entrance cleared the effect, the leaving page would jump back to full opacity.
    for (auto* animation : viewer->findChildren<QVariantAnimation*>())
        if (animation != entrance) animation->setCurrentTime(150);
    if (entrance) entrance->setCurrentTime(400);   // the entrance ends while the exit runs

    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->graphicsEffect(), exit);
    EXPECT_LT(exit->opacity(), 1);
    ReducedMotion::overrideForTests(std::nullopt);
}

TEST(Navigator, APageReplacingTheStackWithAFadeComesInOverTheOldOnes) {
    ReducedMotion::overrideForTests(false);
    Window w;
    QPointer<QWidget> old = w.home;
    auto* next = new QWidget;
    w.root->replaceAll(next, Navigator::Transition::fade);
    EXPECT_EQ(w.root->depth(), 1);
    EXPECT_EQ(w.root->top(), next);
    EXPECT_TRUE(old && old->isVisible()) << "the replaced page stays in sight while the new one fades in";

    auto animations = next->findChildren<QVariantAnimation*>();
    ASSERT_EQ(animations.size(), 1);
    EXPECT_EQ(animations[0]->duration(), 300);
    auto* effect = qobject_cast<ScaleFadeEffect*>(next->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // Half of the 300 ms gives an opacity of 0.5, within 0.01, while the scale stays at 1.
    animations[0]->setCurrentTime(150);
    EXPECT_NEAR(effect->opacity(), 0.5, 0.01);
    EXPECT_DOUBLE_EQ(effect->scale(), 1) << "opacity alone";
    animations[0]->setCurrentTime(300);
    // The old page may be deleted at once or hidden first and deleted later. Both count as out of
    // sight.
    EXPECT_TRUE(!old || !old->isVisible());
    ReducedMotion::overrideForTests(std::nullopt);
}

TEST(Navigator, PagesCoveredByAFadeGoWhenTheIncomingPageGoesBeforeItIsIn) {
    ReducedMotion::overrideForTests(false);
    // Two ways for the incoming page to go before its fade ends. In both, nobody is left to finish
    // the fade, so the covered page has to be released by the removal itself.
    struct Case {
        const char* name;
        bool deleteIncoming;   // otherwise the stack is replaced again without a transition
    };
    const Case cases[] = {{"incoming page deleted", true}, {"stack replaced again", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        QPointer<QWidget> old = w.home;
        QPointer<QWidget> next = new QWidget;
        w.root->replaceAll(next, Navigator::Transition::fade);
        auto animations = next->findChildren<QVariantAnimation*>();
        ASSERT_EQ(animations.size(), 1);
        // 100 ms is short of the fade's end, so the old page is still needed underneath.
        animations[0]->setCurrentTime(100);
        ASSERT_TRUE(old && old->isVisible());

        auto* last = new QWidget;
        if (c.deleteIncoming) {
            delete next.data();
        } else {
            w.root->replaceAll(last);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(old) << "the covered page was released";
        // In this case the navigator was not given the spare page, so the test still owns it. In
        // the other case the stack has it.
        if (c.deleteIncoming) delete last;
    }
    ReducedMotion::overrideForTests(std::nullopt);
}

TEST(Navigator, PagesCoveredByAFadeStayUnderAPageReplacingTheIncomingOneInSight) {
    ReducedMotion::overrideForTests(false);
    Window w;
    QPointer<QWidget> old = w.home;
    auto* next = new QWidget;
    w.root->replaceAll(next, Navigator::Transition::fade);
    auto entrances = next->findChildren<QVariantAnimation*>();
    ASSERT_EQ(entrances.size(), 1);
    // The second replacement may delete the first incoming page together with its animation, hence
    // the guarded pointer and the check before use.
    QPointer<QVariantAnimation> entrance = entrances[0];
    auto* last = new QWidget;
    w.root->replaceAll(last, Navigator::Transition::fade);
    if (entrance) entrance->setCurrentTime(entrance->duration());   // the replaced page's own fade ends first
    // Delivers pending deletes before looking, so a release of the old page that was merely
    // scheduled too early would show up here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old && old->isVisible()) << "still in sight while the last page fades in";

    auto animations = last->findChildren<QVariantAnimation*>();
    ASSERT_EQ(animations.size(), 1);
    animations[0]->setCurrentTime(animations[0]->duration());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old);
    ReducedMotion::overrideForTests(std::nullopt);
}

TEST(Navigator, AResizeFillsThePagesAndTheOverlayOnly) {
    ReducedMotion::overrideForTests(false);
    Window w;
    auto* helper = new QWidget(w.root);   // a sibling a raised page puts beside itself
    helper->setGeometry(5, 5, 20, 20);
    QPointer<QWidget> viewer = new QWidget;
    auto result = pushImmersive(w.home, viewer);
    w.root->pop();   // still fading out
    ASSERT_TRUE(viewer);
    // The popped viewer is no longer in the stack but is still on screen, so it has to follow the
    // new size as well. The helper is neither page nor overlay and keeps its 20 by 20.
    w.window.resize(700, 500);
    QApplication::processEvents();
    const QRect full = w.root->rect();
    EXPECT_EQ(full.size(), QSize(700, 500));
    EXPECT_EQ(w.home->geometry(), full);
    EXPECT_EQ(w.root->overlay()->geometry(), full);
    EXPECT_EQ(viewer->geometry(), full);
    EXPECT_EQ(helper->geometry(), QRect(5, 5, 20, 20));
    ReducedMotion::overrideForTests(std::nullopt);
}

TEST(OverlayLayer, ClicksBesideItsEntriesReachThePageBelow) {
    Window w;
    int clicks = 0;
    auto* button = new QPushButton(QStringLiteral("below"), w.paneHome);
    button->setGeometry(10, 10, 100, 30);
    button->show();
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    auto* card = new QWidget;
    card->setGeometry(300, 300, 100, 50);
    // Starting inside the pane, the lookup goes past the inner navigator and finds the overlay of
    // the root.
    OverlayLayer* overlay = OverlayLayer::rootOf(w.paneHome);
    ASSERT_EQ(overlay, w.root->overlay());
    overlay->insert(card);
    EXPECT_TRUE(overlay->isVisible());
    // The middle of the 100 by 30 button in window coordinates. childAt then tells which widget a
    // real press there would reach, and the click is sent to that one.
    const QPoint onButton = button->mapTo(&w.window, QPoint(50, 15));
    EXPECT_EQ(w.window.childAt(onButton), button);
    EXPECT_EQ(w.window.childAt(card->mapTo(&w.window, QPoint(5, 5))), card);
    QTest::mouseClick(w.window.childAt(onButton), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    overlay->remove(card);
    EXPECT_FALSE(overlay->isVisible());   // no entry: nothing of it may take clicks
}

namespace {

// A page that stays when it is asked to close.
class Refusing final : public QWidget {
protected:
    // An ignored close event makes close() return false, and that is how a page refuses to be
    // popped.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

TEST(Navigator, MaybePopAsksTheTopPageAndTellsPushesPopsAndRemovals) {
    ReducedMotionGuard still{true};
    Window w;
    QStringList heard;
    // Connected after the window is built, so the pane's first page is not among the signals
    // heard.
    QObject::connect(w.pane, &Navigator::pushed, [&] { heard << "pushed"; });
    QObject::connect(w.pane, &Navigator::popped, [&] { heard << "popped"; });
    QObject::connect(w.pane, &Navigator::removed, [&] { heard << "removed"; });
    EXPECT_FALSE(w.pane->canPop());
    EXPECT_FALSE(w.pane->maybePop());   // never the first page

    w.pane->push(new Refusing);
    EXPECT_TRUE(w.pane->canPop());
    EXPECT_FALSE(w.pane->maybePop());
    EXPECT_EQ(w.pane->depth(), 2);
    w.pane->push(new QWidget);
    EXPECT_TRUE(w.pane->maybePop());
    EXPECT_EQ(w.pane->depth(), 2);

    // A page deleted by someone else is a removal; popping to the first page pops the rest.
    auto* doomed = new QWidget;
    w.pane->push(doomed);
    delete doomed;
    w.pane->push(new QWidget);
    w.pane->popToFirst();
    EXPECT_EQ(w.pane->depth(), 1);
    // In order: the refusing page comes, a second comes and is popped, the doomed one comes and is
    // removed, one more comes, and popToFirst pops that one and the refusing page.
    EXPECT_EQ(heard, (QStringList{"pushed", "pushed", "popped", "pushed", "removed", "pushed", "popped", "popped"}));

    // Replacing the stack tells nothing.
    heard.clear();
    w.pane->replaceAll(new QWidget);
    EXPECT_TRUE(heard.isEmpty());
}

TEST(Navigator, AFadedPageComesIn200AndGoesOut120WithoutGrowing) {
    ReducedMotion::overrideForTests(false);
    // A guard rather than a last line, so the override is cleared even when an ASSERT leaves the
    // test early.
    const auto restore = qScopeGuard([] { ReducedMotion::overrideForTests(std::nullopt); });
    Window w;
    auto* page = new QWidget;
    w.pane->push(page, Navigator::Transition::paneFade);
    auto animations = page->findChildren<QVariantAnimation*>();
    ASSERT_EQ(animations.size(), 1);
    EXPECT_EQ(animations[0]->duration(), 200);
    animations[0]->setCurrentTime(100);
    auto* effect = qobject_cast<ScaleFadeEffect*>(page->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->scale(), 1.0);
    EXPECT_GT(effect->opacity(), 0.0);
    EXPECT_LT(effect->opacity(), 1.0);
    animations[0]->setCurrentTime(200);

    QPointer<QWidget> leaving(page);
    w.pane->pop();
    // The finished entrance may still be among the children, so the exit is taken as the last
    // animation in the list.
    auto out = page->findChildren<QVariantAnimation*>();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.last()->duration(), 120);
    EXPECT_TRUE(leaving);   // fading out, deleted afterwards
}
