#include "platform/qr_codes.h"

#include <QImage>
#include <QString>
#include <QStringDecoder>

#include <qrencode.h>
#include <zbar.h>

#include <cstring>
#include <memory>

namespace {

constexpr int quietZone = 4;   // modules of white around the code, as readers expect

}  // namespace

namespace QrCodes {

QImage draw(const QString& text) {
    const QByteArray data = text.toUtf8();
    if (data.isEmpty()) return {};
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(data.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) return {};
    const int side = code->width + 2 * quietZone;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(0xFF);
    for (int y = 0; y < code->width; ++y) {
        uchar* line = image.scanLine(y + quietZone);
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1) line[x + quietZone] = 0;
        }
    }
    return image;
}

QStringList read(const QImage& frame) {
    using namespace zbar;   // the C interface, which zbar.h puts in a namespace for C++
    if (frame.isNull()) return {};
    const QImage gray = frame.convertToFormat(QImage::Format_Grayscale8);
    const int width = gray.width();
    const int height = gray.height();
    // zbar wants tightly packed rows; QImage pads each to 4 bytes.
    QByteArray packed(qsizetype(width) * height, Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        std::memcpy(packed.data() + qsizetype(y) * width, gray.constScanLine(y), size_t(width));

    const std::unique_ptr<zbar_image_scanner_t, decltype(&zbar_image_scanner_destroy)> scanner(
        zbar_image_scanner_create(), &zbar_image_scanner_destroy);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    // Raw bytes: the text is decoded here, so a code in another character set is not guessed at.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    const std::unique_ptr<zbar_image_t, decltype(&zbar_image_destroy)> image(zbar_image_create(), &zbar_image_destroy);
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), unsigned(width), unsigned(height));
    zbar_image_set_data(image.get(), packed.constData(), unsigned(packed.size()), nullptr);
    QStringList texts;
    if (zbar_scan_image(scanner.get(), image.get()) <= 0) return texts;
    for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image.get()); symbol; symbol = zbar_symbol_next(symbol)) {
        const QByteArray bytes(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol)));
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(bytes);
        if (!decoder.hasError()) texts.append(text);
    }
    return texts;
}

}  // namespace QrCodes
