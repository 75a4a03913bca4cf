#include "widgets/pick_upload_image.h"

#include "util/document_types.h"
#include "platform/file_dialogs.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>

namespace {

const QString pickOpenFailed = QStringLiteral("Could not open that image. Try another one.");
const QString pickReadFailed = QStringLiteral("Could not read that image. Try another one.");
const QString pickEmptyFile = QStringLiteral("That file is empty.");
const QString pickNotUsable = QStringLiteral("That file is not a picture we can read, or is over 8 MB.");
const QString documentOpenFailed = QStringLiteral("Could not open that file. Try another.");
const QString documentWrongType = QStringLiteral("Attach a PDF, Word, Excel, CSV, text or ZIP file.");
const QString documentReadFailed = QStringLiteral("Could not read that file. Try another.");
const QString documentTooLarge = QStringLiteral("That file is over 9 MB.");

const QString imageFilter =
    QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.tif *.tiff *.heic *.heif *.avif)");

// A picture file larger than this is not read at all: no photo is, and a 9 GB file chosen by
// mistake must not be read whole into memory.
constexpr qint64 largestReadPicture = 256LL * 1024 * 1024;
// Pixels a decoder may allocate, in MB: a 50-megapixel photo needs 200 MB at full size, more
// than Qt's default 128 MB allows, even though it is scaled while or after decoding.
constexpr int decodeLimitMb = 512;

QString documentFilter() {
    QStringList patterns;
    for (const QString& extension : documentExtensions()) patterns << QStringLiteral("*.") + extension;
    return QStringLiteral("Documents (%1)").arg(patterns.join(u' '));
}

struct PickedRead {
    QByteArray bytes;
    QString error;   // empty when read
};

// On a worker: files may be megabytes. At most `limit` + 1 bytes are read, enough to know
// that a file is too large.
PickedRead readPickedFile(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {{}, file.errorString()};
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) return {{}, file.errorString()};
    return {std::move(bytes), {}};
}

std::optional<QString> chosenPath(const QStringList& files) {
    if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
    return files.first();
}

}  // namespace

QString jpegNameOf(const QString& name) {
    QString stem = name;
    const qsizetype dot = stem.lastIndexOf(u'.');
    if (dot >= 1) stem.truncate(dot);
    if (stem.isEmpty()) stem = QStringLiteral("image");
    return stem + QStringLiteral(".jpg");
}

std::optional<PickedImage> fitForUpload(QByteArray bytes, QString name) {
    if (imageTypeOf(bytes) && bytes.size() <= largestUploadImage)
        return PickedImage{std::move(bytes), std::move(name)};

    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(decodeLimitMb);
    QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > longestImageSide) {
        // Scaled while decoding where the format can (JPEG), so the full picture is never held.
        size = size.width() >= size.height()
                   ? QSize(longestImageSide, std::max(1, int(qRound64(double(size.height()) * longestImageSide / size.width()))))
                   : QSize(std::max(1, int(qRound64(double(size.width()) * longestImageSide / size.height()))), longestImageSide);
        reader.setScaledSize(size);
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // Readers that cannot tell the size beforehand, or ignore the scaled size, are caught here.
    if (std::max(image.width(), image.height()) > longestImageSide)
        image = image.scaled(longestImageSide, longestImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: clear parts show white, as on a page, not the black that
        // dropping the channel would leave.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = std::move(flat);
    }

    for (const int quality : {88, 75, 60}) {
        QByteArray encoded;
        QBuffer output(&encoded);
        output.open(QIODevice::WriteOnly);
        QImageWriter writer(&output, "jpeg");
        writer.setQuality(quality);
        if (!writer.write(image)) return std::nullopt;
        if (encoded.size() <= largestUploadImage) return PickedImage{std::move(encoded), jpegNameOf(name)};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<PickedImage>> pickUploadImage(QWidget* context, QString dialogTitle) {
    std::optional<QString> path;
    try {
        path = chosenPath(co_await FileDialogs::openFiles(context, dialogTitle, imageFilter, false));
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("pick_image: picker failed (%1)").arg(QString::fromUtf8(error.what()));
        throw PickImageException(pickOpenFailed);
    }
    if (!path) co_return std::nullopt;
    // The size first: a file far too large is refused without being read.
    if (QFileInfo(*path).size() > largestReadPicture) throw PickImageException(pickNotUsable);
    QFuture<PickedRead> reading = QtConcurrent::run(readPickedFile, *path, largestReadPicture);
    PickedRead read = co_await reading;
    if (!read.error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("pick_image: read failed (%1)").arg(read.error);
        throw PickImageException(pickReadFailed);
    }
    if (read.bytes.isEmpty()) throw PickImageException(pickEmptyFile);
    if (read.bytes.size() > largestReadPicture) throw PickImageException(pickNotUsable);
    QFuture<std::optional<PickedImage>> fitting = QtConcurrent::run(fitForUpload, std::move(read.bytes), QFileInfo(*path).fileName());
    std::optional<PickedImage> fitted = co_await fitting;
    if (!fitted) throw PickImageException(pickNotUsable);
    co_return fitted;
}

QCoro::Task<std::optional<PickedImage>> pickSupportDocument(QWidget* context) {
    std::optional<QString> path;
    try {
        path = chosenPath(co_await FileDialogs::openFiles(context, QStringLiteral("Attach a file"), documentFilter(), false));
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("pick_document: picker failed (%1)").arg(QString::fromUtf8(error.what()));
        throw PickImageException(documentOpenFailed);
    }
    if (!path) co_return std::nullopt;
    const QString name = QFileInfo(*path).fileName();
    if (!documentTypeOf(name)) throw PickImageException(documentWrongType);
    // The size first: a file far too large is refused without being read.
    const QFileInfo info(*path);
    if (info.exists() && info.size() > largestUploadDocument) throw PickImageException(documentTooLarge);
    QFuture<PickedRead> reading = QtConcurrent::run(readPickedFile, *path, largestUploadDocument);
    const PickedRead read = co_await reading;
    if (!read.error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("pick_document: read failed (%1)").arg(read.error);
        throw PickImageException(documentReadFailed);
    }
    if (read.bytes.isEmpty()) throw PickImageException(pickEmptyFile);
    if (read.bytes.size() > largestUploadDocument) throw PickImageException(documentTooLarge);
    co_return PickedImage{read.bytes, name};
}
