/*
 * Tests how a picture's proportions are read from its header bytes, how a phone's id becomes a
 * file name, and how the last picture of a phone is kept on disk or in memory. The test data is
 * built here: bare headers for the proportions, and encoded noise for the file cache. Cache calls
 * are coroutines, driven to their end with run(). Besides the returned pictures, the file tests
 * look at the folder itself, at the ".part" file a write goes through and at the ".damaged" copy
 * kept of an unreadable file.
 */
#include "stream/file_screen_cache.h"
#include "stream/image_aspect.h"
#include "stream/memory_screen_cache.h"

#include "support/damaged_files.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <vector>

using test::run;

namespace {

// The first 29 bytes of a PNG, without checksum or image data: signature, chunk length and name,
// then width and height, high byte first. The height ends at byte 24, so cutting the result to 23
// bytes loses its last byte.
QByteArray pngHeader(quint32 width, quint32 height) {
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    // The length is given because the text starts with zero bytes: without it QByteArray would
    // stop at the first one.
    bytes += QByteArray("\0\0\0\x0dIHDR", 8);
    char side[4];
    qToBigEndian(width, side);
    bytes.append(side, 4);
    qToBigEndian(height, side);
    bytes.append(side, 4);
    bytes += QByteArray(5, '\0');
    return bytes;
}

QByteArray segment(quint8 marker, const QByteArray& body) {
    QByteArray out;
    out.append(char(0xFF)).append(char(marker));
    // The length counts its own two bytes but not the marker: a body of 14 bytes is written as 16.
    // It has to fit 16 bits, so a body may have at most 65533 bytes.
    const quint16 length = quint16(body.size() + 2);
    out.append(char(length >> 8)).append(char(length & 0xFF));
    return out + body;
}

// A frame header: precision, height, width, one component.
QByteArray frameBody(quint16 width, quint16 height) {
    QByteArray body(1, char(8));
    // Height comes before width, the reverse of a PNG: 720 x 1600 is written as 06 40, then 02 D0.
    // A reader that mixes them up would return 1600/720 and not 0.45.
    body.append(char(height >> 8)).append(char(height & 0xFF));
    body.append(char(width >> 8)).append(char(width & 0xFF));
    body.append(QByteArray("\x01\x01\x11\x00", 4));
    return body;
}

// This marker has neither length nor body, so it is not built with segment().
const QByteArray soi("\xFF\xD8", 2);

// A picture that decodes: the file cache hands out nothing else. Noise, so that its size
// follows its area.
QByteArray pictureOf(int width, int height, quint32 seed = 1, const char* format = "PNG") {
    QImage image(width, height, QImage::Format_RGB32);
    // The noise follows from the seed alone, so the same arguments give the same bytes and a test
    // can compare with a second call. Another seed gives another picture of the same size.
    QRandomGenerator noise(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = 0xFF000000u | (noise.generate() & 0xFFFFFFu);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

}  // namespace

struct AspectCase {
    const char* what;
    QByteArray bytes;
    std::optional<double> expected;
};

TEST(ImageAspect, ReadsPngAndJpegHeaders) {
    const QByteArray app0 = segment(0xE0, QByteArray("JFIF\0\x01\x02\0\0\x01\0\x01\0\0", 14));   // length 16
    // The rows without a value matter as much as the others. Marker C4 lies among the frame
    // markers but is a table, so its size-like body must not be read; a stray byte ends the
    // search; a segment said to be 65535 bytes long must not lead past the end. A zero side gives
    // no ratio either.
    const AspectCase cases[] = {
        {"PNG 1080 x 2400", pngHeader(1080, 2400), 0.45},
        {"PNG of height 0", pngHeader(1080, 0), std::nullopt},
        {"PNG of width 0", pngHeader(0, 2400), std::nullopt},
        {"PNG landscape 1280 x 720", pngHeader(1280, 720), 1280.0 / 720},
        {"PNG signature, header cut short", pngHeader(1080, 2400).left(23), std::nullopt},
        {"JPEG APP0 then SOF0 720 x 1600", soi + app0 + segment(0xC0, frameBody(720, 1600)), 0.45},
        {"JPEG with fill bytes before SOF2", soi + QByteArray("\xFF\xFF", 2) + segment(0xC2, frameBody(300, 600)), 0.5},
        {"JPEG whose only frame-like marker is DHT", soi + app0 + segment(0xC4, frameBody(720, 1600)), std::nullopt},
        {"JPEG with a stray byte where a marker belongs", soi + QByteArray("\x00", 1) + segment(0xC0, frameBody(720, 1600)),
         std::nullopt},
        {"JPEG whose segment length runs off the end", soi + QByteArray("\xFF\xE0\xFF\xFF", 4) + QByteArray(12, '\0'),
         std::nullopt},
        {"ten bytes of anything else", QByteArray("0123456789"), std::nullopt},
        {"nothing", QByteArray(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto aspect = imageAspect(c.bytes);
        // An ASSERT, so that the line below never reads an expected value that is not there.
        ASSERT_EQ(aspect.has_value(), c.expected.has_value());
        if (aspect) EXPECT_DOUBLE_EQ(*aspect, *c.expected);
    }
}

TEST(ImageAspect, AgreesWithARealEncoder) {
    for (const char* format : {"PNG", "JPEG"}) {
        SCOPED_TRACE(format);
        QImage image(90, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, format));
        // 90 / 200 is 0.45. A header that could not be read counts as 0 and fails the comparison.
        EXPECT_DOUBLE_EQ(imageAspect(bytes).value_or(0), 0.45);
    }
}

// Letters, digits, "-" and "_" stay, and other characters become "_", dots included, so an id
// cannot by itself produce a name ending in ".part" or ".damaged". Different ids can share a name:
// "ab:c/1" and "ab_c_1" mean the same file.
TEST(FileScreenCacheNames, OneUnderscorePerUnsafeCodePoint) {
    EXPECT_EQ(FileScreenCache::fileNameOf(QStringLiteral("ab:c/1")), QStringLiteral("ab_c_1"));
    EXPECT_EQ(FileScreenCache::fileNameOf(QStringLiteral("ph-1_A")), QStringLiteral("ph-1_A"));
    // A code point outside the basic plane is two UTF-16 units, still one "_".
    EXPECT_EQ(FileScreenCache::fileNameOf(QStringLiteral("a\U0001F600b..")), QStringLiteral("a_b__"));
}

class FileScreenCacheTest : public ::testing::Test {
protected:
    // Takes the name of a file and not an id: for the phone "ph:1" it has to be given "ph_1".
    QString file(const QString& name) { return QDir(cache.folder()).filePath(name); }

    // Declared before the cache, whose folder function reads it, so it is there first and goes
    // last.
    QTemporaryDir base;
    FileScreenCache cache{[this] { return base.path() + QStringLiteral("/cache"); }};
};

TEST_F(FileScreenCacheTest, KeepsAPictureAcrossInstancesInAnOwnerOnlyFolder) {
    EXPECT_EQ(cache.folder(), base.path() + QStringLiteral("/cache/last_screens"));
    test::LogCapture log;
    EXPECT_FALSE(run(cache.read(QStringLiteral("ph-1"))));
    EXPECT_FALSE(run(cache.modified(QStringLiteral("ph-1"))));
    // A phone without a picture is an ordinary case and must not be logged as a failure.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();

    run(cache.write(QStringLiteral("ph:1"), pictureOf(8, 8, 1)));
    // The second write replaces the first, so the read below must give the picture of seed 2.
    run(cache.write(QStringLiteral("ph:1"), pictureOf(8, 8, 2)));
    EXPECT_EQ(QFile::permissions(cache.folder()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    // Another process of the same user: a cache of its own over the same folder.
    FileScreenCache other([this] { return base.path() + QStringLiteral("/cache"); });
    const auto kept = run(other.read(QStringLiteral("ph:1")));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes, pictureOf(8, 8, 2));
    EXPECT_EQ(kept->modifiedAt, QFileInfo(file(QStringLiteral("ph_1"))).lastModified());
    EXPECT_EQ(run(other.modified(QStringLiteral("ph:1"))), kept->modifiedAt);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("ph_1.part"))));
}

TEST_F(FileScreenCacheTest, AStrayPartFileIsOverwrittenAndClearRemovesEverything) {
    run(cache.write(QStringLiteral("ph-2"), pictureOf(8, 8, 1)));
    // What a crash between the write and the rename leaves behind.
    QFile stray(file(QStringLiteral("ph-2.part")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    // Longer than the small picture written next, so that leftover bytes would show if the old
    // file were not cut.
    stray.write(QByteArray(4096, 'x'));
    stray.close();

    run(cache.write(QStringLiteral("ph-2"), pictureOf(8, 8, 2)));
    EXPECT_EQ(run(cache.read(QStringLiteral("ph-2")))->bytes, pictureOf(8, 8, 2));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("ph-2.part"))));

