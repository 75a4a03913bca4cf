#include "api/body_decoder.h"

#include "blank_bombs.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Feeds `encoded` in pieces, as a body arrives, and gives the number of plain bytes.
qint64 decodedSize(BodyDecoder::Kind kind, const QByteArray& encoded) {
    BodyDecoder decoder(kind);
    qint64 total = 0;
    for (qsizetype at = 0; at < encoded.size(); at += 4096) total += decoder.feed(encoded.mid(at, 4096)).size();
    decoder.finish();
    return total;
}

}  // namespace

TEST(BodyDecoder, DecodesUpTo64MiBAndNoFurther) {
    const qint64 limit = BodyDecoder::maxDecodedBytes;
    const struct {
        const char* name;
        BodyDecoder::Kind kind;
        QByteArray (*blanks)(qint64);
    } cases[] = {{"gzip", BodyDecoder::Kind::gzip, &test::gzipBlanks}, {"brotli", BodyDecoder::Kind::brotli, &test::brotliBlanks}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodedSize(c.kind, c.blanks(limit)), limit);
        EXPECT_THROW(decodedSize(c.kind, c.blanks(limit + 1)), std::runtime_error);
    }
}
