/*
 * Checks region pills, region pings and the card for having no regions, both by what they show and
 * by what a screen reader finds. The views sit under a host widget that carries a real application
 * state, and the state talks to a scripted loopback server. A test first serves a region list,
 * then runs a latency pass, and then compares the views with the measured values in the state
 * instead of fixed numbers. Holding a probe's answer freezes a pass midway so the waiting display
 * can be seen.
 */
#include "widgets/no_regions_card.h"
#include "widgets/region_pill.h"
#include "widgets/region_ping.h"

#include "widget_fixtures.h"

#include "api/api_config.h"
#include "api/rozorodive_api.h"
#include "models/region_latency.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "support/accessible.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/scripted_server.h"
#include "support/test_clock.h"
#include "widgets/choice_pill.h"
#include "widgets/press_scale.h"
#include "widgets/quality_colors.h"
#include "widgets/signal_bars.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using test::run;
using test::ScriptedResponse;
using test::ScriptedServer;

namespace {

// Pills and pings under a host that carries a state whose regions point their probes at a
// loopback server: "/fast" answers, "/held" waits while held, "/gone" is not served.
class RegionViewsTest : public ::testing::Test {
protected:
    // The address override comes first, so requests made by the tests go to the loopback server.
    // The scope and the layout must be in place before a view is added, since views find the state
    // through the host and place() uses its layout.
    RegionViewsTest() {
        ApiConfig::setBaseUrlOverride(server.url().toString());
        server.setDefault("/fast", ScriptedResponse::json(204, ""));
        server.setDefault("/held", ScriptedResponse::json(204, ""));
        new AppScope(state, &host);
        new QVBoxLayout(&host);
        host.resize(400, 300);
        host.show();
    }
    // The override is static and would outlast this fixture, pointing later tests at a server that
    // is gone.
    ~RegionViewsTest() override { ApiConfig::setBaseUrlOverride({}); }

    // The zone is built from the code, so "US" gives "US-EAST", and that is where the accessible
    // name "USA, US-EAST" in the tests comes from.
    QJsonObject regionJson(const QString& code, const QString& name, const QString& probe) const {
        return {{"code", code}, {"name", name}, {"zone", code + "-EAST"}, {"available", true},
                {"probe_url", server.url().toString() + probe}};
    }
    // Runs the refresh to its end, so the regions are in the state when this returns. A later call
    // replaces the earlier answer.
    void serveRegions(const QList<QJsonObject>& regions) {
        QJsonArray list;
        for (const QJsonObject& region : regions) list.append(region);
        server.setDefault("/v1/regions", ScriptedResponse::json(200, QJsonDocument(QJsonObject{{"regions", list}}).toJson()));
        run(state.catalogue().refreshRegions());
    }
    // Returns a copy that a test may change without touching the state. An unknown code records a
    // failure and gives a default region, so the test goes on but is marked failed.
    Region region(const QString& code) const {
        for (const Region& r : state.catalogue().regions())
            if (r.code == code) return r;
        ADD_FAILURE() << "no region " << code.toStdString();
        return {};
    }
    // Empty means that the state has no entry for the region. The value is a copy, so a later pass
    // does not change it under the test.
    std::optional<RegionLatency> latency(const QString& code) const {
        const auto it = state.catalogue().regionLatency().constFind(code);
        if (it == state.catalogue().regionLatency().cend()) return std::nullopt;
        return *it;
    }
    template <typename View>
    View* place(View* view) {
        host.layout()->addWidget(view);
        // A widget added to a host that is already visible stays hidden until it is shown. The
        // host becomes its parent and deletes it.
        view->show();
        return view;
    }
    static Plan plan(const QString& id, const QString& name) {
        Plan p;
        p.id = id;
        p.name = name;
        return p;
    }

    // Members are destroyed in reverse order: the host and its views go first, then the state they
    // use, then the api and the server, and the clock last.
    TestClock clock;
    test::LoopTurnAtEnd loopTurn;
    ScriptedServer server;
    RozorOdiveApi api;
    AppState state{api};
    QWidget host;
};

}  // namespace

TEST_F(RegionViewsTest, APickablePillShowsItsMeasuredBarsAndIsOneChoiceOfAGroup) {
    serveRegions({regionJson("US", "USA", "/fast")});
    run(state.catalogue().measureRegionLatency(true));
    const std::optional<RegionLatency> measured = latency("US");
    // Checked before the value is used: quality() is dereferenced below and needs a measured time
    // to exist.
    ASSERT_TRUE(measured && measured->roundTripMs);

    int taps = 0;
    auto* pill = place(new RegionPill(region("US"), true, plan("pro", "Pro"), [&] { ++taps; }));
    EXPECT_EQ(pill->litBars(), measured->bars());
    EXPECT_EQ(pill->pill()->signalBars()->color(), qualityColor(*measured->quality()));

    QWidget* node = test::findNamed(host, QStringLiteral("USA, US-EAST"));
    // While the pill can be picked, the named node is its press control, not the pill widget; a
    // disabled pill takes the name itself.
    ASSERT_EQ(node, pill->press());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(node);
    EXPECT_TRUE(face->state().selected);
    EXPECT_FALSE(face->state().disabled);
    EXPECT_EQ(pill->press()->accessibleNode().inMutuallyExclusiveGroup, true);
    QTest::mouseClick(node, Qt::LeftButton, {}, node->rect().center());
    EXPECT_EQ(taps, 1);
}

