/*
 * Draws pictures by arithmetic and packs them as PNG. banner() and png() fill a buffer of rows,
 * each a filter byte and then three bytes per pixel, and encode() compresses it with zlib and
 * wraps it in chunks. The colours come from a hash of the arguments, so equal arguments give equal
 * pictures.
 */
#include "still_picture.h"

#include <QCache>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace {

// The length counts the data alone, while the checksum covers type and data, which is why the two
// are joined first.
void writeChunk(QByteArray& out, const char* type, const QByteArray& data) {
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    out.append(length, 4);
    const QByteArray typed = QByteArray(type, 4) + data;
    out.append(typed);
    char crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))), crc);
    out.append(crc, 4);
}

QByteArray encode(int width, int height, const QByteArray& rows) {
    // Room for the worst case; compress2() then sets packedSize to the bytes used, and the resize
    // cuts off the rest.
    uLongf packedSize = compressBound(uLong(rows.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.constData()),
              uLong(rows.size()), Z_BEST_SPEED);
    packed.resize(qsizetype(packedSize));

    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 8;   // bits per sample
    header[9] = 2;   // RGB
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    writeChunk(out, "IHDR", header);
    writeChunk(out, "IDAT", packed);
    writeChunk(out, "IEND", {});
    return out;
}

}  // namespace

QByteArray StillPicture::banner(const QString& name, int columns, int lines, bool dark) {
    const size_t tint = qHash(name);
    const int base = dark ? 24 : 140;
    const int red = base + int(tint & 0x3F), green = base + int((tint >> 8) & 0x3F), blue = base + int((tint >> 16) & 0x3F);
    QByteArray rows;
    rows.reserve((1 + columns * 3) * lines);
    for (int y = 0; y < lines; ++y) {
        rows.append(char(0));   // no filter
        for (int x = 0; x < columns; ++x) {
            // Grows from 0 at the top left to at most 47 at the bottom right, so a light banner's
            // red ends at 140 + 63 + 47 = 250 at most.
            const int wash = (x + y) * 48 / (columns + lines);
            rows.append(char(std::min(255, red + wash)));
            rows.append(char(std::min(255, green + wash / 2)));
            rows.append(char(std::min(255, blue + 48 - wash)));
        }
    }
    return encode(columns, lines, rows);
}

QByteArray StillPicture::png(const QString& phoneId, int capture) {
    // The same picture every time: a reset that loads the seed's pictures again draws none.
    static QCache<QString, QByteArray> drawn(64);
    const QString key = phoneId + u'#' + QString::number(capture);
    // Returned by value, because the cache owns its entries and may delete this one when a later
    // insert passes its limit of 64.
    if (const QByteArray* known = drawn.object(key)) return *known;
    const size_t tint = qHash(phoneId) + size_t(capture) * 40503u;
    const int red = int(tint & 0x7F), green = int((tint >> 8) & 0x7F), blue = int((tint >> 16) & 0x7F);
    QByteArray rows;
    rows.reserve((1 + width * 3) * height);
    for (int y = 0; y < height; ++y) {
        rows.append(char(0));   // no filter
        for (int x = 0; x < width; ++x) {
            // Runs from 0 in the top row to 239 * 128 / 240 = 127 in the last. With a tint of at
            // most 127 the sum reaches 254 and still fits a byte.
            const int shade = y * 128 / height;
            rows.append(char(red + shade));
            rows.append(char(green + (x * 64 / width)));
            rows.append(char(blue + shade / 2));
        }
    }
    QByteArray picture = encode(width, height, rows);
    drawn.insert(key, new QByteArray(picture));
    return picture;
}
