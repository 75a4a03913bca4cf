/*
 * Checks the arithmetic and the drawing of a wave of blocks that lights up across a picture. Pace
 * turns an expected wait into a reveal time, Grid cuts an area into blocks with an order from 0 to
 * 1, and Timeline combines pace, time and order into the phase of a block. From that phase lookOf
 * derives opacity, scale and offset, and BlocksPainter draws the result. The last test compares a
 * painted frame with one built by a simpler route.
 */
#include "viewer/preview_loading_wave.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

using namespace preview_loading;
using namespace std::chrono_literals;

namespace {

struct PaceCase {
    std::optional<std::chrono::milliseconds> expected;
    double reveal;
    const char* name;
};

TEST(PreviewPace, FollowsTheExpectedWaitWithinItsBounds) {
    // No estimate gives the default. 400 ms and 5 s fall outside the bounds and are held at the
    // shortest and longest reveal, while 1 s lies between them and follows the formula.
    const PaceCase cases[] = {
        {std::nullopt, Pace::defaultReveal, "none"},
        {400ms, Pace::shortestReveal, "400 ms"},
        {1000ms, (1000 - revealMs) / 0.9, "1 s"},
        {5000ms, Pace::longestReveal, "5 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Pace::forExpected(c.expected).reveal, c.reveal, 1e-9);
    }
    // Pins the formula to a plain number: 620 / 0.9 is 688.9, so revealMs has to be about 380. The
    // table alone would still pass if revealMs changed, since it uses the same constant.
    EXPECT_NEAR(Pace::forExpected(1000ms).reveal, 688.9, 0.05);
    EXPECT_EQ(Pace{}.cycle(), 2660);
}

TEST(PreviewGrid, CutsTheAreaIntoSixAcrossTheShorterSide) {
    // An area with either side at zero yields no blocks.
    EXPECT_TRUE(Grid::forSize(QSize(0, 0)).blocks.isEmpty());
    EXPECT_TRUE(Grid::forSize(QSize(100, 0)).blocks.isEmpty());

    // The shorter side always gets six blocks. The longer one is four times as long but gets 25
    // and not 24, and turning the area on its side swaps the two counts.
    const Grid portrait = Grid::forSize(QSize(100, 400));
    EXPECT_EQ(portrait.columns, 6);
    EXPECT_EQ(portrait.rows, 25);
    EXPECT_EQ(portrait.blocks.size(), 6 * 25);
    const Grid landscape = Grid::forSize(QSize(400, 100));
    EXPECT_EQ(landscape.columns, 25);
    EXPECT_EQ(landscape.rows, 6);

    // The wave runs from the bottom-left block (order 0) to the top-right one (order 1).
    const Block& bottomLeft = portrait.blocks[(portrait.rows - 1) * portrait.columns];
    // Blocks are stored row by row from the top, so the top-right one has index 5 and the
    // bottom-left one 24 × 6 = 144.
    const Block& topRight = portrait.blocks[portrait.columns - 1];
    EXPECT_DOUBLE_EQ(bottomLeft.order, 0);
    EXPECT_DOUBLE_EQ(topRight.order, 1);
    // The outer blocks keep one gap from the edges, and together they reach across the full width
    // and height without a leftover strip.
    EXPECT_DOUBLE_EQ(bottomLeft.rect.left(), gap);
    EXPECT_NEAR(topRight.rect.right(), 100 - gap, 1e-9);
    EXPECT_NEAR(bottomLeft.rect.bottom(), 400 - gap, 1e-9);
    // Later blocks are lighter.
    EXPECT_GT(topRight.color.lightnessF(), bottomLeft.color.lightnessF());
}

TEST(PreviewTimeline, RevealsClearsAndLoopsAtTheDefaultPace) {
    Timeline timeline(Pace::forExpected(1000ms));
    const Pace first = timeline.pace();
    timeline.setTime(0);
    EXPECT_EQ(timeline.phaseOf(0).kind, BlockPhase::Kind::hidden);
    // The block of order 0 starts at time 0, so half of revealMs leaves it half revealed. The
    // block of order 1 waits for the whole reveal time, about 689 ms here, and is still hidden.
    timeline.setTime(revealMs / 2);
    EXPECT_EQ(timeline.phaseOf(0), (BlockPhase{BlockPhase::Kind::revealing, 0.5}));
    EXPECT_EQ(timeline.phaseOf(1).kind, BlockPhase::Kind::hidden);
    // Clearing also begins with order 0, at clearStart. After clearMs the block is gone, a state
    // kept apart from hidden, which is the one before its reveal.
    timeline.setTime(first.clearStart() + clearMs / 2);
    EXPECT_EQ(timeline.phaseOf(0), (BlockPhase{BlockPhase::Kind::clearing, 0.5}));
    timeline.setTime(first.clearStart() + clearMs);
    EXPECT_EQ(timeline.phaseOf(0).kind, BlockPhase::Kind::gone);

    // After the first loop every loop runs at the default pace.
    timeline.setTime(first.cycle() + Pace{}.cycle() + 10);
    // 10 ms into the third loop. The origin is the sum of one cycle at the first pace and one at
    // the default pace, so loops of unequal length must be added up rather than divided out.
    const auto [pace, origin] = timeline.loop();
    EXPECT_EQ(pace, Pace{});
    EXPECT_DOUBLE_EQ(origin, first.cycle() + Pace{}.cycle());
}

TEST(PreviewTimeline, FinishingLightsTheRestQuicklyOrIsRefusedOnceAllAreLit) {
    Timeline timeline(Pace{});
    timeline.setTime(Pace::defaultReveal / 2);
    ASSERT_TRUE(timeline.startFinish());
    // A copy, so the second startFinish can be checked against the values of the first. At half
    // the reveal time the wave has passed half of the blocks, hence a share of 0.5.
    const Timeline::Finish finish = *timeline.finish();
    EXPECT_DOUBLE_EQ(finish.share, 0.5);
    EXPECT_TRUE(timeline.startFinish());   // once begun, nothing changes
    EXPECT_DOUBLE_EQ(timeline.finish()->startedAt, finish.startedAt);
    const double end = *timeline.finishEnd();
    EXPECT_DOUBLE_EQ(end, finish.startedAt + finishStaggerMs + finishRevealMs);
    timeline.setTime(end);
    // Order 0 was lit before the finish began, while 0.6 and 1 lay beyond the share of 0.5 and had
    // to be caught up. All three must be fully lit at the end.
    for (double order : {0.0, 0.6, 1.0}) {
        SCOPED_TRACE(order);
        EXPECT_EQ(timeline.phaseOf(order), (BlockPhase{BlockPhase::Kind::revealing, 1}));
    }
    // Blocks never clear while finishing.
    timeline.setTime(end + 5000);
    EXPECT_EQ(timeline.phaseOf(0).kind, BlockPhase::Kind::revealing);

    Timeline lit(Pace{});
    // The exact moment at which the last block is fully lit. From here a finish is refused, and no
    // end time exists.
    lit.setTime(Pace::defaultReveal + revealMs);
    EXPECT_FALSE(lit.startFinish());
    EXPECT_FALSE(lit.finishEnd());
}

TEST(PreviewBlocks, StandStillWithoutATimeline) {
    const Block block{QRectF(3, 3, 10, 10), 0.4, Qt::black};
    // Without a timeline a block has a fixed look whatever its order. The last argument being true
    // lowers the opacity from 0.5 to 0.18.
    EXPECT_DOUBLE_EQ(lookOf(block, nullptr, false)->opacity, 0.5);
    EXPECT_DOUBLE_EQ(lookOf(block, nullptr, true)->opacity, 0.18);
    EXPECT_DOUBLE_EQ(lookOf(block, nullptr, true)->scale, 1);

    Timeline timeline(Pace{});
    // A block of order 0.4 starts after 0.4 of the reveal time and is fully lit revealMs later.
    timeline.setTime(0.4 * Pace::defaultReveal + revealMs);   // fully revealed, springing back to place
    const auto look = lookOf(block, &timeline, false);
    ASSERT_TRUE(look);
    EXPECT_NEAR(look->scale, 1, 1e-6);
    EXPECT_NEAR(look->offset, 0, 1e-6);
    EXPECT_DOUBLE_EQ(look->highlight, 0);
    // Before its turn a block has no look at all, rather than one with zero opacity.
    timeline.setTime(0);
    EXPECT_FALSE(lookOf(block, &timeline, false));
}

TEST(PreviewBlocks, PaintNothingOnAnEmptyAreaAndCoverThePicture) {
    QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::red);
    {
        // The braces end the painter before the image is read.
        QPainter p(&target);
        BlocksPainter painter;
        painter.paint(p, QSize(0, 0), nullptr);
    }
    EXPECT_EQ(target.pixel(5, 5), QColor(Qt::red).rgba());
    // Scaling by height makes the picture 1066 × 720 / 1280 = 599.6 wide, which covers the 480 and
    // is cropped at the sides. Scaling by width would reach only 853 of the 1066 in height.
    EXPECT_EQ(BlocksPainter::coverRect(QSizeF(720, 1280), QSizeF(480, 1066)).width(), 1066.0 * 720 / 1280);
    EXPECT_EQ(BlocksPainter::coverRect(QSizeF(720, 1280), QSizeF(480, 1066)).height(), 1066);
}

}  // namespace

