/*
 * Tests a grid that builds tiles only for the rows near the visible rectangle. Each test gives the
 * grid a shown rectangle and a list of keys with columns and tile width, and the grid calls back
 * into the fixture for the tiles it needs. The fixture hands out one widget per key, so pointer
 * comparisons show whether a tile was kept, and the grid's own count of requests shows whether
 * work was repeated.
 */
#include "phones/devices_grid.h"

#include "phones/devices_grid_metrics.h"

#include <QHash>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A tile of a fixed height that counts how often it was asked for.
class FixedTile final : public QWidget {
public:
    explicit FixedTile(int height) : height_(height) {}
    QSize sizeHint() const override { return {100, height_}; }
    int height_;
};

struct GridFixture {
    explicit GridFixture(int tileHeight = 200) {
        // The builder keeps `this`, so a fixture has to stay at its address while the grid lives.
        // Only the key equal to `tall` gets 40 extra pixels, and `tall` must be set before the
        // first cells are.
        grid = std::make_unique<DevicesGrid>([this, tileHeight](const QString& key, qreal) -> QWidget* {
            ++asked[key];
            if (!tiles.contains(key)) tiles.insert(key, new FixedTile(key == tall ? tileHeight + 40 : tileHeight));
            return tiles.value(key);
        });
    }
    static QStringList keys(int count) {
        QStringList out;
        for (int i = 0; i < count; ++i) out << QStringLiteral("ph-%1").arg(i);
        return out;
    }

    QHash<QString, QWidget*> tiles;   // owned by the grid once placed
    QHash<QString, int> asked;
    QString tall;
    // Declared last and therefore destroyed first, while the maps its builder refers to still
    // exist.
    std::unique_ptr<DevicesGrid> grid;
};

// The distance between row tops holds only while every tile in the rows above has the default
// height of 200.
constexpr int rowStep = 200 + DevicesGridMetrics::rowGap;

}  // namespace

TEST(DevicesGrid, BuildsOnlyTheRowsInViewAndAMargin) {
    GridFixture f;
    f.grid->setShownRect(QRect(0, 0, 1000, 600));
    f.grid->setCells(GridFixture::keys(1000), 6, 150);
    // 600 shown and 600 of margin below: the rows starting within the first 1200 pixels.
    EXPECT_EQ(f.grid->firstBuiltRow(), 0);
    EXPECT_EQ(f.grid->lastBuiltRow(), 1200 / rowStep);
    EXPECT_EQ(f.grid->builtKeys().size(), 6 * (1200 / rowStep + 1));
    EXPECT_EQ(f.asked.size(), f.grid->builtKeys().size());
    EXPECT_EQ(f.grid->builtTile(QStringLiteral("ph-999")), nullptr);
    // Every row counts in the height, built or not, with the space at the end.
    EXPECT_EQ(f.grid->rowCount(), 167);
    // 1000 keys in 6 columns need 167 rows, the last one with 4 tiles. There is no gap after the
    // last row, hence one is taken off.
    EXPECT_EQ(f.grid->height(), 167 * rowStep - DevicesGridMetrics::rowGap + DevicesGridMetrics::bottomSpace);
}

TEST(DevicesGrid, ScrollingBuildsTheNewRowsOnlyAndHidesTheOldOnes) {
    GridFixture f;
    f.grid->setShownRect(QRect(0, 0, 1000, 600));
    f.grid->setCells(GridFixture::keys(1000), 6, 150);
    QWidget* first = f.grid->builtTile(QStringLiteral("ph-0"));
    ASSERT_NE(first, nullptr);
    const int askedBefore = f.grid->tilesAsked();

    f.grid->setShownRect(QRect(0, 100 * rowStep, 1000, 600));
    EXPECT_EQ(f.grid->builtTile(QStringLiteral("ph-0")), nullptr);
    EXPECT_TRUE(first->isHidden());
    // The margin reaches 600 pixels above the view as well, and one more row allows for a row cut
    // by its edge.
    EXPECT_GE(f.grid->firstBuiltRow(), 100 - 600 / rowStep - 1);
    EXPECT_LE(f.grid->lastBuiltRow(), 100 + 1200 / rowStep);
    QWidget* middle = f.grid->builtTile(QStringLiteral("ph-600"));   // row 100, column 0
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(middle->geometry(), QRect(DevicesGridMetrics::sidePadding, 100 * rowStep, 150, 200));
    // 1800 pixels are the 600 shown plus 600 of margin on either side; the 2 extra rows are those
    // cut at the two ends.
    EXPECT_LE(f.grid->tilesAsked() - askedBefore, 6 * (1800 / rowStep + 2));

    // A small step asks for nothing already built.
    const int askedNow = f.grid->tilesAsked();
    f.grid->setShownRect(QRect(0, 100 * rowStep + 10, 1000, 600));
    EXPECT_EQ(f.grid->tilesAsked(), askedNow);

    // Back at the top, the same tile comes back.
    f.grid->setShownRect(QRect(0, 0, 1000, 600));
    EXPECT_EQ(f.grid->builtTile(QStringLiteral("ph-0")), first);
    EXPECT_FALSE(first->isHidden());
}

