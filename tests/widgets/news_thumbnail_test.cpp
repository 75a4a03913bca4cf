/*
 * Checks the thumbnail of a news post in two parts. The board that is drawn without a picture is
 * tested through static functions: ring places from the slug, measures from the width, colour and
 * icon from kind and state. Loading is tested with widgets that ask a local test server for the
 * picture of the current palette. The palette is shared by the process, so the test that switches
 * it puts the dark one back.
 */
#include "widgets/news_thumbnail.h"

#include "api/api_config.h"
#include "support/run_task.h"
#include "support/standin_fixture.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_palette.h"
#include "widgets/app_theme.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Restores the palette from a destructor, so a failed ASSERT does not leave the light one to later
// tests. Declared first in a test, it runs after the thumbnail is gone.
struct ThumbnailPaletteBack {
    ~ThumbnailPaletteBack() { applyPalette(AppPalette::darkPalette()); }
};

NewsPost thumbnailPost(const QString& kind, const QString& state = {}) {
    NewsPost p;
    p.slug = QStringLiteral("abc");
    p.kind = kind;
    p.state = state;
    return p;
}

// The numbers are exact, so a change to the hash or to its integer width shows here. An empty slug
// is valid and gives 1180, 430 and 0. The last slug has two characters but three UTF-16 units,
// since the second one takes a surrogate pair.
TEST(NewsThumbnail, RingsArePlacedByTheSlugsHashOverUtf16Units) {
    struct Case {
        QString slug;
        NewsThumbnail::Rings rings;
    };
    const Case cases[] = {
        {QStringLiteral("abc"), {1214, 446, 1}},
        {QString(), {1180, 430, 0}},
        // Wraps at 32 bits: the hash passes 2^32 many times on the way.
        {QStringLiteral("launch-day-2025-long-slug"), {1307, 538, 39}},
        // A character outside the basic plane counts as its two code units.
        {QStringLiteral("\u00E9\U0001F600"), {1312, 430, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slug.toStdString());
        EXPECT_EQ(NewsThumbnail::ringsFor(c.slug), c.rings);
    }
}

// Strokes are in units of a drawing 1600 wide. At width 320 a unit is 0.2 pixels, so 6 units are
// 1.2 pixels. At width 100 it is 0.0625, so the 0.8 pixel minimum becomes 12.8 units. The height
// is 9/16 of the width: 320 gives 180.
TEST(NewsThumbnail, SizeCornerAndStrokesFollowTheWidthWithOnScreenMinimums) {
    EXPECT_EQ(NewsThumbnail::heightFor(320), 180);
    EXPECT_DOUBLE_EQ(NewsThumbnail::radiusFor(320), 28.8);
    EXPECT_DOUBLE_EQ(NewsThumbnail::ringStroke(320), 6);   // 1.2 pixels on screen
    EXPECT_DOUBLE_EQ(NewsThumbnail::ringStroke(100), 12.8);   // never below 0.8 pixels
    EXPECT_DOUBLE_EQ(NewsThumbnail::arcStroke(100), 25.6);
    EXPECT_DOUBLE_EQ(NewsThumbnail::cardStroke(100), 16);
    EXPECT_DOUBLE_EQ(NewsThumbnail::dotRadius(100), 25.6);
    EXPECT_DOUBLE_EQ(NewsThumbnail::arcStroke(1600), 14);

    NewsThumbnail thumbnail(thumbnailPost(QStringLiteral("release")), 320);
    EXPECT_EQ(thumbnail.size(), QSize(320, 180));
    EXPECT_TRUE(thumbnail.accessibleName().isEmpty());
}

TEST(NewsThumbnail, KindAndStateChooseColourAndIcon) {
    struct Case {
        const char* kind;
        const char* state;
        // A function and not a colour, so it is asked for the value under the palette that is
        // current when the case runs.
        QColor (*color)();
        const IconSpec* icon;
    };
    const Case cases[] = {
        {"issue", "monitoring", &AppColors::warning, &AppIcons::pulse},
        {"issue", "resolved", &AppColors::online, &AppIcons::pulse},
        {"issue", "identified", &AppColors::error, &AppIcons::pulse},
        {"feature", "", &AppColors::gold, &AppIcons::stars},
        {"release", "", &AppColors::gold, &AppIcons::cube},
        {"notice", "", &AppColors::textMuted, &AppIcons::megaphone},
        {"event", "", &AppColors::textMuted, &AppIcons::stars},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + "/" + c.state);
        const NewsPost p = thumbnailPost(QString::fromLatin1(c.kind), QString::fromLatin1(c.state));
        EXPECT_EQ(NewsThumbnail::colorFor(p), c.color());
        // Compares addresses: the icon has to be the shared object itself, not an equal copy. It
        // depends on the kind alone, while the colour also takes the state of an issue into
        // account.
        EXPECT_EQ(&NewsThumbnail::iconFor(p.kind), c.icon);
    }
    EXPECT_EQ(AppColors::gold(), QColor::fromRgba(0xFFD2B667));
}

