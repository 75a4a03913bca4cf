#pragma once

#include "util/document_types.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

class QWidget;

// A file chosen for upload: its bytes and its name as the dialog gave it, or the derived JPEG
// name of a re-encoded picture. Carries documents too.
struct PickedImage {
    QByteArray bytes;
    QString fileName;
};

// Why a chosen file cannot be used, in words for the user.
class PickImageException : public std::runtime_error {
public:
    explicit PickImageException(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The largest picture sent as it is, and the most a re-encoded one may weigh: 8 MiB.
inline constexpr qint64 largestUploadImage = 8 * 1024 * 1024;
// The largest document: 9 MiB.
inline constexpr qint64 largestUploadDocument = 9 * 1024 * 1024;
// Pictures are scaled so that their longer side is at most this.
inline constexpr int longestImageSide = 2048;

// Asks for a picture (the dialog titled `dialogTitle`) and reads it: a recognised picture of at
// most 8 MiB comes back unchanged, anything else decodable comes back re-encoded as a JPEG of at
// most 8 MiB; none when the dialog was cancelled. Anything else fails with a PickImageException
// whose message is meant for the user.
QCoro::Task<std::optional<PickedImage>> pickUploadImage(QWidget* context, QString dialogTitle);

// Asks for a document ("Attach a file") of one of the known types and reads it; none when the
// dialog was cancelled; a PickImageException otherwise.
QCoro::Task<std::optional<PickedImage>> pickSupportDocument(QWidget* context);

// Runs on a worker with its own copy of the bytes: the picture as it is when its type is known
// and it is small enough, else decoded, scaled to `longestImageSide` and encoded as JPEG at
// falling qualities until it fits; none when it cannot be decoded or does not fit.
std::optional<PickedImage> fitForUpload(QByteArray bytes, QString name);

// "holiday.photo.png" → "holiday.photo.jpg", ".png" → ".png.jpg", "" → "image.jpg".
QString jpegNameOf(const QString& name);

