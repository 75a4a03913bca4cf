/*
 * Checks how a phone is drawn at small sizes, first as plain numbers (outline, bezel, clock size,
 * tier, inputs per state) and then as pixels. The pixel tests build a widget, grab it to an image
 * and compare chosen points with expected colours inside a tolerance. Tests that use a screen
 * picture encode a PNG in memory, wait until the shared picture cache holds a result for those
 * bytes, run the event loop once more and only then grab. Guards set the palette or reduced motion
 * for a scope and must be in place before the widgets they affect are examined.
 */
#include "models/rozor_odive.h"
#include "theme/app_colors.h"
#include "widgets/artwork_pictures.h"
#include "widgets/artwork_tier.h"
#include "widgets/device_artwork.h"
#include "widgets/empty_device_illustration.h"
#include "widgets/mock_android_home.h"
#include "widgets/signal_glyph.h"

#include "support/pixels.h"
#include "widget_fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A solid ground to put drawings on: a grab of it shows what reaches past them (a shadow).
class Ground : public QWidget {
public:
    // The default leaves room around a 96 by 205 phone: placed at (60, 40) it ends at y 245, with
    // 75 rows of ground below for a shadow to fall on.
    explicit Ground(QColor color, QSize size = {240, 320}) : color_(color) { resize(size); }

protected:
    // The temporary painter ends with the statement, so painting is finished before the child
    // widgets draw over the ground.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

// PNG is lossless, so a solid colour comes back exact after decoding and the tests can use tight
// tolerances. RGB32 has no transparency, so nothing behind the picture shows through.
QByteArray pngOf(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Waits for the background decoder to be done with `bytes`.
void awaitDecoded(const QByteArray& bytes) {
    // Waiting runs the event loop, so results posted to this thread can arrive. A filled optional
    // means finished, not successful: bytes that cannot be decoded end up as a null image and also
    // stop the wait.
    QTRY_VERIFY_WITH_TIMEOUT(ArtworkPictures::instance().find(bytes).has_value(), 10000);
}

// Works on a widget that was not shown, and includes its children. The image is in device pixels,
// so the coordinates used in these tests match widget coordinates at a pixel ratio of 1.
QImage grabOf(QWidget* widget) { return widget->grab().toImage(); }

// Pixels of the screen bright enough to be the drawn clock's ink.
int brightPixels(const QImage& image, const QRect& area) {
    // Lightness is the mean of the strongest and weakest channel, so pure red scores 127 and
    // counts as bright too. The count stands for clock ink only over a dark screen.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += QColor(image.pixel(x, y)).lightness() > 120;
    return n;
}

// The rows holding bright pixels: how tall the clock's digits are drawn.
int brightRows(const QImage& image, const QRect& area) {
    int rows = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence the
    // inclusive comparisons.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool bright = false;
        // The scan leaves a row at its first bright pixel, so a row adds one however much ink it
        // holds.
        for (int x = area.left(); x <= area.right() && !bright; ++x) bright = QColor(image.pixel(x, y)).lightness() > 120;
        rows += bright;
    }
    return rows;
}

RozorOdive phoneWith(DeviceStatus status, std::optional<QByteArray> picture = std::nullopt) {
    RozorOdive phone;
    phone.id = QStringLiteral("p1");
    phone.status = status;
    phone.lastScreen = std::move(picture);
    return phone;
}

}  // namespace

TEST(DeviceArtworkShape, OutlineHeightGivesANineByTwentyScreen) {
    // The expected heights fit an equal inset on all sides around a 9:20 screen. At width 100 an
    // inset of 3.5 leaves 93, 93 * 20 / 9 is 206.667, and adding 7 gives 213.667. At width 40 the
    // inset is 2.5: 35 * 20 / 9 + 5 is 82.778.
    const struct {
        qreal width, height;
    } cases[] = {{100, 213.667}, {40, 82.778}, {116, 249.222}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_NEAR(DeviceArtwork::outlineHeightFor(c.width), c.height, 0.001);
    }
}

