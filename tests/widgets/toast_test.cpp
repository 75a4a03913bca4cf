/*
 * Checks what a toast shows, how long it lasts, where it sits and what assistive technology is
 * told. One toast at a time is current for the whole process, so the tests reach it through
 * Toast::current() and not through a handle from show(). A toast needs an overlay, here the
 * navigator's, found from the widget passed to show() or given directly to showIn(). Tests move
 * time by advancing a TestClock and move the entrance by seeking its animation, so neither depends
 * on real waiting. The last test covers the announcer for finished loading.
 */
#include "widgets/toast.h"

#include "accessibility_events.h"
#include "animation_seek.h"
#include "support/test_clock.h"
#include "widget_fixtures.h"
#include "widgets/announce.h"
#include "widgets/loading_announcer.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"
#include "widgets/press_scale.h"
#include "widgets/toast_card.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

struct Window {
    // The first member, so it is in place before any widget is made and outlives them all.
    TestClock clock;
    QWidget window;
    QWidget* page = new QWidget;
    Navigator* navigator;

    Window() {
        navigator = new Navigator(page);
        auto* layout = new QVBoxLayout(&window);
        // Without margins the navigator fills the window, which lets the geometry tests compare
        // places in the page with places in the window.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        window.resize(600, 400);
        window.show();
    }
    // The current toast is global state, so it is taken down here, while the window and the clock
    // still exist.
    ~Window() { Toast::dismiss(); }
    // Null when no toast is up, as qobject_cast passes null through.
    ToastCard* card() const { return qobject_cast<ToastCard*>(Toast::current()); }
};

}  // namespace

TEST(Toast, ASecondToastReplacesTheFirstAndLastsItsOwnDuration) {
    Window w;
    Toast::show(w.page, QStringLiteral("Saved"));
    QPointer<ToastCard> first = w.card();
    ASSERT_TRUE(first);
    w.clock.advance(1000ms);
    Toast::show(w.page, QStringLiteral("Copied"));
    // The replaced card may be deleted at once or only hidden; the QPointer turns null in the
    // first case, so both are accepted.
    EXPECT_TRUE(!first || !first->isVisible());
    ASSERT_EQ(w.card()->message(), QStringLiteral("Copied"));
    w.clock.advance(1500ms);   // when the first would have gone
    ASSERT_NE(w.card(), nullptr);
    // 1500 + 999 is one millisecond short of the 2500 a toast lasts, counted from the second show
    // at 1000. The next step ends it, at 3500 on the clock.
    w.clock.advance(999ms);
    ASSERT_NE(w.card(), nullptr);
    w.clock.advance(1ms);
    EXPECT_EQ(w.card(), nullptr);
    Toast::dismiss();   // nothing on screen: nothing happens
}

TEST(Toast, ItsActionDismissesItBeforeRunning) {
    Window w;
    QStringList seen;
    Toast::Options options;
    options.actionLabel = QStringLiteral("Undo");
    options.onAction = [&] {
        seen << (Toast::current() ? QStringLiteral("toast still shown") : QStringLiteral("gone"));
        // Shown from inside the action: were the dismissal to come after the action, it would take
        // down this new toast.
        Toast::show(w.page, QStringLiteral("Restored"));
    };
    Toast::show(w.page, QStringLiteral("Deleted"), options);
    ASSERT_NE(w.card()->action(), nullptr);
    w.card()->action()->activate();
    EXPECT_EQ(seen, QStringList{"gone"});
    ASSERT_NE(w.card(), nullptr);
    EXPECT_EQ(w.card()->message(), QStringLiteral("Restored"));
}

TEST(Toast, WithoutAnOverlayThereIsNoToastAndNoAnnouncement) {
    SpokenLog spoken;
    QWidget loose;
    Toast::show(&loose, QStringLiteral("Saved"));
    EXPECT_EQ(Toast::current(), nullptr);
    EXPECT_TRUE(spoken.messages.isEmpty());

    // The same call under a navigator is spoken, so the silence above comes from the missing
    // overlay and not from a log that hears nothing.
    Window w;
    Toast::show(w.page, QStringLiteral("Saved"));
    EXPECT_EQ(spoken.messages, QStringList{"Saved"});
}

