#include "theme/app_text.h"

#include "theme/app_colors.h"
#include "theme/app_fonts.h"
#include "theme/palette_guard.h"

#include "support/log_capture.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <limits>

namespace {

struct StyleCase {
    const char* name;
    AppTextStyle (*getter)();
    const char* family;
    int weight;           // of the style
    qreal size;
    qreal lineHeight;     // in pixels
    qreal letterSpacing;  // 0: none
    QColor (*color)();
    bool tabular;
};

const StyleCase scale[] = {
    {"body", &AppText::body, "Sora", 400, 14.5, 21, 0, &AppColors::textPrimary, false},
    {"bodySm", &AppText::bodySm, "Sora", 400, 13.5, 20, 0, &AppColors::textSecondary, false},
    {"bodyXs", &AppText::bodyXs, "Sora", 400, 12.5, 19.5, 0, &AppColors::textSecondary, false},
    {"caption", &AppText::caption, "Sora", 400, 12, 16, 0, &AppColors::textSecondary, false},
    {"footnote", &AppText::footnote, "Sora", 400, 11.5, 16, 0, &AppColors::textMuted, false},
    {"label", &AppText::label, "Sora", 500, 12.5, 17, 0, &AppColors::textSecondary, false},
    {"labelStrong", &AppText::labelStrong, "Sora", 600, 12.5, 17, 0, &AppColors::textPrimary, false},
    {"labelLg", &AppText::labelLg, "Sora", 500, 13.5, 17, 0, &AppColors::textPrimary, false},
    {"labelXs", &AppText::labelXs, "Sora", 600, 10, 12, 0, &AppColors::textSecondary, false},
    {"chip", &AppText::chip, "Sora", 600, 12, 13, 0, &AppColors::textPrimary, false},
    {"badge", &AppText::badge, "Sora", 600, 11, 12, 0, &AppColors::textPrimary, false},
    {"micro", &AppText::micro, "Sora", 600, 10.5, 13, 0.84, &AppColors::textPrimary, false},
    {"buttonSm", &AppText::buttonSm, "Sora", 600, 13.5, 15, 0, &AppColors::textPrimary, false},
    {"button", &AppText::button, "Sora", 600, 14.5, 16, 0, &AppColors::textPrimary, false},
    {"buttonLg", &AppText::buttonLg, "Sora", 600, 15.5, 17, 0, &AppColors::textPrimary, false},
    {"dataS", &AppText::dataS, "Sora", 600, 12, 16, 0, &AppColors::textPrimary, true},
    {"dataM", &AppText::dataM, "Sora", 600, 14, 18, 0, &AppColors::textPrimary, true},
    {"headingXs", &AppText::headingXs, "Fraunces", 600, 15, 20, 0, &AppColors::textPrimary, false},
    {"headingSm", &AppText::headingSm, "Fraunces", 600, 16, 21, 0, &AppColors::textPrimary, false},
    {"heading", &AppText::heading, "Fraunces", 600, 18, 24, 0, &AppColors::textPrimary, false},
    {"titleXs", &AppText::titleXs, "Fraunces", 700, 20, 26, -0.16, &AppColors::textPrimary, false},
    {"titleSm", &AppText::titleSm, "Fraunces", 700, 22, 28, -0.18, &AppColors::textPrimary, false},
    {"title", &AppText::title, "Fraunces", 700, 24, 30, -0.19, &AppColors::textPrimary, false},
    {"displaySm", &AppText::displaySm, "Fraunces", 700, 28, 34, -0.22, &AppColors::textPrimary, false},
    {"dataL", &AppText::dataL, "Fraunces", 600, 28, 32, -0.22, &AppColors::textPrimary, true},
    {"dataXL", &AppText::dataXL, "Fraunces", 700, 30, 36, -0.24, &AppColors::textPrimary, true},
    {"mono", &AppText::mono, "SpaceMono", 400, 12, 16, 0, &AppColors::textSecondary, false},
    {"monoSm", &AppText::monoSm, "SpaceMono", 400, 11, 16, 0, &AppColors::textMuted, false},
    {"monoXs", &AppText::monoXs, "SpaceMono", 400, 10.5, 15, 0, &AppColors::textMuted, false},
    {"eyebrow", &AppText::eyebrow, "SpaceMono", 700, 11, 13, 1.1, &AppColors::textSecondary, false},
    {"overline", &AppText::overline, "SpaceMono", 700, 10, 13, 1.2, &AppColors::textMuted, false},
};

}  // namespace