TEST(DeviceArtworkShape, TiersSpreadOverTheCatalogue) {
    using T = ArtworkTier;
    // The lists agree with rank * 3 / (count - 1), halves rounded up, as a step from standard to
    // flagship. For 7 phones rank 1 gives 0.5, so lifted, and rank 5 gives 2.5, so flagship. A
    // single phone has no spread and stays standard.
    const struct {
        int count;
        QList<T::Value> tiers;
    } cases[] = {
        {1, {T::standard}},
        {2, {T::standard, T::flagship}},
        {3, {T::standard, T::polished, T::flagship}},
        {4, {T::standard, T::lifted, T::polished, T::flagship}},
        {7, {T::standard, T::lifted, T::lifted, T::polished, T::polished, T::flagship, T::flagship}},
    };
    for (const auto& c : cases) {
        for (int rank = 0; rank < c.tiers.size(); ++rank) {
            SCOPED_TRACE(testing::Message() << "count " << c.count << " rank " << rank);
            EXPECT_EQ(ArtworkTier::forRank(rank, c.count), c.tiers[rank]);
        }
    }
    // Ranks outside the catalogue land on the nearest end, and an empty catalogue gives standard
    // whatever the rank.
    EXPECT_EQ(ArtworkTier::forRank(9, 4), ArtworkTier::flagship);
    EXPECT_EQ(ArtworkTier::forRank(-3, 4), ArtworkTier::standard);
    EXPECT_EQ(ArtworkTier::forRank(5, 0), ArtworkTier::standard);
}

TEST(DeviceArtworkShape, ClockAndBezelFollowTheWidth) {
    EXPECT_EQ(DeviceArtwork::clockSizeOf(96), 13);
    EXPECT_EQ(DeviceArtwork::clockSizeOf(40), 9);
    EXPECT_EQ(DeviceArtwork::bezelOf({.width = 96, .tier = ArtworkTier::standard}), 2.6);
    // 2.016 is 0.021 of 96. The same share of 40 would be 0.84, yet the next line expects 1.2, so
    // a narrow phone keeps a thicker bezel than the proportion gives.
    EXPECT_NEAR(DeviceArtwork::bezelOf({.width = 96, .tier = ArtworkTier::flagship}), 2.016, 1e-9);
    EXPECT_EQ(DeviceArtwork::bezelOf({.width = 40, .tier = ArtworkTier::flagship}), 1.2);
    EXPECT_EQ(DeviceArtwork::cornerRadiusOf(30), 5);
    EXPECT_EQ(DeviceArtwork::cornerRadiusOf(200), 9);
}

// The phone's state decides what its screen shows; only an awake phone is undimmed.
TEST(DeviceArtworkForDevice, TheStateChoosesTheScreen) {
    const QByteArray picture = pngOf({20, 40}, Qt::red);
    // The last three columns are expectations. Offline keeps a picture but dims it, while
    // provisioning drops the picture it was given. The unlit rows are the ones with the off detail
    // and no picture left to show.
    const struct {
        DeviceStatus status;
        bool withPicture;
        ArtworkDetail detail;
        bool picture, dimmed, lit;
    } cases[] = {
        {DeviceStatus::online, false, ArtworkDetail::clock, false, false, true},
        {DeviceStatus::reconnecting, true, ArtworkDetail::clock, true, false, true},
        {DeviceStatus::offline, false, ArtworkDetail::off, false, true, false},
        {DeviceStatus::offline, true, ArtworkDetail::off, true, true, true},
        {DeviceStatus::provisioning, true, ArtworkDetail::provisioning, false, true, true},
        {DeviceStatus::starting, false, ArtworkDetail::off, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status.label().toStdString() << (c.withPicture ? " with picture" : ""));
        const auto in = DeviceArtwork::inputsFor(phoneWith(c.status, c.withPicture ? std::optional(picture) : std::nullopt),
                                                 96, DeviceArtwork::outlineHeightFor(96));
        EXPECT_EQ(in.detail, c.detail);
        EXPECT_EQ(in.picture.has_value(), c.picture);
        EXPECT_EQ(in.dimmed, c.dimmed);
        EXPECT_EQ(DeviceArtwork::isLit(in), c.lit);
        EXPECT_EQ(in.tier, ArtworkTier::standard);
        // The clock text is the same fixed string in each state, including those whose screen
        // shows no clock, so drawings do not depend on the time of day.
        EXPECT_EQ(in.clockText, QStringLiteral("21:42"));
        EXPECT_NEAR(in.height, 204.778, 0.001);
    }
}

class DeviceArtworkPixels : public testing::Test {
protected:
    // As a fixture member the guard is built before the test body and released after it, so motion
    // stays reduced for the whole test and a sweep cannot change the pixels between grabs.
    ReducedMotionGuard still{true};
};

