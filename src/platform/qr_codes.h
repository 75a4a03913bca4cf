#pragma once

#include <QStringList>

class QImage;
class QString;

// QR codes as pictures: drawing one for a text, and reading the ones a camera frame holds.
namespace QrCodes {

// The code of `text` as black modules on white with the standard quiet zone, one pixel per
// module (scale it without smoothing); a null image when the text does not fit a QR code.
QImage draw(const QString& text);
// The texts of the QR codes in `frame`, in the order the reader finds them; codes whose data
// is no valid UTF-8 are left out.
QStringList read(const QImage& frame);

}  // namespace QrCodes