TEST(AppText, EveryStyleOfTheScale) {
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        PaletteGuard guard(*palette);
        for (const auto& c : scale) {
            SCOPED_TRACE(c.name);
            const AppTextStyle s = c.getter();
            EXPECT_EQ(s.family, QLatin1String(c.family));
            EXPECT_EQ(s.weight, c.weight);
            EXPECT_DOUBLE_EQ(s.size, c.size);
            EXPECT_NEAR(s.lineHeight(), c.lineHeight, 1e-9);
            EXPECT_NEAR(s.letterSpacing.value_or(0), c.letterSpacing, 1e-9);
            EXPECT_EQ(s.letterSpacing.has_value(), c.letterSpacing != 0);
            EXPECT_EQ(s.color, c.color());
            EXPECT_EQ(s.colorToken, c.color);
            EXPECT_EQ(s.tabular, c.tabular);
        }
    }
}

TEST(AppText, VariationsFollowTheFaceBuilders) {
    const AppTextStyle heading = AppText::headingSm();
    EXPECT_EQ(heading.variation("wght"), 600);
    EXPECT_EQ(heading.variation("opsz"), 16);
    EXPECT_EQ(AppText::displayStyle(700, 160, 170).variation("opsz"), 144);
    EXPECT_EQ(AppText::displayStyle(700, 8, 10).variation("opsz"), 9);

    // The interface face keeps the number given and rounds the weight down to a standard one.
    const AppTextStyle odd = AppText::interfaceStyle(550, 12, 16);
    EXPECT_EQ(odd.weight, 500);
    EXPECT_EQ(odd.variation("wght"), 550);
    EXPECT_FALSE(odd.variation("opsz"));

    // The mono face has no axes: regular below 600, bold from there.
    EXPECT_TRUE(AppText::mono().variations.isEmpty());
    EXPECT_EQ(AppText::monoStyle(599, 12, 16).weight, 400);
    EXPECT_EQ(AppText::monoStyle(600, 12, 16).weight, 700);
}

TEST(AppText, StylesFetchedAfterASwitchCarryTheNewPalette) {
    const AppTextStyle before = AppText::body();
    PaletteGuard guard(AppPalette::lightPalette());
    const AppTextStyle after = AppText::body();
    EXPECT_EQ(after.color, AppPalette::lightPalette().textPrimary);
    EXPECT_EQ(before.color, AppPalette::darkPalette().textPrimary);
}