// Offline without a picture: unlit body, the off screen, no clock.
TEST_F(DeviceArtworkPixels, AnOfflinePhoneIsDrawnUnlit) {
    std::unique_ptr<DeviceArtwork> off(DeviceArtwork::forDevice(phoneWith(DeviceStatus::offline), 96, 205));
    std::unique_ptr<DeviceArtwork> on(DeviceArtwork::forDevice(phoneWith(DeviceStatus::online), 96, 205));
    EXPECT_EQ(DeviceArtwork::bodyColorOf(off->inputs()), QColor::fromRgba(0xFF161918));
    EXPECT_EQ(DeviceArtwork::tierLiftOf(off->inputs()), 0.16);
    const QImage dark = grabOf(off.get());
    const QImage lit = grabOf(on.get());
    // Between the rim and the screen the sheen runs down into the body colour.
    EXPECT_LT(colorDistance(dark.pixelColor(1, 195), QColor::fromRgba(0xFF161918)), 10);
    EXPECT_LT(colorDistance(lit.pixelColor(1, 195), QColor::fromRgba(0xFF212A16)), 10);
    // The off screen's gradient, and no clock on it.
    const QRect clockArea(10, 10, 76, 30);
    // Both phones are measured over the same area. The lit one must show ink there, which proves
    // that the zero for the dark one does not come from looking in the wrong place.
    EXPECT_EQ(brightPixels(dark, clockArea), 0);
    EXPECT_GT(brightPixels(lit, clockArea), 10);
    EXPECT_LT(colorDistance(dark.pixelColor(48, 100), QColor::fromRgba(0xFF1C201F)), 12);
}

TEST_F(DeviceArtworkPixels, TheClockShrinksWithThePhone) {
    DeviceArtwork wide({.width = 96, .height = DeviceArtwork::outlineHeightFor(96)});
    DeviceArtwork narrow({.width = 40, .height = DeviceArtwork::outlineHeightFor(40)});
    // The areas start a few pixels in from the edge, because a single bright rim pixel would make
    // its row count as part of the digits.
    const int wideRows = brightRows(grabOf(&wide), QRect(3, 3, 90, 40));
    const int narrowRows = brightRows(grabOf(&narrow), QRect(2, 2, 36, 20));
    // Digits are about 0.7 of the size: 13 → 9 rows, 9 → 6 rows.
    EXPECT_GE(wideRows, 8);
    EXPECT_LE(narrowRows, 7);
    EXPECT_GT(wideRows, narrowRows);
}

TEST_F(DeviceArtworkPixels, APhoneBeingSetUpNeverShowsItsPicture) {
    const QByteArray picture = pngOf({54, 120}, Qt::red);
    std::unique_ptr<DeviceArtwork> art(
        DeviceArtwork::forDevice(phoneWith(DeviceStatus::provisioning, picture), 96, 205));
    awaitDecoded(picture);
    QCoreApplication::processEvents();
    const QImage image = grabOf(art.get());
    // The middle of the screen must be near black; the red picture would miss this by far. The
    // picture goes in through forDevice, so this covers the path from device state to pixels.
    EXPECT_LT(colorDistance(image.pixelColor(48, 100), QColor::fromRgba(0xFF101312)), 6);
}

// A picture that will not decode gives the default wallpaper, no clock, and the dimming.
TEST_F(DeviceArtworkPixels, AnUndecodablePictureShowsTheDefaultWallpaperDimmed) {
    const QByteArray junk("this is no picture at all");
    // The two widgets differ only in dimming, so the second grab can be checked against the first.
    DeviceArtwork bright({.width = 96, .height = 205, .picture = junk, .dimmed = false});
    DeviceArtwork dimmed({.width = 96, .height = 205, .picture = junk, .dimmed = true});
    awaitDecoded(junk);
    QCoreApplication::processEvents();
    // The entry exists but holds a null image, which tells a failed decode from one still pending.
    EXPECT_TRUE(ArtworkPictures::instance().find(junk)->isNull());
    const QImage plain = grabOf(&bright);
    const QImage dark = grabOf(&dimmed);
    // No detail is set here, and the same default does draw a clock in the size test above. Merely
    // having picture bytes removes the clock, even when they do not decode.
    EXPECT_EQ(brightPixels(plain, QRect(10, 10, 76, 30)), 0);
    const QColor wallpaper = plain.pixelColor(48, 102);
    EXPECT_LT(colorDistance(wallpaper, QColor::fromRgba(0xFF1A2422)), 12);
    // #8C000000 over it keeps 45 % of each channel.
    const QColor expected = QColor::fromRgbF(wallpaper.redF() * 0.451f, wallpaper.greenF() * 0.451f, wallpaper.blueF() * 0.451f);
    EXPECT_LT(colorDistance(dark.pixelColor(48, 102), expected), 4);
}

