#include "widgets/artwork_pictures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFuture>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// About thirty decoded phone screens.
constexpr qsizetype cacheKiB = 80 * 1024;

}  // namespace

ArtworkPictures::ArtworkPictures(QObject* parent) : QObject(parent), images_(cacheKiB) {}

ArtworkPictures& ArtworkPictures::instance() {
    // Owned by the application object, so it goes before Qt does.
    static ArtworkPictures* pictures = new ArtworkPictures(QCoreApplication::instance());
    return *pictures;
}

QImage ArtworkPictures::decode(const QByteArray& bytes, int width) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && full.width() > width && width > 0) {
        // Shrinking while reading lets the JPEG decoder skip most of the work.
        const int height = std::max(1, int(std::lround(double(full.height()) * width / full.width())));
        reader.setScaledSize(QSize(width, height));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> ArtworkPictures::find(const QByteArray& bytes) {
    if (const QImage* hit = images_.object(bytes)) return *hit;
    if (pending_.contains(bytes)) return std::nullopt;
    pending_.insert(bytes);
    QtConcurrent::run([bytes] { return decode(bytes); }).then(this, [this, bytes](const QImage& image) {
        pending_.remove(bytes);
        images_.insert(bytes, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
        emit decoded(bytes, image);
    });
    return std::nullopt;
}
