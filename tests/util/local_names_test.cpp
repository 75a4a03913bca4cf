#include "util/local_names.h"

#include <gtest/gtest.h>

namespace {

struct FreshCase {
    const char* folder;
    const char* name;
    int n;
    const char* expected;
};

TEST(LocalNamesFreshPath, NumbersBeforeTheLastDotAndJoinsWithOneSeparator) {
    const FreshCase cases[] = {
        {"/home/u/Downloads", "photo.jpg", 0, "/home/u/Downloads/photo.jpg"},
        {"/home/u/Downloads", "photo.jpg", 2, "/home/u/Downloads/photo (2).jpg"},
        {"/home/u/Downloads", "archive.tar.gz", 1, "/home/u/Downloads/archive.tar (1).gz"},
        {"/home/u/Downloads", ".nomedia", 1, "/home/u/Downloads/.nomedia (1)"},
        {"/home/u/Downloads", "README", 1, "/home/u/Downloads/README (1)"},
        {"C:\\", "a.txt", 0, "C:\\a.txt"},
        {"C:\\Users\\u", "a.txt", 1, "C:\\Users\\u/a (1).txt"},
        {"/", "a.txt", 0, "/a.txt"},
        {"/home/u/", "a.txt", 0, "/home/u/a.txt"},
    };
    for (const FreshCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(LocalNames::freshPath(c.folder, c.name, c.n), QString::fromUtf8(c.expected));
    }
}

struct CleanCase {
    const char* name;
    LocalNames::Rules rules;
    const char* expected;
};

TEST(LocalNamesClean, NamesFromOutsideBecomeOneHarmlessComponent) {
    using R = LocalNames::Rules;
    const CleanCase cases[] = {
        {"../evil.txt", R::posix, ".._evil.txt"},
        {"a/b.jpg", R::posix, "a_b.jpg"},
        {"..", R::posix, "_"},
        {".", R::posix, "_"},
        {"", R::posix, "_"},
        {"a\\b", R::posix, "a_b"},
        {"tab\there\x7f", R::posix, "tab_here_"},
        {"x:y", R::posix, "x:y"},
        {"CON", R::posix, "CON"},
        {"holiday.photo.png", R::posix, "holiday.photo.png"},
        // Windows' own rules, on every system.
        {"x:y", R::windows, "x_y"},
        {"a<b>c\"d|e?f*g", R::windows, "a_b_c_d_e_f_g"},
        {"a.", R::windows, "a_"},
        {"name. .", R::windows, "name___"},
        {"CON", R::windows, "_"},
        {"con.txt", R::windows, "_.txt"},
        {"COM1", R::windows, "_"},
        {"COM10", R::windows, "COM10"},
        {"COM0", R::windows, "_"},
        {"lpt0.log", R::windows, "_.log"},
        {"COM\u00b9", R::windows, "_"},
        {"LPT\u00b2.txt", R::windows, "_.txt"},
        {"com\u00b3", R::windows, "_"},
        {"COM\u2074", R::windows, "COM\u2074"},
        {"COM\u00b9", R::posix, "COM\u00b9"},
        {"CONSOLE", R::windows, "CONSOLE"},
        {"..", R::windows, "_"},
        {"../evil.txt", R::windows, ".._evil.txt"},
    };
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalNames::clean(QString::fromUtf8(c.name), c.rules), QString::fromUtf8(c.expected));
    }
}

TEST(LocalNamesDirectlyIn, OnlyAnEntryOfTheFolderItselfCounts) {
    EXPECT_TRUE(LocalNames::directlyIn("/tmp/x/a.txt", "/tmp/x"));
    EXPECT_TRUE(LocalNames::directlyIn("/tmp/x/a.txt", "/tmp/x/"));
    EXPECT_FALSE(LocalNames::directlyIn("/tmp/x/../a.txt", "/tmp/x"));
    EXPECT_FALSE(LocalNames::directlyIn("/tmp/x/y/a.txt", "/tmp/x"));
    EXPECT_FALSE(LocalNames::directlyIn("/tmp/x/..", "/tmp/x"));
}

}  // namespace