    // A ".part" file that belongs to no picture: clear() has to remove this too, and then the
    // folder itself.
    QFile again(file(QStringLiteral("ph-3.part")));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.close();
    run(cache.clear());
    EXPECT_FALSE(QFileInfo::exists(cache.folder()));
    EXPECT_FALSE(run(cache.read(QStringLiteral("ph-2"))));
    run(cache.clear());   // nothing left to clear: still quiet
}

TEST_F(FileScreenCacheTest, OverlappingWritesOfOnePhoneLeaveTheLastPictureWhole) {
    const QString id = QStringLiteral("ph-6");
    std::vector<QCoro::Task<>> writes;
    QByteArray last;
    // Large enough that workers writing one ".part" at once would mix or cut each other.
    for (int i = 0; i < 8; ++i) {
        last = pictureOf(420 + i, 420, quint32(i));
        // At 420 x 420 the noise alone is 529200 bytes, three for each pixel, and it hardly
        // compresses, so the file stays above 524288.
        ASSERT_GT(last.size(), 512 * 1024);
        // The tasks are only collected here and awaited after the loop, so the writes overlap.
        // Width and seed differ each time, so a mixture of two pictures cannot pass for the last
        // one.
        writes.push_back(cache.write(id, last));
    }
    for (auto& write : writes) run(std::move(write));
    const auto kept = run(cache.read(id));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes.size(), last.size());
    // Compared inside EXPECT_TRUE so that a failure does not print half a megabyte of bytes.
    EXPECT_TRUE(kept->bytes == last);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("ph-6.part"))));
}

