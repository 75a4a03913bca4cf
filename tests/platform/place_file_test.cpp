#include "platform/place_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace place_file_test {

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

std::string utf8(const QString& path) { return path.toStdString(); }

TEST(PlaceNew, MovesToAFreeNameAndLeavesAnythingAtTheTargetAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    write(dir.filePath("new.part"), "new");
    write(dir.filePath("kept.txt"), "kept");

    const platform::Placing refused = platform::placeNew(utf8(dir.filePath("new.part")), utf8(dir.filePath("kept.txt")));
    EXPECT_FALSE(refused.placed);
    EXPECT_TRUE(refused.taken);
    EXPECT_EQ(contents(dir.filePath("kept.txt")), "kept");
    EXPECT_EQ(contents(dir.filePath("new.part")), "new");

    const platform::Placing placed = platform::placeNew(utf8(dir.filePath("new.part")), utf8(dir.filePath("fresh ä.txt")));
    EXPECT_TRUE(placed.placed);
    EXPECT_EQ(contents(dir.filePath("fresh ä.txt")), "new");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("new.part")));
}

TEST(PlaceNew, AMissingSourceFailsWithTheSystemsText) {
    QTemporaryDir dir;
    const platform::Placing placing = platform::placeNew(utf8(dir.filePath("gone")), utf8(dir.filePath("to")));
    EXPECT_FALSE(placing.placed);
    EXPECT_FALSE(placing.taken);
    EXPECT_FALSE(placing.error.empty());
}

#ifdef Q_OS_UNIX
TEST(PlaceNew, ADanglingLinkAtTheTargetCountsAsTakenAndIsNotFollowed) {
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString planted = elsewhere.filePath("planted");
    ASSERT_TRUE(QFile::link(planted, dir.filePath("link")));
    write(dir.filePath("new.part"), "new");
    const platform::Placing placing = platform::placeNew(utf8(dir.filePath("new.part")), utf8(dir.filePath("link")));
    EXPECT_TRUE(placing.taken);
    EXPECT_FALSE(placing.placed);
    EXPECT_FALSE(QFileInfo::exists(planted));
    EXPECT_TRUE(QFileInfo(dir.filePath("link")).isSymLink());
}

TEST(GiveUsualMode, APrivateFileGetsWhatTheUmaskLeavesOfReadAndWriteForAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kept");
    write(path, "x");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        const mode_t before = ::umask(mask);
        platform::giveUsualMode(utf8(path));
        ::umask(before);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}
#endif

}  // namespace place_file_test