TEST(DevicesGrid, ARowTakesItsTallestTileAndCellsPastTheEndStayEmpty) {
    GridFixture f;
    f.tall = QStringLiteral("ph-2");
    f.grid->setShownRect(QRect(0, 0, 800, 600));
    f.grid->setCells(GridFixture::keys(6), 4, 150);
    EXPECT_EQ(f.grid->rowCount(), 2);
    // ph-0 asks for 200 but is stretched to the 240 of ph-2 in the same row, and the next row
    // starts below that.
    EXPECT_EQ(f.grid->builtTile(QStringLiteral("ph-0"))->height(), 240);
    EXPECT_EQ(f.grid->builtTile(QStringLiteral("ph-4"))->y(), 240 + DevicesGridMetrics::rowGap);
    EXPECT_EQ(f.grid->builtTile(QStringLiteral("ph-5"))->x(), DevicesGridMetrics::sidePadding + 150 + DevicesGridMetrics::columnGap);
    EXPECT_EQ(f.grid->builtKeys().size(), 6);
}

TEST(DevicesGrid, ANotificationAsksAgainOnlyForTheTilesInView) {
    GridFixture f;
    f.grid->setShownRect(QRect(0, 0, 1000, 600));
    f.grid->setCells(GridFixture::keys(1000), 6, 150);
    const int built = int(f.grid->builtKeys().size());
    const int before = f.grid->tilesAsked();
    f.grid->refreshBuilt();
    EXPECT_EQ(f.grid->tilesAsked() - before, built);
    // The same cells again change nothing; a new width asks for every built tile again.
    f.grid->setCells(GridFixture::keys(1000), 6, 150);
    // `before` is not taken again, so the count still holds just the refresh: the repeated call
    // added nothing. The new width then brings it to twice `built`.
    EXPECT_EQ(f.grid->tilesAsked() - before, built);
    f.grid->setCells(GridFixture::keys(1000), 6, 140);
    EXPECT_EQ(f.grid->tilesAsked() - before, 2 * built);
    EXPECT_EQ(f.grid->builtTile(QStringLiteral("ph-0"))->width(), 140);
}

TEST(DevicesGrid, FewerCellsHideTheTilesThatLeft) {
    GridFixture f;
    f.grid->setShownRect(QRect(0, 0, 1000, 600));
    f.grid->setCells(GridFixture::keys(10), 6, 150);
    QWidget* last = f.grid->builtTile(QStringLiteral("ph-9"));
    ASSERT_NE(last, nullptr);
    f.grid->setCells({QStringLiteral("ph-9"), QStringLiteral("ph-1")}, 6, 150);
    // ph-9 moves from the last cell to the first and keeps its widget: tiles belong to keys, not
    // to positions.
    EXPECT_EQ(f.grid->builtTile(QStringLiteral("ph-9")), last);
    EXPECT_EQ(last->x(), DevicesGridMetrics::sidePadding);
    EXPECT_TRUE(f.tiles.value(QStringLiteral("ph-0"))->isHidden());
    f.grid->setCells({}, 6, 150);
    EXPECT_EQ(f.grid->rowCount(), 0);
    EXPECT_TRUE(f.grid->builtKeys().isEmpty());
    // With no rows there is no row gap to take off, and just the space at the end is left.
    EXPECT_EQ(f.grid->height(), DevicesGridMetrics::bottomSpace);
}
