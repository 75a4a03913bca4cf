#include "util/line_splitter.h"

#include <gtest/gtest.h>

namespace {

TEST(LineSplitter, EndsLinesAtLfCrAndCrLfWhereverReadsSplitThem) {
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QList<QByteArray> lines;
        std::optional<QByteArray> rest;
    };
    const Case cases[] = {
        {"each kind of end", {"a\nb\rc\r\nd"}, {"a", "b", "c"}, "d"},
        {"CR LF cut between reads", {"a\r", "\nb\n"}, {"a", "b"}, std::nullopt},
        {"CR CR is two ends", {"a\r\rb"}, {"a", ""}, "b"},
        {"LF CR is two ends", {"a\n\rb\n"}, {"a", "", "b"}, std::nullopt},
        {"a line across three reads", {"ab", "cd", "e\n"}, {"abcde"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineSplitter splitter;
        QList<QByteArray> lines;
        for (const auto& read : c.reads) lines += splitter.feed(read);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(splitter.finish(), c.rest);
    }
}

TEST(LineSplitter, DecodesStrictly) {
    EXPECT_EQ(LineSplitter::decode("caf\xc3\xa9"), QStringLiteral("café"));
    EXPECT_EQ(LineSplitter::decode("caf\xe9"), std::nullopt);
    EXPECT_EQ(LineSplitter::decode("\xc3"), std::nullopt);
}

}  // namespace