TEST(Toast, AnOverlayCapturedEarlierThatIsGoneShowsNothing) {
    SpokenLog spoken;
    Window w;
    const QPointer<OverlayLayer> captured = w.navigator->overlay();
    ASSERT_TRUE(captured);
    // The captured pointer must turn null with the navigator. From here on w.navigator dangles and
    // may not be used; the window does not delete it again, because Qt takes a deleted child off
    // its parent.
    delete w.navigator;
    Toast::showIn(captured, QStringLiteral("Saved"));
    EXPECT_EQ(Toast::current(), nullptr);
    EXPECT_TRUE(spoken.messages.isEmpty());
}

TEST(Toast, TheCardIsTheLiveRegionWhereThePlatformCannotAnnounce) {
    Window w;
    Toast::show(w.page, QStringLiteral("Copied to clipboard"));
    ToastCard* card = w.card();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::AlertMessage);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Copied to clipboard"));
}

TEST(Toast, TheCardSendsLiveRegionEventsOnlyWhereThePlatformCannotAnnounce) {
    for (const bool platformSpeaks : {false, true}) {
        SCOPED_TRACE(platformSpeaks);
        std::optional<SpokenLog> spoken;
        // An installed SpokenLog stands for a platform that can announce. Being optional and local
        // to the loop, it is gone again after its pass.
        if (platformSpeaks) spoken.emplace();
        Window w;
        AccessibilityEventLog events;
        if (!QAccessible::isActive()) GTEST_SKIP() << "no accessibility backend on this platform";
        Toast::show(w.page, QStringLiteral("Copied to clipboard"));
        const QList<QAccessible::Event> sent = events.of(w.card());
        EXPECT_TRUE(sent.contains(QAccessible::ObjectShow));
        // The message goes out one way only, as an announcement or as these two events, so that it
        // is not read twice; ObjectShow is sent in both cases.
        EXPECT_EQ(sent.contains(QAccessible::NameChanged), !platformSpeaks);
        EXPECT_EQ(sent.contains(QAccessible::Alert), !platformSpeaks);
    }
}

TEST(Toast, SlidesInAtTheBottomAndLetsClicksBesideItThrough) {
    // Motion has to be allowed, or there would be no entrance to catch halfway.
    ReducedMotionGuard moving(false);
    Window w;
    int clicks = 0;
    auto* below = new QPushButton(QStringLiteral("below"), w.page);
    below->setGeometry(0, 330, 600, 70);   // under the toast and beside it
    below->show();
    QObject::connect(below, &QPushButton::clicked, [&] { ++clicks; });
    Toast::show(w.page, QStringLiteral("Saved"));
    ToastCard* card = w.card();
    ASSERT_TRUE(card->isEntering());
    EXPECT_GT(card->slideOffset(), 0);
    seekAnimations(card, style::Toast::standard().entranceDuration);
    EXPECT_EQ(card->slideOffset(), 0);
    // cardRect() lies inside a widget that also holds the shadow, so it is moved by the widget's
    // own place in the window.
    const QRect onScreen = card->cardRect().translated(card->mapTo(&w.window, QPoint(0, 0)));
    const style::Toast& st = style::Toast::standard();
    // QRect::center() rounds down: for pixels 0 to 599 it gives 299, hence the tolerance of 1.
    EXPECT_NEAR(onScreen.center().x(), 300, 1);
    // QRect::bottom() is the last row inside the rect, one less than top plus height, hence the -
    // 1.
    EXPECT_EQ(onScreen.bottom(), 400 - st.bottomInset - 1);

    // Beside the card (in its shadow, too) the button below takes the click.
    const QPoint beside(5, onScreen.center().y());
    // childAt() gives the topmost widget that would take the mouse there, so getting the button
    // proves that nothing of the toast covers this point.
    ASSERT_EQ(w.window.childAt(beside), below);
    QTest::mouseClick(w.window.childAt(beside), Qt::LeftButton, {}, below->mapFrom(&w.window, beside));
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(w.window.childAt(onScreen.center()), below);
}

