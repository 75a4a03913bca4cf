#include "widgets/pick_upload_image.h"

#include "api/rozorodive_api.h"
#include "util/shared_completion.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

const QString pickOpenFailed = QStringLiteral("Could not open that image. Try another one.");
const QString pickReadFailed = QStringLiteral("Could not read that image. Try another one.");
const QString pickEmptyFile = QStringLiteral("That file is empty.");
const QString pickNotUsable = QStringLiteral("That file is not a picture we can read, or is over 8 MB.");

ImageChooser& installedChooser() {
    static ImageChooser chooser;
    return chooser;
}

QCoro::Task<std::optional<QString>> systemImageChooser(QWidget* parent, QString title) {
    using Choice = std::optional<QString>;
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.tif *.tiff *.heic *.heif *.avif)"));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty()) dialog->setDirectory(pictures);
    auto choice = std::make_shared<SharedCompletion<Choice>>();
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, choice](int result) {
        const QStringList files = dialog->selectedFiles();
        choice->complete(result == QDialog::Accepted && !files.isEmpty() ? Choice(files.first()) : Choice());
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [choice] { choice->complete(Choice()); });
    dialog->open();
    QFuture<Choice> chosen = choice->future();
    co_return co_await chosen;
}

struct PickedRead {
    QByteArray bytes;
    QString error;   // empty when read
};

// On a worker: a picture may be megabytes.
PickedRead readPickedFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {{}, file.errorString()};
    // One byte past the limit is enough to know it is too large.
    QByteArray bytes = file.read(largestUploadImage + 1);
    if (file.error() != QFileDevice::NoError) return {{}, file.errorString()};
    return {std::move(bytes), {}};
}

}  // namespace

void setImageChooser(ImageChooser chooser) { installedChooser() = std::move(chooser); }

QCoro::Task<std::optional<PickedImage>> pickUploadImage(QWidget* context, QString dialogTitle) {
    std::optional<QString> path;
    try {
        const ImageChooser chooser = installedChooser();
        if (chooser) path = co_await chooser(context, dialogTitle);
        else path = co_await systemImageChooser(context, dialogTitle);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("pick_image: picker failed (%1)").arg(QString::fromUtf8(error.what()));
        throw PickImageException(pickOpenFailed);
    }
    if (!path) co_return std::nullopt;
    QFuture<PickedRead> reading = QtConcurrent::run(readPickedFile, *path);
    const PickedRead read = co_await reading;
    if (!read.error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("pick_image: read failed (%1)").arg(read.error);
        throw PickImageException(pickReadFailed);
    }
    if (read.bytes.isEmpty()) throw PickImageException(pickEmptyFile);
    // Pictures too large or of an unknown kind are not re-encoded here yet.
    if (!RozorOdiveApi::imageTypeOf(read.bytes) || read.bytes.size() > largestUploadImage) throw PickImageException(pickNotUsable);
    co_return PickedImage{read.bytes, QFileInfo(*path).fileName()};
}
