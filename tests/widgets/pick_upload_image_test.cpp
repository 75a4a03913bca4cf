/*
 * Runs the upload pickers and their helpers on real files in a temporary directory, with a
 * scripted answer in place of the file dialog. A test makes its bytes, writes them to disk and
 * gives the path to an AnsweredOpen, which has to be alive while the picker task runs. Accepted
 * files come back through test::run; expected refusals go through a helper that turns the
 * exception into its message, so the exact wording is checked.
 */
#include "widgets/pick_upload_image.h"

#include "platform/file_dialogs.h"

#include "support/run_task.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Answers the file dialog with one path, or cancels it.
class AnsweredOpen {
public:
    // The handler captures this, so the object must stay at one address while the script is set.
    // Title and filter are appended together, which puts the first dialog's title at index 0 of
    // asked. No path becomes an empty list, the answer of a cancelled dialog.
    explicit AnsweredOpen(std::optional<QString> path) {
        FileDialogs::Script script;
        script.openFiles = [this, path](QString title, QString filter, bool many) -> QCoro::Task<QStringList> {
            asked << title << filter;
            EXPECT_FALSE(many);
            co_return path ? QStringList{*path} : QStringList();
        };
        FileDialogs::script(std::move(script));
    }
    // Removes the handler before the list it writes to is gone. The script is set through a static
    // call, so two of these must not overlap: the first to die would clear the other's answer.
    ~AnsweredOpen() { FileDialogs::script({}); }
    AnsweredOpen(const AnsweredOpen&) = delete;
    AnsweredOpen& operator=(const AnsweredOpen&) = delete;

    QStringList asked;
};

// A picture whose first `noisyRows` rows are noise, which no encoder can squeeze.
QImage picture(int width, int height, int noisyRows) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(40, 90, 160));
    // The fixed seed gives the same noise, and so a repeatable encoded size, on each run.
    QRandomGenerator random(7);
    for (int y = 0; y < std::min(noisyRows, height); ++y) {
        uchar* line = image.scanLine(y);
        // RGB888 holds three bytes a pixel, so width * 3 covers the pixels and stops before the
        // padding that aligns rows to four bytes.
        for (int x = 0; x < width * 3; ++x) line[x] = uchar(random.bounded(256));
    }
    return image;
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QString written(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // The QFile closes as it leaves scope, so the bytes are written out before the caller uses the
    // path.
    return path;
}

// A cancelled task counts as accepted here, since it throws nothing. An exception of another type
// passes through and fails the test.
QString refusal(QCoro::Task<std::optional<PickedImage>> task) {
    try {
        test::run(std::move(task));
    } catch (const PickImageException& error) {
        return error.message();
    }
    return QStringLiteral("<accepted>");
}

TEST(PickUploadImage, ASmallKnownPictureComesBackByteForByte) {
    QTemporaryDir dir;
    // Noise in every row gives 1100 * 1000 * 3 = 3,300,000 bytes that hardly compress: a big file
    // that is still within the limit.
    const QByteArray png = encoded(picture(1100, 1000, 1000), "PNG");
    ASSERT_GT(png.size(), 3'000'000);
    ASSERT_LE(png.size(), largestUploadImage);
    AnsweredOpen dialog(written(dir, QStringLiteral("me.png"), png));
    const std::optional<PickedImage> picked = test::run(pickUploadImage(nullptr, QStringLiteral("Profile picture")));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->bytes, png);
    EXPECT_EQ(picked->fileName, QStringLiteral("me.png"));
    EXPECT_EQ(dialog.asked.value(0), QStringLiteral("Profile picture"));
}

TEST(PickUploadImage, ALargePictureIsScaledAndReEncodedAsJpeg) {
    QTemporaryDir dir;
    const QByteArray png = encoded(picture(4000, 3000, 800), "PNG");
    ASSERT_GT(png.size(), largestUploadImage);
    AnsweredOpen dialog(written(dir, QStringLiteral("holiday.photo.png"), png));
    const std::optional<PickedImage> picked = test::run(pickUploadImage(nullptr, QStringLiteral("Attach a picture")));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->fileName, QStringLiteral("holiday.photo.jpg"));
    EXPECT_LE(picked->bytes.size(), largestUploadImage);
    const QImage result = QImage::fromData(picked->bytes, "JPEG");
    // The long side goes from 4000 to 2048, a factor of 0.512, and 3000 * 0.512 = 1536 keeps the
    // proportions.
    EXPECT_EQ(result.size(), QSize(2048, 1536));
}

TEST(PickUploadImage, ACancelledDialogIsNoErrorAndAnEmptyOrUnreadableFileIs) {
    QTemporaryDir dir;
    {
        // Each dialog has its own block, so its script is cleared before the next one is set.
        AnsweredOpen dialog(std::nullopt);
        EXPECT_FALSE(test::run(pickUploadImage(nullptr, QStringLiteral("Profile picture"))));
    }
    {
        AnsweredOpen dialog(written(dir, QStringLiteral("empty.png"), {}));
        EXPECT_EQ(refusal(pickUploadImage(nullptr, QStringLiteral("Profile picture"))), QStringLiteral("That file is empty."));
    }
    {
        AnsweredOpen dialog(written(dir, QStringLiteral("notes.png"), QByteArray(9 * 1024 * 1024, 'x')));
        EXPECT_EQ(refusal(pickUploadImage(nullptr, QStringLiteral("Profile picture"))),
                  QStringLiteral("That file is not a picture we can read, or is over 8 MB."));
    }
}

