#include "window_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace geometry {
void PrintTo(const Rect& r, std::ostream* out) {
    *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
void PrintTo(const Size& s, std::ostream* out) { *out << s.width << " x " << s.height; }
}  // namespace geometry

using namespace geometry;

TEST(WindowGeometry, CreatedWindowScalesOriginAndSize) {
    struct Case {
        unsigned dpi;
        Rect window;
    };
    const Case cases[] = {
        {96, {10, 10, 1370, 910}},
        {144, {15, 15, 2055, 1365}},   // 2040 x 1350 at (15, 15)
        {120, {12, 12, 1712, 1137}},   // 12.5 is cut to 12
        {0, {10, 10, 1370, 910}},      // a DPI reported as 0 counts as 96
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(createRect({10, 10}, {1360, 900}, scaleForDpi(c.dpi)), c.window);
    }
}

TEST(WindowGeometry, SetSizeScalesClientAndMinimum) {
    struct Case {
        unsigned dpi;
        Size client;
        Size outer;
        Size minimum;
    };
    const FrameMetrics frame{8, 8};
    const Case cases[] = {
        {96, {456, 892}, {472, 900}, {300, 460}},
        {144, {684, 1338}, {700, 1346}, {450, 690}},
        {120, {570, 1115}, {586, 1123}, {375, 575}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const double scale = scaleForDpi(c.dpi);
        EXPECT_EQ(scaled(Size{456, 892}, scale), c.client);
        EXPECT_EQ(outerSizeForClient({456, 892}, scale, frame), c.outer);
        EXPECT_EQ(scaled(Size{300, 460}, scale), c.minimum);
    }
}

TEST(WindowGeometry, CascadeMovesByStepTimes28) {
    struct Case {
        int step;
        unsigned dpi;
        int offset;
    };
    const Case cases[] = {{2, 120, 70}, {1, 96, 28}, {3, 144, 126}, {0, 144, 0}, {-3, 96, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " at " << c.dpi);
        EXPECT_EQ(cascadeOffset(c.step, scaleForDpi(c.dpi)), c.offset);
    }
}

TEST(WindowGeometry, ResizeByGrowsTheOuterSize) {
    struct Case {
        Size change;
        unsigned dpi;
        Size outer;
    };
    const Case cases[] = {
        {{-100, 0}, 96, {900, 800}},
        {{-100, 0}, 144, {850, 800}},
        {{50, 0}, 120, {1062, 800}},
        {{0, 30}, 144, {1000, 845}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.change.width << "," << c.change.height << " at " << c.dpi);
        EXPECT_EQ(grownBy({1000, 800}, c.change, scaleForDpi(c.dpi)), c.outer);
    }
}

TEST(WindowGeometry, AspectLockFitsTheOtherSideToTheRatio) {
    // A window 516 x 900 with a client area of 500 x 892: 16 and 8 pixels of native border.
    const Rect window{0, 0, 516, 900};
    const Rect client{0, 0, 500, 892};
    const AspectLock lock{0.5, 56, 40};   // chrome: 16 + 56 wide, 8 + 40 high
    struct Case {
        const char* name;
        Edge edge;
        Rect proposed;
        Rect kept;
    };
    const Case cases[] = {
        {"right edge to a content width of 400", Edge::right, {0, 0, 472, 900}, {0, 0, 472, 848}},
        {"bottom-right corner", Edge::bottomRight, {0, 0, 472, 1000}, {0, 0, 472, 848}},
        {"left edge", Edge::left, {-28, 0, 472, 900}, {-28, 0, 472, 904}},
        {"bottom edge keeps the height", Edge::bottom, {0, 0, 516, 848}, {0, 0, 472, 848}},
        {"top edge keeps the height", Edge::top, {0, 52, 516, 900}, {0, 52, 472, 900}},
        {"top-left corner fits above the bottom", Edge::topLeft, {100, 0, 572, 900}, {100, 52, 572, 900}},
        {"no content left", Edge::right, {0, 0, 60, 900}, {0, 0, 60, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lockAspect(c.proposed, c.edge, window, client, 1.0, lock), c.kept);
    }
    const Rect after = lockAspect({0, 0, 472, 900}, Edge::right, window, client, 1.0, lock);
    EXPECT_EQ(after.height() - 48, 800);   // content 400 wide is 800 high

    // The extras are logical: at 144 DPI they count one and a half times.
    EXPECT_EQ(lockAspect({0, 0, 700, 1000}, Edge::right, window, client, 1.5, lock), (Rect{0, 0, 700, 1268}));
    EXPECT_EQ(lockAspect({0, 0, 472, 1000}, Edge::right, window, client, 1.0, AspectLock{0, 56, 40}),
              (Rect{0, 0, 472, 1000}));
}

TEST(WindowGeometry, FitsIntoTheWorkArea) {
    struct Case {
        const char* name;
        Rect window;
        Rect work;
        Rect fitted;
    };
    const Rect screen{0, 0, 1920, 1040};
    const Case cases[] = {
        {"inside stays", {10, 10, 1370, 910}, screen, {10, 10, 1370, 910}},
        {"taller is shrunk", {10, 10, 1370, 1210}, screen, {10, 0, 1370, 1040}},
        {"past the right edge moves back", {1000, 10, 2360, 910}, screen, {560, 10, 1920, 910}},
        {"past the bottom edge moves back", {10, 500, 1370, 1400}, screen, {10, 140, 1370, 1040}},
        {"wider and left of it", {-50, 10, 2050, 910}, screen, {0, 10, 1920, 910}},
        {"second monitor", {100, 100, 1460, 1000}, {1920, 0, 3840, 1080}, {1920, 100, 3280, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitIntoWorkArea(c.window, c.work), c.fitted);
    }
}

TEST(WindowGeometry, CaptionBecomesClientArea) {
    const FrameMetrics frame{8, 8};
    EXPECT_EQ(clientRectForFrame({0, 0, 1000, 800}, frame, false), (Rect{8, 0, 992, 792}));
    EXPECT_EQ(clientRectForFrame({-8, -8, 1928, 1048}, frame, true), (Rect{0, 0, 1920, 1040}));
}

TEST(WindowGeometry, TopStripResizes) {
    const Rect window{100, 100, 1100, 900};
    const FrameMetrics frame{8, 8};
    struct Case {
        Point pointer;
        TopHit hit;
    };
    const Case cases[] = {
        {{500, 100}, TopHit::top},      {{500, 107}, TopHit::top},       {{500, 108}, TopHit::none},
        {{100, 100}, TopHit::topLeft},  {{115, 104}, TopHit::topLeft},   {{116, 104}, TopHit::top},
        {{1084, 104}, TopHit::topRight}, {{1083, 104}, TopHit::top},     {{1099, 99}, TopHit::topRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer.x << "," << c.pointer.y);
        EXPECT_EQ(topStripHit(c.pointer, window, frame), c.hit);
    }
}
