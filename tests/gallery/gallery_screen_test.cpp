#include "gallery_screen.h"

#include <gtest/gtest.h>

namespace {

TEST(GalleryScreenSizes, AFixedSizeReplacesTheSizesAskedFor) {
    const QList<QSize> asked{{1360, 900}, {800, 600}};
    GalleryScreen screen;
    EXPECT_EQ(gallery::sizesFor(screen, asked), asked);
    screen.size = QSize(899, 700);
    EXPECT_EQ(gallery::sizesFor(screen, asked), QList<QSize>{QSize(899, 700)});
    EXPECT_EQ(gallery::sizesFor(screen, {}), QList<QSize>{QSize(899, 700)});
}

TEST(GalleryScreenSizes, AScreenForSomeWidthsTakesTheAskedSizesThatFit) {
    GalleryScreen screen;
    screen.size = QSize(820, 900);
    screen.fits = [](QSize size) { return size.width() < 1000; };
    EXPECT_EQ(gallery::sizesFor(screen, {{1360, 900}, {800, 600}, {900, 700}}), (QList<QSize>{{800, 600}, {900, 700}}));
    EXPECT_EQ(gallery::sizesFor(screen, {{1360, 900}}), QList<QSize>{QSize(820, 900)});
}

}  // namespace
