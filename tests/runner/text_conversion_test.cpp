#include "process_setup.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Built by appending: GCC 12 warns falsely on operator+ over short strings.
std::u16string repeated(char16_t unit, std::size_t count, std::u16string_view tail = {}) {
    std::u16string out(count, unit);
    out.append(tail);
    return out;
}

}  // namespace

TEST(Utf8FromWide, ConvertsOrGivesEmpty) {
    struct Case {
        const char* name;
        std::u16string wide;
        std::string utf8;
    };
    const Case cases[] = {
        {"empty", u"", ""},
        {"ascii", u"--viewer", "--viewer"},
        {"two-byte", u"Pixel \u00fc", "Pixel \xc3\xbc"},
        {"three-byte", u"\u20ac5", "\xe2\x82\xac" "5"},
        {"surrogate pair", u"\U0001F600!", "\xf0\x9f\x98\x80!"},
        {"lone high surrogate at the end", {u'a', u'b', char16_t(0xD83D)}, ""},
        {"lone high surrogate before a letter", {char16_t(0xD83D), u'a'}, ""},
        {"lone low surrogate", {u'a', char16_t(0xDE00)}, ""},
        {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::utf8FromWide(c.wide.c_str()), c.utf8);
    }
    EXPECT_EQ(text::utf8FromWide(nullptr), "");
}

TEST(Utf8FromWide, CutsLongArgumentsAt32767Units) {
    EXPECT_EQ(text::utf8FromWide(repeated(u'x', 32767).c_str()).size(), 32767u);
    EXPECT_EQ(text::utf8FromWide(repeated(u'x', 40000).c_str()), std::string(32767, 'x'));
    // A pair split by the cut leaves an unpaired surrogate behind: the whole argument is lost.
    const std::u16string split = repeated(u'x', 32766, u"\U0001F600");
    EXPECT_EQ(text::utf8FromWide(split.c_str()), "");
    const std::u16string whole = repeated(u'x', 32765, u"\U0001F600tail");
    std::string expected(32765, 'x');
    expected.append("\xf0\x9f\x98\x80");
    EXPECT_EQ(text::utf8FromWide(whole.c_str()), expected);
}

TEST(Utf8OrEmpty, KeepsWellFormedUtf8Only) {
    struct Case {
        const char* name;
        std::string bytes;
        bool kept;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ascii", "--title", true},
        {"two-byte", "\xc3\xbc", true},
        {"four-byte", "\xf0\x9f\x98\x80", true},
        {"highest code point", "\xf4\x8f\xbf\xbf", true},
        {"Latin-1 byte", "Pixel \xfc", false},
        {"stray continuation", "\x80", false},
        {"overlong slash", "\xc0\xaf", false},
        {"overlong three-byte", "\xe0\x80\xaf", false},
        {"encoded surrogate", "\xed\xa0\x80", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"cut sequence", "ab\xe2\x82", false},
        {"bad continuation", "\xe2\x28\xa1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::utf8OrEmpty(c.bytes), c.kept ? c.bytes : "");
    }
}

TEST(EntryArguments, TakeEveryArgumentAfterTheProgramInPlace) {
    std::string program = "orvane_cloud", viewer = "--viewer", broken = "bad\xff", title = "--title",
                name = "Pixel 7";
    char* argv[] = {program.data(), viewer.data(), broken.data(), title.data(), name.data(), nullptr};
    EXPECT_EQ(native::entryArguments(5, argv), (std::vector<std::string>{"--viewer", "", "--title", "Pixel 7"}));
    EXPECT_TRUE(native::entryArguments(1, argv).empty());
}