namespace {

// A frame filled the plain way: the dimmed picture, then every lit block filled with the
// undimmed picture.
QImage filledFrame(const QImage& picture, QSize area, const QList<Block>& lit) {
    QImage cover(area, QImage::Format_ARGB32_Premultiplied);
    cover.fill(QColor::fromRgba(BlocksPainter::ground));
    {
        QPainter p(&cover);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(BlocksPainter::coverRect(picture.size(), area), picture);
    }
    // Painting on this copy leaves cover undimmed, which is needed below as the brush.
    QImage frame = cover;
    QPainter p(&frame);
    p.fillRect(frame.rect(), QColor(0, 0, 0, qRound(255 * BlocksPainter::dim)));
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath blocks;
    for (const Block& block : lit) blocks.addRoundedRect(block.rect, radius, radius);
    // The brush pattern starts at the image's origin, so each block shows the very part of the
    // picture that lies dimmed around it.
    p.fillPath(blocks, QBrush(QPixmap::fromImage(cover)));
    return frame;
}

TEST(PreviewBlocks, BlocksStandingLitLookAsIfFilled) {
    // Red follows x and green follows y, up to 213 and 254, so no two pixels share a colour and a
    // shifted picture would show up in the comparison.
    QImage picture(72, 128, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 3, y * 2, (x + y) % 256));
    const QSize area(120, 266);
    BlocksPainter painter;
    painter.setPicture(picture);
    Timeline timeline(Pace{});
    timeline.setTime(Pace::defaultReveal + revealMs + holdMs / 2);   // every block lit, none clearing yet
    QImage frame(area, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&frame);
        painter.paint(p, area, &timeline);
    }
    // Compares the images pixel for pixel without tolerance, so even a rounding difference along a
    // block's edge fails.
    EXPECT_EQ(frame, filledFrame(picture, area, painter.grid().blocks));
}

}  // namespace