TEST_F(FileScreenCacheTest, AnExistingFolderOpenToOthersIsMadeOwnerOnly) {
    ASSERT_TRUE(QDir().mkpath(cache.folder()));
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                      QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(cache.folder(), open));
    // The folder exists already, so it is the write that has to narrow its permissions: setting
    // them only on creation would not be enough.
    run(cache.write(QStringLiteral("ph-7"), pictureOf(8, 8)));
    EXPECT_EQ(QFile::permissions(cache.folder()) & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
              0);
}

TEST_F(FileScreenCacheTest, AnEmptyFileReadsAsNoneAndAFailedWriteIsLogged) {
    run(cache.write(QStringLiteral("ph-4"), pictureOf(8, 8)));
    QFile emptied(file(QStringLiteral("ph-4")));
    ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    emptied.close();
    EXPECT_FALSE(run(cache.read(QStringLiteral("ph-4"))));

    // A file where the cache folder's parent belongs: nothing can be kept, and the call still returns.
    QTemporaryDir blocked;
    // Opening for writing creates an empty file named "cache", and the temporary QFile closes it
    // at once. No folder can be made below a file.
    QFile(blocked.path() + QStringLiteral("/cache")).open(QIODevice::WriteOnly);
    FileScreenCache stuck([&] { return blocked.path() + QStringLiteral("/cache"); });
    test::LogCapture log;
    run(stuck.write(QStringLiteral("ph-5"), pictureOf(8, 8)));
    EXPECT_TRUE(log.contains(QStringLiteral("screen cache: could not keep ph-5 (")));
    EXPECT_FALSE(run(stuck.read(QStringLiteral("ph-5"))));
}