TEST(PickUploadImage, AFileOverTheReadLimitIsRefusedUnread) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The qint64 comes first because 2 * 1024 * 1024 * 1024 is 2^31, one more than a 32-bit int
    // can hold.
    ASSERT_TRUE(file.resize(qint64(2) * 1024 * 1024 * 1024));   // sparse: nothing is written
    file.close();
    AnsweredOpen dialog(path);
    EXPECT_EQ(refusal(pickUploadImage(nullptr, QStringLiteral("Profile picture"))),
              QStringLiteral("That file is not a picture we can read, or is over 8 MB."));
}

TEST(FitForUpload, ClearPartsOfAPictureBecomeWhite) {
    QImage image = picture(4000, 3000, 800).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 800; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Alpha is copied from the noisy red channel, so it is noise as well and the PNG stays
        // over the limit.
        for (int x = 0; x < 4000; ++x) line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qRed(line[x]));
    }
    // These rows are transparent black. JPEG has no alpha, so merely dropping it would turn them
    // black instead of white.
    for (int y = 800; y < 3000; ++y) std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), 4000, qRgba(0, 0, 0, 0));
    const QByteArray png = encoded(image, "PNG");
    ASSERT_GT(png.size(), largestUploadImage);
    const std::optional<PickedImage> fitted = fitForUpload(png, "clear.png");
    ASSERT_TRUE(fitted);
    const QImage result = QImage::fromData(fitted->bytes, "JPEG");
    ASSERT_EQ(result.size(), QSize(2048, 1536));
    // Row 1200 of the result comes from about row 2344 of the source (1200 / 0.512), well inside
    // the clear part. The bound of 250 instead of 255 leaves room for JPEG loss.
    const QColor clear = result.pixelColor(1024, 1200);
    EXPECT_GE(std::min({clear.red(), clear.green(), clear.blue()}), 250) << clear.name().toStdString();
}

TEST(FitForUpload, OnlyALongSideOver2048IsScaled) {
    // PPM has no signature of the service's list, so it is always decoded and re-encoded.
    const struct {
        QSize in;
        // 2048 is the last size left alone. At 2049 the height becomes 99.95 and rounds back to
        // 100; for 100 x 3000 the width is 100 * 2048 / 3000 = 68.27, so 68.
        QSize out;
    } cases[] = {{{2048, 100}, {2048, 100}}, {{2049, 100}, {2048, 100}}, {{100, 3000}, {68, 2048}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.width());
        const std::optional<PickedImage> fitted = fitForUpload(encoded(picture(c.in.width(), c.in.height(), 0), "PPM"), "a.ppm");
        ASSERT_TRUE(fitted);
        EXPECT_EQ(QImage::fromData(fitted->bytes, "JPEG").size(), c.out);
        EXPECT_EQ(fitted->fileName, QStringLiteral("a.jpg"));
    }
    EXPECT_FALSE(fitForUpload(QByteArray("not a picture at all"), "x.png"));
}

TEST(JpegNameOf, CutsFromTheLastDotAfterTheFirstCharacter) {
    const std::pair<const char*, const char*> cases[] = {
        {"holiday.photo.png", "holiday.photo.jpg"}, {".png", ".png.jpg"}, {"", "image.jpg"}, {"README", "README.jpg"}};
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(jpegNameOf(QString::fromUtf8(name)), QString::fromUtf8(expected));
    }
}

TEST(PickSupportDocument, TheTypeAndSizeAreCheckedBeforeTheFileIsRead) {
    QTemporaryDir dir;
    // Never made: a name refused by its type is not read, so it need not exist.
    for (const char* name : {"notes", "notes."}) {
        SCOPED_TRACE(name);
        AnsweredOpen dialog(dir.filePath(QString::fromUtf8(name)));
        EXPECT_EQ(refusal(pickSupportDocument(nullptr)), QStringLiteral("Attach a PDF, Word, Excel, CSV, text or ZIP file."));
    }
    {
        // Exactly the limit, 9 * 1024 * 1024 bytes, is accepted, and the next block shows that one
        // byte more is refused. The capital extension checks that types match regardless of case.
        AnsweredOpen dialog(written(dir, QStringLiteral("report.PDF"), QByteArray(largestUploadDocument, 'p')));
        const std::optional<PickedImage> picked = test::run(pickSupportDocument(nullptr));
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->bytes.size(), 9'437'184);
        EXPECT_EQ(picked->fileName, QStringLiteral("report.PDF"));
        EXPECT_EQ(dialog.asked.value(0), QStringLiteral("Attach a file"));
    }
    {
        AnsweredOpen dialog(written(dir, QStringLiteral("big.zip"), QByteArray(largestUploadDocument + 1, 'z')));
        EXPECT_EQ(refusal(pickSupportDocument(nullptr)), QStringLiteral("That file is over 9 MB."));
    }
    {
        AnsweredOpen dialog(written(dir, QStringLiteral("empty.txt"), {}));
        EXPECT_EQ(refusal(pickSupportDocument(nullptr)), QStringLiteral("That file is empty."));
    }
    EXPECT_EQ(documentTypeOf(QStringLiteral("report.PDF")), QStringLiteral("application/pdf"));
    EXPECT_FALSE(documentTypeOf(QStringLiteral("notes.")));
}

}  // namespace
