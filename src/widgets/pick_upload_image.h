#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

// A file chosen for upload: its bytes and its name as the dialog gave it.
struct PickedImage {
    QByteArray bytes;
    QString fileName;
};

// Why a chosen picture cannot be used, in words for the user.
class PickImageException : public std::runtime_error {
public:
    explicit PickImageException(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The system's open-file dialog for pictures over `parent`'s window: the chosen path, none when
// cancelled. Throws std::runtime_error when the dialog could not be shown.
using ImageChooser = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title)>;

// The largest picture sent as it is: 8 MiB.
inline constexpr qint64 largestUploadImage = 8 * 1024 * 1024;

// Asks for a picture (the dialog titled `dialogTitle`) and reads it: a recognised picture of at
// most 8 MiB comes back unchanged; none when the dialog was cancelled. Anything else fails
// with a PickImageException whose message is meant for the user.
QCoro::Task<std::optional<PickedImage>> pickUploadImage(QWidget* context, QString dialogTitle);

// Replaces the system's dialog (a test answers it); an empty one restores it.
void setImageChooser(ImageChooser chooser);
