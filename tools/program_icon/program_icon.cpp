// Draws the program's icon from the brand mark: the mark in the brand gold on a rounded tile of
// the dark ground, written as the Windows icon file (every size Windows asks for, 16 to 256) and
// as one PNG file per size asked for.
//
//   program_icon <mark.png> <folder> <png size>...

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr QRgb gold = 0xFFD2B667;     // the brand gold, the mark's tint on dark
constexpr QRgb ground = 0xFF0E1309;   // the dark palette's background
// The sizes of the Windows icon: the shell's small and large icons at 100 % to 250 %, and the
// 256 px one it scales down for every other view.
constexpr int icoSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
constexpr int largestSize = 1024;

QImage tinted(const QImage& mark, int side) {
    QImage image = mark.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter ink(&image);
    ink.setCompositionMode(QPainter::CompositionMode_SourceIn);
    ink.fillRect(image.rect(), QColor::fromRgba(gold));
    return image;
}

QImage drawIcon(const QImage& mark, int size) {
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Small sizes fill their square: a margin of one or two pixels only blurs the tile's edge.
    const bool small = size <= 24;
    const qreal inset = small ? 0 : size / 32.0;
    const QRectF tile(inset, inset, size - 2 * inset, size - 2 * inset);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(ground));
    p.drawRoundedRect(tile, tile.width() * 0.22, tile.height() * 0.22);
    // The mark is legible at 16 px only when it takes most of the tile.
    const int side = qRound(tile.width() * (small ? 0.8 : 0.64));
    const QImage drawn = tinted(mark, side);
    p.drawImage(QPointF((size - drawn.width()) / 2.0, (size - drawn.height()) / 2.0), drawn);
    p.end();
    return icon.convertToFormat(QImage::Format_ARGB32);
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void putLe16(QByteArray& out, quint16 value) {
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void putLe32(QByteArray& out, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

// An icon file whose images are PNG streams, which Windows reads at every size since Vista.
QByteArray icoFile(const QList<QImage>& images) {
    QList<QByteArray> streams;
    for (const QImage& image : images) streams << png(image);
    QByteArray out;
    putLe16(out, 0);   // reserved
    putLe16(out, 1);   // an icon, not a cursor
    putLe16(out, quint16(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        // 256 is written as 0: the field is one byte.
        out.append(char(images[i].width() >= 256 ? 0 : images[i].width()));
        out.append(char(images[i].height() >= 256 ? 0 : images[i].height()));
        out.append(char(0));   // no palette
        out.append(char(0));   // reserved
        putLe16(out, 1);       // planes
        putLe16(out, 32);      // bits per pixel
        putLe32(out, quint32(streams[i].size()));
        putLe32(out, offset);
        offset += quint32(streams[i].size());
    }
    for (const QByteArray& stream : streams) out.append(stream);
    return out;
}

bool write(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "program_icon: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: program_icon <mark.png> <folder> <png size>...\n");
        return 2;
    }
    const QImage mark(arguments.at(1));
    if (mark.isNull()) {
        std::fprintf(stderr, "program_icon: cannot read the mark %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    const QDir folder(arguments.at(2));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "program_icon: cannot make %s\n", qPrintable(folder.path()));
        return 1;
    }
    QList<QImage> icoImages;
    for (const int size : icoSizes) icoImages << drawIcon(mark, size);
    if (!write(folder.filePath(QStringLiteral("orvane_cloud.ico")), icoFile(icoImages))) return 1;
    for (qsizetype i = 3; i < arguments.size(); ++i) {
        bool ok = false;
        const int size = arguments.at(i).toInt(&ok);
        if (!ok || size < 16 || size > largestSize) {
            std::fprintf(stderr, "program_icon: no size %s\n", qPrintable(arguments.at(i)));
            return 2;
        }
        const QString name = QStringLiteral("orvane_cloud_%1.png").arg(size);
        if (!write(folder.filePath(name), png(drawIcon(mark, size)))) return 1;
    }
    return 0;
}
