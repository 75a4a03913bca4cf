/*
 * Splits bytes into lines, carrying the unfinished line and a pending CR from one feed() to the
 * next; finish() comes after the last feed().
 */
#include "util/line_splitter.h"

#include <QStringDecoder>

QList<QByteArray> LineSplitter::feed(QByteArrayView bytes) {
    QList<QByteArray> lines;
    for (const char byte : bytes) {
        const bool lf = byte == '\n';
        // In "a\r\nb" the CR has already ended "a", so its LF is dropped; "\n\n" still gives two
        // empty lines.
        if (lf && afterCr_) {
            afterCr_ = false;
            continue;
        }
        afterCr_ = byte == '\r';
        if (lf || afterCr_) {
            lines.append(std::exchange(partial_, QByteArray()));
        } else {
            partial_.append(byte);
        }
    }
    return lines;
}

std::optional<QByteArray> LineSplitter::finish() {
    afterCr_ = false;
    if (partial_.isEmpty()) return std::nullopt;
    return std::exchange(partial_, QByteArray());
}

std::optional<QString> LineSplitter::decode(const QByteArray& line) {
    // Stateless makes a sequence cut off at the line's end an error rather than input to be
    // continued.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(line);
    if (decoder.hasError()) return std::nullopt;
    return text;
}