TEST(OnDeviceText, LightTextRolesTakeTheDarkPalettesColours) {
    const AppTextStyle accentText = AppText::body().withColor(&AppColors::accent);
    EXPECT_EQ(OnDeviceText::onDevice(AppText::bodySm()), AppText::bodySm());
    EXPECT_EQ(OnDeviceText::onDevice(accentText), accentText);

    PaletteGuard guard(AppPalette::lightPalette());
    struct Case {
        AppTextStyle style;
        quint32 expected;
        const char* name;
    };
    const Case cases[] = {
        {AppText::body(), 0xFFF4F1E8, "primary"},
        {AppText::bodySm(), 0xFFC6C9B5, "secondary"},
        {AppText::footnote(), 0xFF9BA389, "muted"},
        {AppText::caption().withColor(&AppColors::textMuted), 0xFF9BA389, "muted by token"},
        {AppText::body().withColor(AppColors::textPrimary()), 0xFFF4F1E8, "primary by value"},
        {AppText::caption().withColor(AppColors::textSecondary()), 0xFFC6C9B5, "secondary by value"},
        {AppText::label().withColor(AppColors::textMuted()), 0xFF9BA389, "muted by value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AppTextStyle shown = OnDeviceText::onDevice(c.style);
        EXPECT_EQ(shown.color.rgba(), c.expected);
        EXPECT_EQ(shown.size, c.style.size);
    }
    // The light accent has the value of the light primary text, yet accent text stays accent.
    const AppTextStyle lightAccent = AppText::body().withColor(&AppColors::accent);
    ASSERT_EQ(lightAccent.color, AppColors::textPrimary());
    EXPECT_EQ(OnDeviceText::onDevice(lightAccent), lightAccent);
    const AppTextStyle fixed = AppText::body().withColor(QColor(Qt::red));
    EXPECT_EQ(OnDeviceText::onDevice(fixed), fixed);
}

TEST(AppFonts, WeightsPickTheNearestShippedCut) {
    struct Case {
        AppFonts::Face face;
        int weight;
        int cut;
    };
    const Case cases[] = {
        {AppFonts::Face::interface, 400, 400}, {AppFonts::Face::interface, 500, 500},
        {AppFonts::Face::interface, 600, 600}, {AppFonts::Face::interface, 900, 800},
        {AppFonts::Face::interface, 100, 100}, {AppFonts::Face::display, 600, 600},
        {AppFonts::Face::display, 700, 700},   {AppFonts::Face::mono, 400, 400},
        {AppFonts::Face::mono, 700, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        EXPECT_EQ(AppFonts::cutWeight(c.face, c.weight), c.cut);
    }
    EXPECT_EQ(AppText::labelLg().font().weight(), QFont::Medium);
    EXPECT_EQ(AppText::eyebrow().font().weight(), QFont::Bold);
    EXPECT_EQ(AppText::mono().font().weight(), QFont::Normal);
}

namespace {

// The faces are a build dependency (scripts/setup fetches them into the source tree's
// assets/fonts): a missing file fails the test rather than letting a system face stand in.
QStringList missingFaces(const QStringList& files) {
    const QDir fonts(AppFonts::defaultFolders().constLast());
    QStringList missing;
    for (const QString& file : files)
        if (!fonts.exists(file)) missing << file;
    return missing;
}

}  // namespace

TEST(AppFonts, TheShippedFacesDrawTheScale) {
    const QStringList missing = missingFaces({"Sora-Regular.otf", "Sora-Medium.ttf", "Sora-SemiBold.otf", "Fraunces-SemiBold.ttf", "Fraunces-Bold.ttf",
                                              "SpaceMono-Regular.ttf", "SpaceMono-Bold.ttf"});
    ASSERT_TRUE(missing.isEmpty()) << "run scripts/fetch-fonts: missing " << missing.join(", ").toStdString();
    const struct {
        AppTextStyle style;
        const char* family;
        int weight;
    } cases[] = {
        {AppText::body(), "Sora", 400},
        {AppText::labelLg(), "Sora", 500},
        {AppText::buttonLg(), "Sora", 600},
        {AppText::headingSm(), "Fraunces", 600},
        {AppText::title(), "Fraunces", 700},
        {AppText::eyebrow(), "Space Mono", 700},
        {AppText::mono(), "Space Mono", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        const QFontInfo info(c.style.font());
        EXPECT_EQ(info.family(), QLatin1String(c.family));
        EXPECT_EQ(info.weight(), c.weight);
    }
    EXPECT_NEAR(QFontInfo(AppText::body().font()).pixelSize(), 14.5, 0.5);
}

namespace {

// Dark pixels of one line drawn black on white: the ink a cut lays down.
int inkOf(const AppTextStyle& style, const QString& text) {
    QImage image(640, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    style.withColor(QColor(Qt::black)).drawLine(painter, QRectF(4, 4, 632, 56), text, Qt::AlignVCenter);
    painter.end();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += 255 - qGray(image.pixel(x, y));
    return ink;
}

}  // namespace

// The Debian Sora files carry weight classes on a wrong scale, so a cut found by weight alone
// is the ExtraBold one for every weight: each face must draw its light and heavy ends apart.
TEST(AppFonts, EachWeightDrawsItsOwnCut) {
    const QStringList missing = missingFaces({"Sora-Regular.otf", "Sora-Medium.ttf", "Sora-SemiBold.otf", "Sora-Bold.otf", "Sora-ExtraBold.otf",
                                              "Fraunces-Regular.ttf", "Fraunces-Bold.ttf", "SpaceMono-Regular.ttf",
                                              "SpaceMono-Bold.ttf"});
    ASSERT_TRUE(missing.isEmpty()) << "run scripts/fetch-fonts: missing " << missing.join(", ").toStdString();
    const QString line = QStringLiteral("Where you're signed in");
    // The heavy cut's ink over the light one's, a little under what the shipped cuts give
    // (2.09, 1.13, 1.10, 1.58 and 1.48), so the regular text never reads bold.
    const struct {
        AppTextStyle base;
        int light, heavy;
        const char* lightCut;
        const char* heavyCut;
        double inkRatio;
    } cases[] = {
        {AppText::body(), 400, 800, "Regular", "ExtraBold", 2.0},
        {AppText::body(), 400, 500, "Regular", "Medium", 1.1},
        {AppText::body(), 600, 700, "SemiBold", "Bold", 1.05},
        {AppText::heading(), 400, 700, "Regular", "Bold", 1.5},
        {AppText::mono(), 400, 700, "Regular", "Bold", 1.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base.family.toStdString() + " " + c.lightCut);
        const AppTextStyle light = c.base.withWeight(c.light);
        const AppTextStyle heavy = c.base.withWeight(c.heavy);
        EXPECT_EQ(QFontInfo(light.font()).styleName(), QLatin1String(c.lightCut));
        EXPECT_EQ(QFontInfo(heavy.font()).styleName(), QLatin1String(c.heavyCut));
        EXPECT_GE(double(inkOf(heavy, line)) / inkOf(light, line), c.inkRatio);
    }
}

TEST(AppFonts, AMissingFaceFallsBackToASystemFaceAndIsLoggedOnce) {
    test::LogCapture log;
    AppFonts::overrideFamilyForTests(AppFonts::Face::mono, QStringLiteral("No Such Face"));
    const QString fallback = AppFonts::family(AppFonts::Face::mono);
    AppFonts::family(AppFonts::Face::mono);
    AppText::mono().font();
    AppFonts::overrideFamilyForTests(AppFonts::Face::mono, {});

    EXPECT_EQ(fallback, QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_EQ(log.lines().filter(QStringLiteral("No Such Face")).size(), 1) << log.lines().join('\n').toStdString();
}

TEST(AppTextStyle, DrawsOneLineCentredAndCutWithAnEllipsis) {
    const AppTextStyle style = AppText::body().withColor(QColor(Qt::black));
    const QString text = QStringLiteral("A rather long label that cannot fit");
    const QString cut = style.elided(text, 80);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_LE(style.advance(cut), 80);

    QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        style.drawLine(painter, QRectF(0, 0, 200, 60), QStringLiteral("Hxxxxxxxxxxxxxxxxx"), Qt::AlignCenter);
    }
    // Ink spans a centred run of columns and sits around the vertical middle.
    int left = 200, right = -1, top = 60, bottom = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0);
    EXPECT_NEAR((left + right) / 2.0, 100, 3);
    EXPECT_GT(top, 15);
    EXPECT_LT(bottom, 45);
}

namespace {

// Sets the text scale for one test and puts 1 back afterwards.
class TextScaleGuard {
public:
    explicit TextScaleGuard(qreal factor) { AppText::setScale(factor); }
    ~TextScaleGuard() { AppText::setScale(1); }
    TextScaleGuard(const TextScaleGuard&) = delete;
    TextScaleGuard& operator=(const TextScaleGuard&) = delete;
};

}  // namespace

TEST(AppTextScale, EveryStyleIsDrawnAtTheFactor) {
    const TextScaleGuard guard(1.5);
    for (const auto& c : scale) {
        SCOPED_TRACE(c.name);
        const AppTextStyle s = c.getter();
        EXPECT_DOUBLE_EQ(s.pixelSize(), c.size * 1.5);
        EXPECT_NEAR(s.lineHeight(), c.lineHeight * 1.5, 1e-9);   // the ratio holds
        EXPECT_NEAR(s.font().letterSpacing(), c.letterSpacing * 1.5, 1.0 / 64);   // QFont keeps 1/64 px
    }
}

TEST(AppTextScale, AStyleKeptByAViewFollowsTheFactorAndDerivedSizesScaleOnce) {
    const AppTextStyle kept = AppText::body();
    const AppTextStyle derived = AppText::label().withSize(11.5);
    const qreal fontBefore = QFontInfo(kept.font()).pixelSize();
    const TextScaleGuard guard(2);
    EXPECT_DOUBLE_EQ(kept.lineHeight(), 42);
    EXPECT_DOUBLE_EQ(derived.pixelSize(), 23);
    EXPECT_GT(QFontInfo(kept.font()).pixelSize(), fontBefore * 1.8);
    // A size derived from the style's own (shrinking a line to fit) is not scaled twice.
    EXPECT_DOUBLE_EQ(kept.withSize(kept.size * 0.5).pixelSize(), kept.pixelSize() * 0.5);
}

TEST(AppTextScale, OnlyAPositiveFiniteFactorIsTaken) {
    const TextScaleGuard guard(1.25);
    for (const qreal wrong : {0.0, -1.0, std::numeric_limits<qreal>::quiet_NaN(), std::numeric_limits<qreal>::infinity()}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(AppText::setScale(wrong));
        EXPECT_DOUBLE_EQ(AppText::scale(), 1.25);
    }
    EXPECT_FALSE(AppText::setScale(1.25));   // unchanged
    EXPECT_TRUE(AppText::setScale(2));
    EXPECT_DOUBLE_EQ(AppText::scale(), 2);
}