TEST_F(DeviceArtworkPixels, APictureFillsTheScreenAndKeepsShowingUntilTheNextHasDecoded) {
    // 1080 by 2400 is 9:20, the shape the screen is designed for.
    const QByteArray red = pngOf({1080, 2400}, Qt::red);
    const QByteArray blue = pngOf({1080, 2400}, Qt::blue);
    DeviceArtwork art({.width = 96, .height = 205, .picture = red});
    awaitDecoded(red);
    QCoreApplication::processEvents();
    // Stops the test here if no picture arrived, since the size and colour checks below would mean
    // nothing.
    ASSERT_FALSE(art.shownPicture().isNull());
    EXPECT_EQ(art.shownPicture().width(), ArtworkPictures::decodeWidth);
    EXPECT_EQ(art.shownPicture().height(), 1200);
    EXPECT_LT(colorDistance(grabOf(&art).pixelColor(48, 100), Qt::red), 6);

    // A copy, so only the picture changes and all other inputs stay as they were.
    auto next = art.inputs();
    next.picture = blue;
    art.setInputs(next);
    // The red picture stays on screen while the blue one decodes.
    EXPECT_LT(colorDistance(grabOf(&art).pixelColor(48, 100), Qt::red), 6);
    awaitDecoded(blue);
    QCoreApplication::processEvents();
    EXPECT_LT(colorDistance(grabOf(&art).pixelColor(48, 100), Qt::blue), 6);
}

TEST(ArtworkPictureDecoding, ShrinksWideImagesAndLeavesNarrowOnes) {
    // 1080 is halved to 540 and the height follows, 2400 to 1200. A width of 200 is already below
    // the limit and is not enlarged. Empty bytes give a null image.
    EXPECT_EQ(ArtworkPictures::decode(pngOf({1080, 2400}, Qt::green)).size(), QSize(540, 1200));
    EXPECT_EQ(ArtworkPictures::decode(pngOf({200, 300}, Qt::green)).size(), QSize(200, 300));
    EXPECT_TRUE(ArtworkPictures::decode(QByteArray()).isNull());
}

// Only the flagship casts a shadow, and it falls below the phone.
TEST_F(DeviceArtworkPixels, OnlyTheFlagshipCastsAShadow) {
    for (const ArtworkTier tier : ArtworkTier::all) {
        SCOPED_TRACE(tier.index());
        Ground ground(Qt::white);
        // The ground is the parent and deletes the artwork when it goes out of scope at the end of
        // each round.
        auto* art = new DeviceArtwork({.width = 96, .height = 205, .tier = tier}, &ground);
        art->move(60, 40);
        ground.show();
        QCoreApplication::processEvents();
        // Samples (108, 251): the middle of the phone's width, six rows past its first row of
        // ground. Tiers without a shadow must leave the white exactly untouched.
        const QColor below = grabOf(&ground).pixelColor(60 + 48, 40 + 205 + 6);
        if (tier == ArtworkTier::flagship) EXPECT_LT(below.lightness(), 200);
        else EXPECT_EQ(below, QColor(Qt::white));
    }
}

// The gold bezel replaces the tier's bezel.
TEST_F(DeviceArtworkPixels, HighlightGildsTheBezelWhateverTheTier) {
    Ground ground(Qt::black);
    auto* gilded = new DeviceArtwork({.width = 96, .height = 205, .highlight = true}, &ground);
    gilded->move(20, 20);
    ground.show();
    // The middle of the phone's top row, where the bezel is drawn.
    const QColor rim = grabOf(&ground).pixelColor(20 + 48, 20);
    // Gold at 0.55 over black.
    EXPECT_LT(colorDistance(rim, QColor(qRound(0xD2 * 0.55), qRound(0xB6 * 0.55), qRound(0x67 * 0.55))), 12);
}