class NewsThumbnailLoading : public test::StandinTest {};

TEST_F(NewsThumbnailLoading, ThePictureOfThePaletteLoadsAndASwitchLoadsTheOther) {
    ThumbnailPaletteBack restore;
    applyPalette(AppPalette::darkPalette());
    const QString base = standin().url().toString();
    NewsPost p = thumbnailPost(QStringLiteral("release"));
    p.thumbnailLight = base + QStringLiteral("/img/news/t-light.png");
    p.thumbnailDark = base + QStringLiteral("/img/news/t-dark.png");
    NewsThumbnail thumbnail(p, 320);
    thumbnail.show();
    // The address changes as soon as the palette does, but the picture arrives later, which is why
    // the image itself is waited for.
    EXPECT_EQ(thumbnail.imageUrl(), *p.thumbnailDark);
    ASSERT_TRUE(test::waitUntil([&] { return thumbnail.hasImage(); }));

    applyPalette(AppPalette::lightPalette());
    EXPECT_EQ(thumbnail.imageUrl(), *p.thumbnailLight);
    ASSERT_TRUE(test::waitUntil([&] { return thumbnail.hasImage(); }));
    // Lets the light picture finish its fade before switching back, so an opacity of 1 afterwards
    // belongs to the dark picture and not to a fade still under way.
    ASSERT_TRUE(test::waitUntil([&] { return thumbnail.imageOpacity() == 1; }));

    // Shown again, the dark one is already here: at once, with no fade.
    applyPalette(AppPalette::darkPalette());
    EXPECT_TRUE(thumbnail.hasImage());
    EXPECT_EQ(thumbnail.imageOpacity(), 1);
}

TEST_F(NewsThumbnailLoading, AFailedOrRefusedPictureLeavesTheBoard) {
    const QString base = standin().url().toString();
    NewsPost p = thumbnailPost(QStringLiteral("notice"));
    // Both palettes get the same address, so the outcome does not depend on the one in force.
    p.thumbnailLight = p.thumbnailDark = base + QStringLiteral("/img/news/missing.gif");
    NewsThumbnail missing(p, 200);
    NewsPost local = thumbnailPost(QStringLiteral("notice"));
    local.thumbnailLight = local.thumbnailDark = QStringLiteral("file:///etc/hostname");
    NewsThumbnail refused(local, 200);
    // Waits until the server has logged a 404 for the picture. Without that, a missing image could
    // just mean that the request was not answered yet.
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<QJsonObject> asked = standin().sent({}, QStringLiteral("/img/news/missing.gif"));
        return std::ranges::any_of(asked, [](const QJsonObject& entry) { return entry["status"].toInt() == 404; });

    }));
    // The server logs the answer before the widget has handled it, so a few rounds of events give
    // the reply time to arrive.
    for (int i = 0; i < 10; ++i) test::drainEvents();
    EXPECT_FALSE(missing.hasImage());
    EXPECT_FALSE(refused.hasImage());
    EXPECT_EQ(missing.imageOpacity(), 0);
}

}  // namespace
