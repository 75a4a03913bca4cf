/*
 * Checks how an object finds its AppState: the lookup climbs from the object through its parents
 * to the nearest AppScope. Reading gives the state alone, while "of" also subscribes the caller to
 * later changes for as long as it lives. The rest covers a lookup that finds no scope, and a start
 * action that waits for a view's first show event.
 */
#include "state/app_scope.h"

#include "state_fixture.h"

#include "support/log_capture.h"

using test::run;
using test::StateTest;

namespace {

class Screen : public QObject {
public:
    using QObject::QObject;
    void rebuild() { ++rebuilds; }
    int rebuilds = 0;
};

}  // namespace

TEST_F(StateTest, ScreensFindTheNearestScopeAbove) {
    QObject root;
    // The scope is a child of root, so root deletes it; root itself and everything below it can
    // find it.
    new AppScope(state, &root);
    QObject page(&root);
    Screen screen(&page);
    EXPECT_EQ(&AppScope::read(&screen), &state);
    EXPECT_EQ(&AppScope::read(&root), &state);

    AppState other(api);
    QObject inner(&page);
    // The nearer scope hides the outer one, but only for objects below inner.
    new AppScope(other, &inner);
    Screen nested(&inner);
    EXPECT_EQ(&AppScope::read(&nested), &other);
    EXPECT_EQ(&AppScope::read(&screen), &state);
}

TEST_F(StateTest, OnlyDependantsHearOfChangesWhileTheyLive) {
    QObject root;
    new AppScope(state, &root);
    Screen dependant(&root);
    Screen reader(&root);
    int heard = 0;
    AppScope::of(&dependant, &Screen::rebuild);
    {
        // Subscribes and dies before the notice, so its callback must not run.
        QObject passing(&root);
        AppScope::of(&passing, [&] { ++heard; });
    }
    AppScope::read(&reader);
    state.notifyListeners();
    EXPECT_EQ(dependant.rebuilds, 1);
    EXPECT_EQ(reader.rebuilds, 0);
    EXPECT_EQ(heard, 0);
}

TEST_F(StateTest, WithoutAScopeAQuietStandInAnswers) {
#ifndef QT_NO_DEBUG
    GTEST_SKIP() << "a missing scope asserts in a build with assertions";
#endif
    test::LogCapture log;
    QObject orphan;
    AppState& spare = AppScope::read(&orphan);
    EXPECT_NE(&spare, &state);
    EXPECT_TRUE(spare.disposed());
    EXPECT_FALSE(spare.signedIn());
    EXPECT_EQ(&AppScope::read(nullptr), &spare);
    EXPECT_TRUE(log.contains(QStringLiteral("app scope: no scope above")));
    run(spare.catalogue().ensureCatalogue());
    run(spare.catalogue().measureRegionLatency());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(spare.catalogue().regionLatency().isEmpty());
}

namespace {

// Notes what it sees of its own events, after any filter.
class ShownView : public QObject {
public:
    using QObject::QObject;
    // An event filter runs before this method, so whatever a filter does on a show is noted ahead
    // of "show".
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Show) seen.append(QStringLiteral("show"));
        return QObject::event(event);
    }
    QStringList seen;
};

void sendShow(QObject* view) {
    QEvent show(QEvent::Show);
    QCoreApplication::sendEvent(view, &show);
}

}  // namespace

TEST_F(StateTest, FirstShowStartsOnceBeforeTheViewSeesIt) {
    QObject root;
    new AppScope(state, &root);
    ShownView view(&root);
    AppScope::onFirstShow(&view, [&] {
        view.seen.append(QStringLiteral("start"));
        AppScope::of(&view, [&] { view.seen.append(QStringLiteral("change")); });
    });
    QEvent hide(QEvent::Hide);
    QCoreApplication::sendEvent(&view, &hide);
    // The subscription is made inside the start action, so a hide and a change before the first
    // show leave no trace.
    state.notifyListeners();
    EXPECT_TRUE(view.seen.isEmpty());

    sendShow(&view);
    sendShow(&view);
    state.notifyListeners();
    // The first show gives "start" and then "show", the second only "show", and the notice
    // "change" once, since the start action subscribed once.
    EXPECT_EQ(view.seen, QStringList({QStringLiteral("start"), QStringLiteral("show"), QStringLiteral("show"),
                                      QStringLiteral("change")}));
}
