/*
 * Checks the connection pill and the statistics box as widgets on a shown window. One case drives
 * a single pill through excellent, reconnecting and poor, reading its accessible name and dot
 * after each change; the other swaps the box's lines for fewer and sends a press through the
 * window.
 */
#include "viewer/connection_indicator.h"

#include "theme/reduced_motion.h"
#include "viewer/stats_box.h"
#include "widgets/status_dot.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ConnectionIndicatorTest : public ::testing::Test {
protected:
    // The pulse is asserted below, so reduced motion is pinned off instead of being taken from the
    // machine. The override is static and outlives the fixture, hence the reset to nullopt in
    // TearDown.
    void SetUp() override { ReducedMotion::overrideForTests(false); }
    void TearDown() override { ReducedMotion::overrideForTests(std::nullopt); }
    QWidget window;
};

TEST_F(ConnectionIndicatorTest, SaysTheQualityAndLatencyAndPulsesOnlyWhileReconnecting) {
    auto* pill = new ConnectionIndicator(ConnectionQuality::excellent, 24, &window);
    pill->resize(pill->sizeHint());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Excellent, 24 ms"));
    EXPECT_EQ(pill->latencyText(), QStringLiteral("24 ms"));
    EXPECT_EQ(pill->dot()->size(), QSize(6, 6));
    EXPECT_FALSE(pill->dot()->isPulsing());
    const int narrow = pill->sizeHint().width();

    pill->set(ConnectionQuality::reconnecting, 1240);
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Reconnecting, 1240 ms"));
    EXPECT_TRUE(pill->dot()->isPulsing());
    EXPECT_EQ(pill->dot()->period(), ConnectionIndicator::pulsePeriod);
    EXPECT_GT(pill->sizeHint().width(), narrow);

    pill->set(ConnectionQuality::poor, 420);
    EXPECT_FALSE(pill->dot()->isPulsing());
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Poor, 420 ms"));
}

TEST_F(ConnectionIndicatorTest, TheStatisticsBoxFitsItsLinesAndLetsPressesThrough) {
    int presses = 0;
    struct Ground final : QWidget {
        int* count;
        explicit Ground(int* count, QWidget* parent) : QWidget(parent), count(count) {}
        void mousePressEvent(QMouseEvent*) override { ++*count; }
    };
    auto* ground = new Ground(&presses, &window);
    ground->setGeometry(0, 0, 400, 300);
    auto* box = new StatsBox(ground);
    box->setLines({"~57 ms · rtt 40 · direct", "30 fps"}, ConnectionQuality::good);
    box->move(18, 18);
    box->show();
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QSize one = box->size();
    EXPECT_GT(one.width(), 2 * StatsBox::padX);
    box->setLines({"connecting…"}, ConnectionQuality::good);
    EXPECT_LT(box->height(), one.height());
    EXPECT_EQ(box->accessibleDescription(), QStringLiteral("connecting…"));
    // The press goes to the native window, not straight to a widget, so Qt's hit testing picks the
    // receiver. The ground sits at 0,0, so the box's centre in ground coordinates is also right
    // for the window.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, box->geometry().center());
    EXPECT_EQ(presses, 1);
}

}  // namespace
