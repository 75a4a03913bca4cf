/*
 * Feeds command lines to GalleryOptions::parse and checks the variant it returns, which holds
 * either the filled options or the text of an error. The parse helper adds the program name and a
 * fixed list of two screens, so a test writes just its own arguments. Accepted lines are checked
 * for defaults, order and repeats, refused ones for an error that names the offending part.
 */
#include "gallery_options.h"

#include <gtest/gtest.h>

namespace {

const QStringList known{QStringLiteral("a-screen"), QStringLiteral("b-screen")};

std::variant<GalleryOptions, QString> parse(QStringList arguments) {
    // The list has to begin with the program's name, as a real command line does. `arguments` is a
    // copy, so the caller's list stays as it was.
    arguments.prepend(QStringLiteral("gallery"));
    return GalleryOptions::parse(arguments, known);
}

TEST(GalleryOptions, DefaultsToEveryScreenAtTheWindowSizeInBothPalettes) {
    const auto parsed = parse({"--out", "pictures"});
    // The text after << is evaluated only on failure, when the variant does hold the error; at any
    // other time std::get would throw.
    ASSERT_TRUE(std::holds_alternative<GalleryOptions>(parsed)) << std::get<QString>(parsed).toStdString();
    const auto& options = std::get<GalleryOptions>(parsed);
    EXPECT_EQ(options.out, QStringLiteral("pictures"));
    EXPECT_EQ(options.sizes, QList<QSize>{GalleryOptions::defaultSize});
    EXPECT_EQ(options.screens, known);
    EXPECT_EQ(options.palettes, (QList<GalleryPalette>{GalleryPalette::dark, GalleryPalette::light}));
}

TEST(GalleryOptions, RepeatedSizesAndScreensKeepTheirOrderOnce) {
    // 800x600 and b-screen come twice and count once, at their first place. The screens follow the
    // command line, not the order in `known`.
    const auto parsed = parse({"--out", "p", "--size", "800x600", "--screen", "b-screen", "--size", "1360x900",
                               "--screen", "a-screen", "--size", "800x600", "--screen", "b-screen", "--palette", "light"});
    ASSERT_TRUE(std::holds_alternative<GalleryOptions>(parsed)) << std::get<QString>(parsed).toStdString();
    const auto& options = std::get<GalleryOptions>(parsed);
    EXPECT_EQ(options.sizes, (QList<QSize>{{800, 600}, {1360, 900}}));
    EXPECT_EQ(options.screens, (QStringList{"b-screen", "a-screen"}));
    EXPECT_EQ(options.palettes, QList<GalleryPalette>{GalleryPalette::light});
}

struct BadCase {
    QStringList arguments;
    const char* named;   // what the error must mention
};

TEST(GalleryOptions, BadInputIsRefusedWithWhatWasWrong) {
    // A size is refused for a zero, missing or negative side, for a side of 20000 and for a
    // separator other than x. A blank folder name is refused like a missing one.
    const BadCase cases[] = {
        {{}, "--out"},
        {{"--out", "  "}, "--out"},
        {{"--out", "p", "--size", "0x600"}, "0x600"},
        {{"--out", "p", "--size", "800x"}, "800x"},
        {{"--out", "p", "--size", "-800x600"}, "-800x600"},
        {{"--out", "p", "--size", "20000x600"}, "20000x600"},
        {{"--out", "p", "--size", "800*600"}, "800*600"},
        {{"--out", "p", "--screen", "c-screen"}, "c-screen"},
        {{"--out", "p", "--palette", "pink"}, "pink"},
        {{"--out", "p", "--colour", "x"}, "colour"},
        {{"--out", "p", "stray"}, "stray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const auto parsed = parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<QString>(parsed));
        EXPECT_TRUE(std::get<QString>(parsed).contains(QLatin1String(c.named))) << std::get<QString>(parsed).toStdString();
    }
}

TEST(GalleryOptions, HelpNamesTheScreensAndNeedsNothingElse) {
    // An empty command line is refused for want of --out, but --help is accepted without it.
    const auto parsed = parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<GalleryOptions>(parsed));
    EXPECT_TRUE(std::get<GalleryOptions>(parsed).help.contains(QStringLiteral("--palette")));
    EXPECT_TRUE(std::get<GalleryOptions>(parsed).help.contains(QStringLiteral("a-screen, b-screen")));
}

TEST(GalleryOptions, AnUnknownScreenListsTheKnownOnes) {
    const auto parsed = parse({"--out", "p", "--screen", "nope"});
    ASSERT_TRUE(std::holds_alternative<QString>(parsed));
    EXPECT_TRUE(std::get<QString>(parsed).contains(QStringLiteral("a-screen, b-screen")));
}

}  // namespace