// A phone's file that holds no picture is left out, so the phone shows the service's picture
// instead of a blank one, and is kept beside as damaged; the next picture of the phone
// replaces it. Nothing waits on a pipe standing in its place.
TEST_F(FileScreenCacheTest, AFileThatIsNoPictureIsLeftOutAndKeptBeside) {
    const QByteArray healthy = pictureOf(40, 90);
    for (const test::Damage damage : test::allDamages) {
        SCOPED_TRACE(test::nameOf(damage));
        // Each kind of damage gets a phone of its own, so that a copy left by one round is not
        // taken for another's.
        const QString id = QStringLiteral("ph-") + QString::number(int(damage));
        const QString path = file(FileScreenCache::fileNameOf(id));
        const QString copy = path + QStringLiteral(".damaged");
        const QByteArray damaged = test::damage(path, damage, healthy);
        test::LogCapture log;

        EXPECT_FALSE(run(cache.read(id)));
        // Read twice on purpose: the log below may hold one line at most, so the same damage is
        // not reported again.
        EXPECT_FALSE(run(cache.read(id)));
        // An empty file is merely no picture yet.
        const bool said = damage != test::Damage::empty;
        EXPECT_EQ(log.lines().size(), said ? 1 : 0) << log.lines().join(u'\n').toStdString();
        if (said) EXPECT_TRUE(log.lines().value(0).startsWith(QStringLiteral("screen cache: could not read ") + id + QStringLiteral(" (")));
        if (test::hasBytes(damage) && damage != test::Damage::empty) EXPECT_EQ(test::contentOf(copy), damaged);

        // The phone must be usable again after each kind of damage, and the copy set aside must
        // survive the new picture.
        run(cache.write(id, healthy));
        const auto kept = run(cache.read(id));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->bytes, healthy);
        if (test::hasBytes(damage)) {
            if (damage != test::Damage::empty) EXPECT_EQ(test::contentOf(copy), damaged);
        } else {
            EXPECT_TRUE(QFileInfo::exists(copy)) << "moved aside by the write";
        }
    }
}

// The whole "last_screens" folder: a file in its place goes aside, and pictures are kept again.
TEST_F(FileScreenCacheTest, AFileWhereTheFolderBelongsIsMovedAside) {
    // Makes only the parent, so that the place of the folder itself is free for the file put there
    // next.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cache.folder()).absolutePath()));
    test::damage(cache.folder(), test::Damage::randomBytes, {});
    run(cache.write(QStringLiteral("ph-1"), pictureOf(8, 8)));
    EXPECT_TRUE(run(cache.read(QStringLiteral("ph-1"))));
    EXPECT_TRUE(QFileInfo(cache.folder() + QStringLiteral(".damaged")).isFile());
}

TEST(MemoryScreenCacheTest, KeepsPicturesWithTheClocksTime) {
    TestClock clock;
    MemoryScreenCache cache;
    run(cache.write(QStringLiteral("ph-1"), QByteArray("a")));
    // These bytes are no picture, yet they are kept: unlike the file cache, this one does not ask
    // whether they decode.
    EXPECT_EQ(run(cache.modified(QStringLiteral("ph-1"))), clock.now());
    run(cache.clear());
    EXPECT_FALSE(run(cache.read(QStringLiteral("ph-1"))));
}