// Uses no fixture, because the fixture's guard would hold the sweep still from the start.
TEST(DeviceArtworkMotion, TheSetUpScreenSweepsUnlessMotionIsReduced) {
    Ground ground(Qt::black);
    auto* art = new DeviceArtwork({.width = 96, .height = 205, .detail = ArtworkDetail::provisioning}, &ground);
    ground.show();
    EXPECT_TRUE(art->isSweeping());
    {
        ReducedMotionGuard still(true);
        // Announces the changed setting to artwork that already exists; the guard is set first so
        // that the new value is the one read.
        ReducedMotion::notifyChanged();
        EXPECT_FALSE(art->isSweeping());
    }
    // The guard's scope has closed by now, so this announcement finds motion allowed again and the
    // same widget resumes.
    ReducedMotion::notifyChanged();
    EXPECT_TRUE(art->isSweeping());
    DeviceArtwork clock({.width = 96, .height = 205, .detail = ArtworkDetail::clock});
    clock.show();
    EXPECT_FALSE(clock.isSweeping());
}

// Size 96: dot (48, 63) radius 5.6, arcs 5.2 wide; the top arc spans rows 37.0 .. 42.2 at x 48.
TEST(SignalGlyphPixels, ScalesTheDesignSquareInTheAccent) {
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        SCOPED_TRACE(palette->dark ? "dark" : "light");
        // Set before the glyph is built, and released at the end of each round so the palettes do
        // not mix.
        PaletteGuard guard(*palette);
        const QColor ground = palette->dark ? Qt::black : Qt::white;
        Ground holder(ground, {96, 96});
        auto* glyph = new SignalGlyph(96, &holder);
        EXPECT_EQ(glyph->size(), QSize(96, 96));
        const QImage image = grabOf(&holder);
        const QColor accent = palette->accent;
        EXPECT_LT(colorDistance(image.pixelColor(48, 63), accent), 6);
        // Four pixels right of the centre is inside the 5.6 radius, and seven is outside, so the
        // pair pins down the dot's size.
        EXPECT_LT(colorDistance(image.pixelColor(48 + 4, 63), accent), 6);
        EXPECT_LT(colorDistance(image.pixelColor(48, 70), ground), 6);
        EXPECT_LT(colorDistance(image.pixelColor(48 + 7, 63), ground), 6);
        for (int row : {38, 40, 41}) EXPECT_LT(colorDistance(image.pixelColor(48, row), accent), 12) << row;
        // Row 35 lies above the top arc and row 44 in the gap between that arc and the dot, which
        // starts near row 57.
        for (int row : {35, 44}) EXPECT_LT(colorDistance(image.pixelColor(48, row), ground), 6) << row;
    }
}

TEST(PhoneIllustrations, TheEmptyStateGlyphFollowsThePalette) {
    PaletteGuard light(AppPalette::lightPalette());
    EmptyDeviceIllustration art;
    EXPECT_EQ(art.size(), QSize(150, 170));
    const QImage image = grabOf(&art);
    // The glyph's dot sits in the middle of the front phone.
    EXPECT_LT(colorDistance(image.pixelColor(75, 86), AppPalette::lightPalette().accent), 12);
    // The front phone's face is surface3.
    EXPECT_LT(colorDistance(image.pixelColor(75, 20), AppPalette::lightPalette().surface3), 6);
}

TEST(PhoneIllustrations, TheMockHomeScreenLooksTheSameInBothPalettes) {
    MockAndroidHome home;
    home.resize(270, 600);
    const QImage dark = grabOf(&home);
    QImage light;
    {
        PaletteGuard guard(AppPalette::lightPalette());
        light = grabOf(&home);
    }
    // Compares the whole images, so a single colour taken from the palette would make them differ.
    EXPECT_EQ(dark, light);
    // The lock clock (its top 84 down, 54 high) reads over the dark wallpaper.
    int brightest = 0;
    for (int y = 84; y < 84 + 54; ++y)
        for (int x = 40; x < 230; ++x) brightest = std::max(brightest, qGray(dark.pixel(x, y)));
    // Looks for the brightest pixel rather than a count, so the check does not depend on the
    // shapes of the digits.
    EXPECT_GT(brightest, 200);

    const QList<QRectF> places = MockAndroidHome::appPlaces(270);
    // Must hold before the places are indexed below.
    ASSERT_EQ(places.size(), 6);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(places[i].top(), places[0].top());
    // Four apps fill the first row; the last two start a second row strictly below it, aligned
    // with the first two columns.
    EXPECT_GT(places[4].top(), places[0].bottom());
    EXPECT_EQ(places[4].left(), places[0].left());
    EXPECT_EQ(places[5].left(), places[1].left());
}