// Screen readers meet one disabled node that says why; the pill itself is hidden from them.
TEST_F(RegionViewsTest, ADisabledPillLightsNoBarsAndReadsItsReasonFromOneDisabledNode) {
    serveRegions({regionJson("US", "USA", "/fast")});
    run(state.catalogue().measureRegionLatency(true));
    // The region does have a measured time, so the missing bars below are due to the pill being
    // disabled and not to a lack of data.
    ASSERT_TRUE(latency("US") && latency("US")->roundTripMs);
    Region soldOut = region("US");
    // Changes the local copy alone. The state's region stays in stock, which is why asking for it
    // again further down makes the pill pickable.
    soldOut.plansSoldOut = {QStringLiteral("pro")};

    auto* pill = place(new RegionPill(soldOut, false, plan("pro", "Pro")));
    EXPECT_EQ(pill->litBars(), 0);
    EXPECT_FALSE(pill->isPickable());
    QWidget* node = test::findNamed(host, QStringLiteral("USA. Out of stock for the Pro plan right now"));
    ASSERT_EQ(node, pill);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(node);
    EXPECT_TRUE(face->state().disabled);
    EXPECT_EQ(face->childCount(), 0);
    EXPECT_EQ(test::findNamed(host, QStringLiteral("USA, US-EAST")), nullptr);
    EXPECT_EQ(pill->press()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(pill->pill()->labelColor() == AppColors::textMuted());

    // Made pickable in place: the pill speaks for itself again and shows its bars.
    int taps = 0;
    pill->set(region("US"), false, plan("pro", "Pro"), [&] { ++taps; });
    EXPECT_EQ(pill->litBars(), latency("US")->bars());
    EXPECT_NE(test::findNamed(host, QStringLiteral("USA, US-EAST")), nullptr);
    EXPECT_GT(QAccessible::queryAccessibleInterface(pill)->childCount(), 0);
    EXPECT_EQ(test::findNamed(host, QStringLiteral("USA. Out of stock for the Pro plan right now")), nullptr);
}

// A pill fades as a whole through its press control's one effect: an effect around another
// one has Qt open a second painter on the device, and the pill's face is not drawn.
TEST_F(RegionViewsTest, PillsAreDrawnByOnePainterAndADisabledOneFaded) {
    Region us;
    us.code = QStringLiteral("US");
    us.name = QStringLiteral("USA");
    us.plansSoldOut = {QStringLiteral("pro")};
    auto* disabled = place(new RegionPill(us, false, plan("pro", "Pro")));
    // The same region is pickable here because the stock is judged per plan: "pro" is sold out,
    // "lite" is not.
    auto* pickable = place(new RegionPill(us, true, plan("lite", "Lite"), [] {}));
    // An unexposed window may not be painted at all, and then the log would stay empty without
    // proving anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Capture starts after the window's first paint, so the messages checked are those of the one
    // repaint below.
    test::LogCapture log;
    host.repaint();
    EXPECT_FALSE(log.contains(QStringLiteral("QPainter"))) << log.lines().join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(disabled->press()->currentOpacity(), RegionPill::disabledOpacity);
    EXPECT_DOUBLE_EQ(pickable->press()->currentOpacity(), 1);
    // Made pickable in place, the pill is drawn at full opacity again.
    disabled->set(us, false, plan("lite", "Lite"), [] {});
    EXPECT_DOUBLE_EQ(disabled->press()->currentOpacity(), 1);
}

TEST_F(RegionViewsTest, ADisabledPillSaysWhyTheRegionCannotTakeThePhone) {
    struct Case {
        const char* what;
        bool available;
        bool soldOut;
        std::optional<QString> soldOutMessage;
        std::optional<QString> unavailableMessage;
        const char* reason;
    };
    // The first row sets no flag and no sold-out plan, so what disables the pill is that it gets
    // no tap action, and the reason falls back to the plan's wording. A region's own message
    // replaces the general text, and "Back in May." loses its full stop.
    const Case cases[] = {
        {"plan sold out", true, false, std::nullopt, std::nullopt, "Out of stock for the Pro plan right now"},
        {"sold out with a message", true, true, QStringLiteral("Back in May."), std::nullopt, "Back in May"},
        {"sold out without one", true, true, std::nullopt, std::nullopt, "Out of stock right now"},
        {"unavailable with a message", false, false, std::nullopt, QStringLiteral("Closed for upgrades"), "Closed for upgrades"},
        {"unavailable without one", false, false, std::nullopt, std::nullopt, "No servers available right now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Region r;
        r.code = QStringLiteral("EU");
        r.name = QStringLiteral("Europe");
        r.available = c.available;
        r.soldOut = c.soldOut;
        r.soldOutMessage = c.soldOutMessage;
        r.unavailableMessage = c.unavailableMessage;
        auto* pill = place(new RegionPill(r, false, plan("pro", "Pro")));
        EXPECT_EQ(pill->semanticLabel(), QStringLiteral("Europe. ") + QLatin1String(c.reason));
        EXPECT_EQ(test::findNamed(host, pill->semanticLabel()), pill);
        // Removed at the end of the round, so the search for a name in the next one cannot meet an
        // older pill.
        delete pill;
    }
}

TEST_F(RegionViewsTest, APingShowsWaitingMeasuredOrNoAnswerAndKeepsATimeWhileMeasuringAgain) {
    serveRegions({regionJson("US", "USA", "/held"), regionJson("EU", "Europe", "/gone"),
                  QJsonObject{{"code", "SG"}, {"name", "Singapore"}, {"available", true}}});
    auto* us = place(new RegionPing(region("US")));
    auto* eu = place(new RegionPing(region("EU")));
    auto* sg = place(new RegionPing(region("SG")));
    EXPECT_EQ(us->text(), QStringLiteral("…"));

    // The hold must be set before the pass starts; otherwise the probe could be answered before
    // the waiting text is checked.
    server.hold("/held");
    auto pass = state.catalogue().measureRegionLatency(true);
    ASSERT_TRUE(test::waitUntil([&] { return latency("US") && latency("US")->measuring; }));
    EXPECT_EQ(us->text(), QStringLiteral("…"));
    EXPECT_EQ(us->litBars(), 0);
    // Released before the pass is awaited, since the pass cannot end while its probe is
    // unanswered.
    server.release("/held");
    run(std::move(pass));

    const std::optional<RegionLatency> measured = latency("US");
    ASSERT_TRUE(measured && measured->roundTripMs);
    const QString ms = QString::number(*measured->roundTripMs);
    EXPECT_EQ(us->text(), ms + QStringLiteral(" ms"));
    EXPECT_EQ(us->litBars(), measured->bars());
    // The spoken name spells out the unit that the visible text shortens to ms.
    EXPECT_EQ(test::findNamed(host, QStringLiteral("USA, ") + ms + QStringLiteral(" milliseconds")), us);
    EXPECT_EQ(eu->text(), QStringLiteral("No answer"));
    EXPECT_EQ(eu->litBars(), 0);
    EXPECT_EQ(sg->text(), QStringLiteral("…"));   // no probe: never measured

    // Measured again: the last time stays until the new one arrives.
    server.hold("/held");
    server.hold("/gone");
    auto again = state.catalogue().measureRegionLatency(true);
    // The wait is for EU, which has no earlier time and so falls back to the dots. US keeps its
    // text whether or not its own probe has begun.
    ASSERT_TRUE(test::waitUntil([&] { return latency("EU") && latency("EU")->measuring; }));
    EXPECT_EQ(us->text(), ms + QStringLiteral(" ms"));
    EXPECT_EQ(eu->text(), QStringLiteral("…"));
    server.release("/held");
    server.release("/gone");
    // The pass is run to its end so that no probe is still under way when the fixture is torn
    // down.
    run(std::move(again));
}

TEST_F(RegionViewsTest, APingWithoutARegionTakesNoSpace) {
    auto* ping = place(new RegionPing(std::nullopt));
    EXPECT_EQ(ping->text(), QString());
    // A maximum size of zero lets the view stay in its layout, ready for a region, without taking
    // room.
    EXPECT_EQ(ping->maximumSize(), QSize(0, 0));
}

TEST_F(RegionViewsTest, TheNoRegionsCardNamesThePlanWhenItHasOne) {
    auto* card = place(new NoRegionsCard);
    EXPECT_EQ(card->title(), QStringLiteral("Device creation is temporarily unavailable"));
    EXPECT_EQ(card->message(),
              QStringLiteral("No region has servers right now. Check back soon; new capacity appears here automatically."));
    // The plan is set on a card already on show, so title, message and accessible name all have to
    // be updated in place.
    card->setPlan(plan("pro", "Pro"));
    EXPECT_EQ(card->title(), QStringLiteral("Pro is out of stock right now"));
    EXPECT_EQ(card->message(), QStringLiteral("No region has room for a Pro at the moment. Another plan may be in stock, or "
                                              "check back soon; new capacity appears here automatically."));
    EXPECT_NE(test::findNamed(host, QStringLiteral("Pro is out of stock right now")), nullptr);
}