// Across the window a toast keeps the side inset from its edges whatever its message; over one
// view it is as wide as its message, centred, up to its limit and never closer than the side
// inset to that view's edges; a longer message wraps instead.
TEST(Toast, SpansTheWindowButOverAViewIsAsWideAsItsMessageUpToItsLimit) {
    ReducedMotionGuard still(true);
    const style::Toast& st = style::Toast::standard();
    const QString shortText = QStringLiteral("Saved");
    const QString longText = QStringLiteral("The phone only accepts plain text; emoji and accents were left out of what you pasted");
    struct Case {
        const char* name;
        int windowWidth;
        bool overView;   // over a view that fills the window below its top 40
        QString message;
        std::optional<int> width;   // none: narrower than a third of the window
        bool wraps;
    };
    const Case cases[] = {
        {"short, across the window", 1200, false, shortText, 1200 - 2 * st.sideInset, false},
        {"long, across a narrow window", 400, false, longText, 400 - 2 * st.sideInset, true},
        {"short, over a view", 1200, true, shortText, std::nullopt, false},
        {"long, over a view in a wide window", 1200, true, longText, st.maxWidth, true},
        {"long, over a view in a narrow window", 400, true, longText, 400 - 2 * st.sideInset, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.window.resize(c.windowWidth, 400);
        // Lets the layout pass the new size on to the page before the toast is placed by it.
        QCoreApplication::processEvents();
        Toast::Options options;
        if (c.overView) {
            QWidget* page = w.page;
            // The area is given in global coordinates and worked out when called, from the page's
            // size at that moment.
            options.over = [page] { return QRect(page->mapToGlobal(QPoint(0, 40)), QSize(page->width(), page->height() - 40)); };
        }
        Toast::show(w.page, QStringLiteral("Saved"), options);
        // A toast known to fit one line, shown with the same options, gives the height to compare
        // with; a taller card has wrapped.
        const int oneLine = w.card()->cardRect().height();
        Toast::show(w.page, c.message, options);
        const QRect card = w.card()->cardRect().translated(w.card()->mapTo(&w.window, QPoint()));
        // For the short message in a 1200 window this means under 400 pixels, which a card
        // spanning the window could not meet.
        if (c.width) EXPECT_EQ(card.width(), *c.width);
        else EXPECT_LT(card.width(), c.windowWidth / 3);
        EXPECT_NEAR(card.center().x(), c.windowWidth / 2, 1);
        EXPECT_EQ(card.height() > oneLine, c.wraps);
    }
}

// A toast about one view sits over that view, not across the window.
TEST(Toast, OverAViewItSitsCentredAboveThatViewsBottom) {
    ReducedMotionGuard still(true);
    Window w;
    w.window.resize(1000, 600);
    QCoreApplication::processEvents();
    auto* view = new QWidget(w.page);
    view->setGeometry(400, 50, 600, 400);
    view->show();
    Toast::Options options;
    options.over = [view] { return QRect(view->mapToGlobal(QPoint()), view->size()); };
    Toast::show(w.page, QStringLiteral("Press Esc again to leave"), options);
    const QRect card = w.card()->cardRect().translated(w.card()->mapTo(&w.window, QPoint()));
    // The view's middle is 400 + 600 / 2 = 700, well away from the window's at 500. Its lower edge
    // is 50 + 400 = 450.
    EXPECT_NEAR(card.center().x(), 700, 1);
    EXPECT_EQ(card.bottom(), 450 - style::Toast::standard().bottomInset - 1);
    EXPECT_TRUE(view->geometry().contains(card));
}

TEST(LoadingAnnouncer, SpeaksOnceWhenLoadingEnds) {
    SpokenLog spoken;
    QWidget window;
    auto* announcer = new LoadingAnnouncer(true, QStringLiteral("Plans loaded"), new QWidget, &window);
    announcer->setLoading(false, QStringLiteral("Plans loaded"));
    // Only the change from loading to loaded speaks; repeating the loaded state or starting to
    // load again adds nothing.
    announcer->setLoading(false, QStringLiteral("Plans loaded"));
    announcer->setLoading(true, QStringLiteral("Plans loaded"));
    EXPECT_EQ(spoken.messages, QStringList{"Plans loaded"});
}
